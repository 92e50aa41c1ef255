#include "services/backup/backupactions.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/backup/backupservice.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace tomekeeper {

namespace {

QString unreadable(const QString &reason)
{
    return QStringLiteral("This backup could not be read: ") + reason;
}

} // namespace

QString BackupActions::exportBackup(ModelContext &context, const QString &path)
{
    BackupError error;
    if (!BackupService::writeSnapshotFile(context, path, &error))
        return error.description();
    return QStringLiteral("Backup saved, including covers.");
}

BackupActions::Chosen BackupActions::readBackup(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, unreadable(file.errorString())};
    BackupError error;
    const std::optional<BackupData::Summary> summary = BackupData::inspect(file, &error);
    if (!summary)
        return {std::nullopt, unreadable(error.description())};
    return {ChosenBackup{path, *summary}, std::nullopt};
}

QString BackupActions::restore(const ChosenBackup &backup, ModelContext &context, ReminderService &reminders)
{
    QFile file(backup.path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());

    // Unsaved edits are saved first, so that a failed restore, which rolls back, loses none of them.
    if (context.hasChanges() && !context.save()) {
        const QString message = context.lastError().description();
        return message;
    }

    const QString folder = BackupService::backupsFolderPath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder “%1” could not be created.").arg(QDir::toNativeSeparators(folder));
    const QString recovery =
        QDir(folder).filePath(QStringLiteral("Before Restore %1.json").arg(uuidText(QUuid::createUuid())));
    BackupError error;
    if (!BackupService::writeSnapshotFile(context, recovery, &error))
        return error.description();

    std::vector<QUuid> openBefore;
    for (Loan *loan : context.fetch<Loan>()) {
        if (loan->isOpen())
            openBefore.push_back(loan->id());
    }
    if (!BackupService::restore(file, context, &error))
        return error.description();
    if (!context.save()) {
        const QString message = context.lastError().description();
        context.rollback();
        return message;
    }

    for (const QUuid &id : openBefore)
        reminders.cancelReminder(id);
    for (Loan *loan : context.fetch<Loan>()) {
        const std::optional<QDateTime> due = loan->effectiveDueDate();
        if (!loan->isOpen() || !due || !loan->book())
            continue;
        reminders.scheduleReminder(loan->id(), loan->book()->title(),
                                   loan->borrower() ? loan->borrower()->name() : QStringLiteral("someone"),
                                   loan->checkoutDate(), *due);
    }
    return restoredMessage();
}

} // namespace tomekeeper
