/*
 * Ties the local library to the account id kept in the preferences. reconcile() compares that id
 * with the one signing in, and only a different stored id leads to wipeLocalLibrary(), which saves
 * pending edits, writes a backup, deletes the records and then cancels reminders. Each step must
 * succeed before the next begins, and the new id is stored last, so after a failure the
 * preferences still name the old account.
 */
#include "services/cloud/deviceaccountisolation.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "services/backup/backupservice.h"
#include "services/cloud/syncrows.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QDir>

#include <vector>

namespace tomekeeper {

namespace {

// Deletes every record of one type; false when the fetch failed.
template <class T> bool deleteAll(ModelContext &context)
{
    const std::optional<std::vector<T *>> records = context.tryFetch<T>();
    if (!records)
        return false;
    for (T *record : *records)
        context.remove(*record);
    return true;
}

} // namespace

QString DeviceAccountIsolation::backupFileName(const QUuid &fileID)
{
    return QStringLiteral("Before Account Switch %1.json").arg(uuidText(fileID));
}

DeviceAccountIsolation::Result DeviceAccountIsolation::reconcile(const QUuid &userID, ModelContext &context,
                                                                 Preferences &preferences, ReminderService *reminders)
{
    const QUuid stored = QUuid::fromString(preferences.value(Preferences::lastDeviceAccountUserIDKey).toString());
    // With no account on record, the existing library is kept and simply assigned to the one
    // signing in.
    if (stored.isNull()) {
        preferences.setValue(Preferences::lastDeviceAccountUserIDKey, uuidText(userID));
        return {};
    }
    if (stored == userID)
        return {};
    // Storing the new id before the wipe succeeded would make the next sign-in take the old
    // account's library for its own.
    if (std::optional<QString> error = wipeLocalLibrary(context, reminders))
        return {false, std::move(error)};
    preferences.setValue(Preferences::lastDeviceAccountUserIDKey, uuidText(userID));
    return {true, std::nullopt};
}

std::optional<QString> DeviceAccountIsolation::wipeLocalLibrary(ModelContext &context, ReminderService *reminders)
{
    // Loans, borrowed books, friend libraries and Recently Deleted are never synced: the copy written
    // first is the only way back to them.
    if (context.hasChanges() && !context.save())
        return context.lastError().description();
    const QString folder = BackupService::backupsFolderPath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder “%1” could not be created.").arg(QDir::toNativeSeparators(folder));
    BackupError backupError;
    if (!BackupService::writeSnapshotFile(context, QDir(folder).filePath(backupFileName(QUuid::createUuid())),
                                          &backupError))
        return backupError.description();

    // Copied as plain ids, because the records themselves must not be touched once the wipe is
    // saved.
    std::vector<QUuid> loans;
    if (const std::optional<std::vector<Loan *>> all = context.tryFetch<Loan>()) {
        for (const Loan *loan : *all)
            loans.push_back(loan->id());
    } else {
        return SyncRows::libraryUnreadable();
    }

    // The chain stops at the first type that cannot be fetched, when earlier types may already be
    // marked for deletion; the rollback below undoes those.
    const bool fetched = deleteAll<Book>(context) && deleteAll<Borrower>(context) && deleteAll<BorrowedBook>(context) &&
                         deleteAll<FriendLibrary>(context) && deleteAll<DeletedBook>(context);
    if (!fetched || !context.save()) {
        const QString message = fetched ? context.lastError().description() : SyncRows::libraryUnreadable();
        // Nothing else is pending by now, so a rollback takes back only the wipe, before autosave could
        // write half of it.
        context.rollback();
        return message;
    }
    // Only after the save: a wipe that was rolled back keeps its loans, and they still need their
    // reminders.
    if (reminders) {
        for (const QUuid &id : loans)
            reminders->cancelReminder(id);
    }
    return std::nullopt;
}

} // namespace tomekeeper
