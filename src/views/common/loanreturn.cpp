/*
 * Pairs each lending change with its banner: the loan is changed first, then the banner is shown
 * for it or cleared.
 */
#include "views/common/loanreturn.h"

#include "models/loan.h"
#include "services/lending/lendingactions.h"
#include "views/common/undobanner.h"

namespace tomekeeper {

void LoanReturn::markReturned(Loan &loan, LendingActions &lending, UndoBanner &banner)
{
    lending.returnLoan(loan);
    banner.show(&loan);
}

void LoanReturn::undo(Loan &loan, LendingActions &lending, UndoBanner &banner)
{
    lending.undoReturn(loan);
    banner.clear();
}

} // namespace tomekeeper
