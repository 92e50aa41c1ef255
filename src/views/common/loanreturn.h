#pragma once

#include <QString>

namespace tomekeeper {

class Loan;
class ReminderService;
class UndoBanner;

// A local return from a list of loans and its Undo: the copy comes back at once, its reminder goes,
// and the banner offers Undo until its timer runs out. Nothing is saved here; automatic saving keeps both.
class LoanReturn {
public:
    LoanReturn() = delete;

    static void markReturned(Loan &loan, ReminderService &reminders, UndoBanner &banner);
    // The copy is out again; its reminder comes back only when it has a due day and a book to name.
    static void undo(Loan &loan, const QString &borrowerName, ReminderService &reminders, UndoBanner &banner);
};

} // namespace tomekeeper
