/*
 * Carries out lending, returning and deleting on the model and makes the matching reminder call
 * each time. Both public ways to lend end in the private overload, which inserts, schedules, saves
 * and takes everything back if the save fails. Reminders are keyed by the loan's id, so they are
 * cancelled while the loan can still be asked for it.
 */
#include "services/lending/lendingactions.h"

#include "models/book.h"
#include "models/bookdeletionservice.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"

namespace tomekeeper {

LendingActions::LendingActions(ModelContext &context, ReminderService &reminders)
    : m_context(context)
    , m_reminders(reminders)
{
}

void LendingActions::deleteBook(Book &book)
{
    // This must come before the deletion, which takes the loans and their ids along.
    for (Loan *loan : book.loans())
        m_reminders.cancelReminder(loan->id());
    BookDeletionService::deleteBook(book, m_context);
}

void LendingActions::returnLoan(Loan &loan)
{
    loan.setReturnDate(DayCalendar::current().now());
    m_reminders.cancelReminder(loan.id());
}

void LendingActions::undoReturn(Loan &loan)
{
    // Cleared first, so that the due date is worked out for a loan that is out again.
    loan.setReturnDate(std::nullopt);
    const std::optional<QDateTime> due = loan.effectiveDueDate();
    if (due && loan.book())
        m_reminders.scheduleReminder(loan.id(), loan.book()->title(), reminderBorrowerName(loan), loan.checkoutDate(),
                                     *due);
}

QString LendingActions::reminderBorrowerName(const Loan &loan)
{
    return loan.borrower() ? loan.borrower()->name() : QStringLiteral("someone");
}

LendingActions::LendResult LendingActions::lend(Book &book, Borrower &borrower, const QDateTime &checkoutDate,
                                                const std::optional<QDateTime> &dueDate)
{
    // The null marks the borrower as already known, so a failed save does not remove them.
    return lend(book, borrower, nullptr, checkoutDate, dueDate);
}

LendingActions::LendResult LendingActions::lend(Book &book, const NewBorrower &borrower, const QDateTime &checkoutDate,
                                                const std::optional<QDateTime> &dueDate)
{
    Borrower *person =
        m_context.insert(std::make_unique<Borrower>(borrower.name, borrower.contactInfo, DayCalendar::current().now()));
    return lend(book, *person, person, checkoutDate, dueDate);
}

LendingActions::LendResult LendingActions::lend(Book &book, Borrower &borrower, Borrower *addedWithLoan,
                                                const QDateTime &checkoutDate, const std::optional<QDateTime> &dueDate)
{
    Loan *loan = m_context.insert(std::make_unique<Loan>(&book, &borrower, checkoutDate, dueDate));
    if (dueDate)
        m_reminders.scheduleReminder(loan->id(), book.title(), borrower.name(), checkoutDate, *dueDate);

    if (m_context.save())
        return {loan, {}};

    // Read before the clean-up below, so that the result reports why the save failed and not the
    // outcome of a later step.
    const StoreError error = m_context.lastError();
    if (dueDate)
        m_reminders.cancelReminder(loan->id());
    // The loan goes before the person it refers to, and nothing uses the loan after this.
    m_context.remove(*loan);
    if (addedWithLoan)
        m_context.remove(*addedWithLoan);
    return {nullptr, error};
}

} // namespace tomekeeper
