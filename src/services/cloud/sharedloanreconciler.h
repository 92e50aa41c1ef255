#pragma once

#include "services/cloud/sharedloan.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class BorrowedBook;
class ModelContext;
class ReminderService;

// Brings the shared loans into the local library: the user's own loans become local loans to the right person,
// the books the user borrowed become borrowed books, and returns close them. Never deletes a record, never
// changes a book's count and schedules no reminder; a second run with the same list changes nothing more.
class SharedLoanReconciler {
public:
    using CoverFetch = std::function<void(const std::vector<BorrowedBook *> &books)>;

    // The sentence of the failed fetch or save, absent on success. `reminders` may be null; `fetchCovers`
    // (the cover look-up by default) is started afterwards on the main thread with every coverless borrowed book.
    static std::optional<QString> reconcile(const QList<SharedLoan> &loans, const QUuid &userID, ModelContext &context,
                                            ReminderService *reminders, CoverFetch fetchCovers = {});

    // Trimmed at both ends, then lower-cased.
    static QString normalized(const QString &text);
};

} // namespace tomekeeper
