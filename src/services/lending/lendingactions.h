#pragma once

#include "store/storeerror.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tomekeeper {

class Book;
class Borrower;
class Loan;
class ModelContext;
class ReminderService;

// What the screens do to loans and books, with the due-date reminders kept in step: a reminder is
// scheduled when a loan with a due date goes out, and cancelled when it comes back or its book goes.
// Every moment comes from DayCalendar. Only lending saves; the rest is left to the automatic saving.
class LendingActions {
public:
    LendingActions(ModelContext &context, ReminderService &reminders);

    // Cancels the reminder of every loan of the book, returned ones too, then deletes the book into Recently
    // Deleted; its loans go with it.
    void deleteBook(Book &book);

    // The copy is back now; its reminder goes, whether or not the loan has a due date.
    void returnLoan(Loan &loan);
    // The copy is out again; its reminder comes back only when it has an effective due day and a book to name.
    void undoReturn(Loan &loan);
    // Whom the reminder of an undone return names.
    static QString reminderBorrowerName(const Loan &loan);

    // Someone lent to for the first time, added together with the loan.
    struct NewBorrower {
        QString name;
        std::optional<QString> contactInfo;
    };
    struct LendResult {
        Loan *loan = nullptr; // null when the save failed
        StoreError saveError;
    };
    // Inserts the loan, schedules the reminder of a loan with a due date and saves. When the save fails,
    // nothing of the lending stays behind (the loan, its reminder, a person added with it) and the result
    // says why.
    LendResult lend(Book &book, Borrower &borrower, const QDateTime &checkoutDate,
                    const std::optional<QDateTime> &dueDate);
    LendResult lend(Book &book, const NewBorrower &borrower, const QDateTime &checkoutDate,
                    const std::optional<QDateTime> &dueDate);

private:
    LendResult lend(Book &book, Borrower &borrower, Borrower *addedWithLoan, const QDateTime &checkoutDate,
                    const std::optional<QDateTime> &dueDate);

    ModelContext &m_context;
    ReminderService &m_reminders;
};

} // namespace tomekeeper
