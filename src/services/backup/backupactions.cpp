#include "services/backup/backupactions.h"

#include "services/backup/backuprestorejob.h"
#include "services/backup/backupservice.h"
#include "services/backup/jsonstreamreader.h"

#include <QtConcurrent>
#include <QThread>

#include <algorithm>

namespace tomekeeper {

QString BackupActions::exportBackup(ModelContext &context, const QString &path)
{
    BackupError error;
    if (!BackupService::writeSnapshotFile(context, path, &error))
        return error.description();
    return exportedMessage();
}

QString BackupActions::unreadableMessage(const QString &reason)
{
    return QStringLiteral("This backup could not be read: ") + reason;
}

namespace {

// proceed is asked before each record, with the file as it is being read; false stops the reading.
BackupActions::Chosen readChosen(const QString &path, const std::function<bool(const QFile &)> &proceed)
{
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return {std::nullopt, BackupActions::unreadableMessage(file->errorString())};
    const std::optional<FileStamp> stamp = FileStamp::of(*file);
    BackupError error;
    BackupData::Summary summary;
    JsonStreamReader reader(*file);
    BackupData::Visitor count{
        .book = [&summary](BackupData::BookBackup &&) { ++summary.books; },
        .person = [&summary](BackupData::PersonBackup &&) { ++summary.people; },
        .borrowed = [&summary](BackupData::BorrowedBackup &&) { ++summary.borrowed; },
        .proceed = [&] { return !proceed || proceed(*file); },
    };
    if (!BackupData::read(reader, count, &error))
        return {std::nullopt, BackupActions::unreadableMessage(error.description())};
    // Written to while it was counted: the counts may belong to no version of the file.
    if (!stamp || FileStamp::of(*file) != stamp)
        return {std::nullopt, BackupActions::unreadableMessage(BackupError(BackupError::Kind::Changed).description())};
    return {BackupActions::ChosenBackup{path, summary, std::move(file), *stamp}, std::nullopt};
}

} // namespace

BackupActions::Chosen BackupActions::readBackup(const QString &path)
{
    return readChosen(path, {});
}

QFuture<BackupActions::Chosen> BackupActions::startReadingBackup(const QString &path)
{
    QThread *caller = QThread::currentThread();
    return QtConcurrent::run([path, caller](QPromise<Chosen> &promise) {
        promise.setProgressRange(0, readingProgressRange);
        qint64 records = 0;
        Chosen chosen = readChosen(path, [&](const QFile &file) {
            // Now and then, how far into the file the reading has come.
            if (++records % 256 == 0) {
                const qint64 size = std::max<qint64>(file.size(), 1);
                promise.setProgressValue(int(std::min(file.pos(), size) * readingProgressRange / size));
            }
            return !promise.isCanceled();
        });
        // The file is read again, for the restore, on the thread that asked.
        if (chosen.backup)
            chosen.backup->file->moveToThread(caller);
        promise.addResult(std::move(chosen));
    });
}

QString BackupActions::restore(const ChosenBackup &backup, ModelContext &context, ReminderService &reminders)
{
    return BackupRestoreJob(backup, context, reminders).run();
}

} // namespace tomekeeper
