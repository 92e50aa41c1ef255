/*
 * Writes the library out as a backup document, to a device, to memory or to a file, limits how
 * many backups the folder keeps, and replaces the library from a backup. Both restores clear the
 * context through a LibraryRebuilder, add the records one by one and then call finish(). A restore
 * that fails goes through failRestore(), and one that succeeds still has to be saved by the
 * caller.
 */
#include "services/backup/backupservice.h"

#include "platform/desktop/applicationbundle.h"
#include "services/backup/backupsnapshotwriter.h"
#include "services/backup/dailybackupjob.h"
#include "services/backup/jsonstreamreader.h"
#include "services/backup/libraryrebuilder.h"
#include "services/backup/snapshotfilejob.h"
#include "store/modelcontext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tomekeeper {

namespace {

bool failRestore(ModelContext &context, BackupError *error, BackupError reason)
{
    // This drops everything unsaved in the context, edits made before the restore included.
    context.rollback();
    if (error)
        *error = std::move(reason);
    return false;
}

// Names compared by their Unicode code points, as the daily names sort in calendar order.
bool codePointsGreater(const QString &a, const QString &b)
{
    // QString compares UTF-16 units, which would put U+1F4D6, stored from 0xD83D on, below U+FB01.
    // The comparison takes right before left, so the sort is descending and the newest daily name
    // comes first.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end());
}

} // namespace

QString BackupService::backupsFolderPath()
{
    const QString base = ApplicationBundle::applicationSupportDirectory();
    // The path stays empty when there is no base, as the suffix alone would name a folder at the
    // root of the disk.
    return base.isEmpty() ? QString() : base + QStringLiteral("/Quillory Hollin Backups");
}

QString BackupService::dailyBackupFileName(const QDate &day)
{
    // Gregorian digits whatever the user's calendar, so that the names sort in the order of the days.
    return QStringLiteral("Quillory Backup ") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

bool BackupService::writeSnapshot(ModelContext &context, QIODevice &device, BackupError *error)
{
    BackupSnapshotWriter writer(context, device);
    // A failed start() sets the error itself; writeAll() gives no reason, so CannotWrite is set
    // for it below.
    if (!writer.start(error))
        return false;
    if (writer.writeAll())
        return true;
    if (error)
        *error = BackupError(BackupError::Kind::CannotWrite);
    return false;
}

std::optional<QByteArray> BackupService::snapshot(ModelContext &context, BackupError *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeSnapshot(context, buffer, error))
        return std::nullopt;
    return bytes;
}

bool BackupService::writeSnapshotFile(ModelContext &context, const QString &path, BackupError *error)
{
    SnapshotFileJob job(context, path);
    if (job.write())
        return true;
    if (error)
        *error = job.error();
    return false;
}

void BackupService::writeDailyBackupIfNeeded(ModelContext &context)
{
    if (auto job = DailyBackupJob::prepare(context)) {
        while (!job->writeFor(std::chrono::hours(1))) {
        }
    }
}

DailyBackupJob *BackupService::startDailyBackupIfNeeded(ModelContext &context, QObject *parent)
{
    auto job = DailyBackupJob::prepare(context);
    if (!job)
        return nullptr;
    job->setParent(parent);
    job->runInSlices();
    // The unique_ptr has to let go here, or the job would be deleted on return while its slices
    // are still to run.
    return job.release();
}

void BackupService::prune(int keeping)
{
    const QString folder = backupsFolderPath();
    // An empty path makes QDir stand for the working directory, whose .json files would then be
    // pruned.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QStringList names;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only regular files: never a folder, and never a link or what it points to. A name that is only
        // ".json" has no extension.
        const QString name = entry.fileName();
        if (entry.isSymLink() || !entry.isFile() || !name.endsWith(QLatin1String(".json")) ||
            name == QLatin1String(".json"))
            continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end(), codePointsGreater);
    // With 32 names and 30 to keep, those at index 30 and 31 go. A negative number counts as 0,
    // which keeps the index in range and removes them all.
    for (qsizetype i = std::max(keeping, 0); i < names.size(); ++i)
        QFile::remove(dir.filePath(names[i]));
}

bool BackupService::restore(const BackupData &backup, ModelContext &context, BackupError *error)
{
    LibraryRebuilder rebuilder(context);
    if (!rebuilder.clear())
        return failRestore(context, error, BackupError(BackupError::Kind::LibraryUnreadable));
    // Each record is copied in these loops, because backup is const and add() is given something
    // it may move from.
    for (BackupData::PersonBackup person : backup.people)
        rebuilder.add(std::move(person));
    for (BackupData::BookBackup book : backup.books)
        rebuilder.add(std::move(book));
    for (BackupData::BorrowedBackup book : backup.borrowed)
        rebuilder.add(std::move(book));
    rebuilder.finish();
    return true;
}

bool BackupService::restore(QIODevice &device, ModelContext &context, BackupError *error)
{
    LibraryRebuilder rebuilder(context);
    // The old library is cleared before the document is parsed, so an error in the third book is
    // met with two already added; failRestore() then undoes the clearing and the additions
    // together.
    if (!rebuilder.clear())
        return failRestore(context, error, BackupError(BackupError::Kind::LibraryUnreadable));
    JsonStreamReader reader(device);
    const BackupData::Visitor rebuild{
        .book = [&rebuilder](BackupData::BookBackup &&book) { rebuilder.add(std::move(book)); },
        .person = [&rebuilder](BackupData::PersonBackup &&person) { rebuilder.add(std::move(person)); },
        .borrowed = [&rebuilder](BackupData::BorrowedBackup &&book) { rebuilder.add(std::move(book)); },
    };
    BackupError readError;
    if (!BackupData::read(reader, rebuild, &readError))
        return failRestore(context, error, readError);
    rebuilder.finish();
    return true;
}

} // namespace tomekeeper
