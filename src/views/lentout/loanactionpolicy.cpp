/*
 * Permits a local return only while no cloud loan ID is set.
 */
#include "views/lentout/loanactionpolicy.h"

namespace tomekeeper {

bool LoanActionPolicy::allowsLocalReturn(const std::optional<QUuid> &cloudLoanID)
{
    return !cloudLoanID;
}

} // namespace tomekeeper
