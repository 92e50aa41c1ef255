#include "views/common/loanreturn.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "services/reminderservice.h"
#include "views/common/undobanner.h"

namespace tomekeeper {

void LoanReturn::markReturned(Loan &loan, ReminderService &reminders, UndoBanner &banner)
{
    loan.setReturnDate(DayCalendar::current().now());
    reminders.cancelReminder(loan.id());
    banner.show(&loan);
}

void LoanReturn::undo(Loan &loan, const QString &borrowerName, ReminderService &reminders, UndoBanner &banner)
{
    loan.setReturnDate(std::nullopt);
    const std::optional<QDateTime> due = loan.effectiveDueDate();
    if (due && loan.book())
        reminders.scheduleReminder(loan.id(), loan.book()->title(), borrowerName, loan.checkoutDate(), *due);
    banner.clear();
}

} // namespace tomekeeper
