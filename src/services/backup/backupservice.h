#pragma once

#include "services/backup/backupdata.h"
#include "services/backup/backuperror.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

class QIODevice;
class QObject;

namespace tomekeeper {

class DailyBackupJob;
class ModelContext;

// Turns the library into a backup document and back: snapshots for export and recovery copies, one dated
// backup a day with the folder kept to its newest files, and the restore that replaces the whole library.
// Main thread, against the context the caller passes.
class BackupService {
public:
    BackupService() = delete;

    static constexpr int dailyBackupsKept = 30;

    // "Quillory Hollin Backups" in the user's data folder.
    static QString backupsFolderPath();
    // "Quillory Backup 2024-05-01.json".
    static QString dailyBackupFileName(const QDate &day);

    // The whole library as one document. Only reads.
    static std::optional<QByteArray> snapshot(ModelContext &context, BackupError *error = nullptr);
    // The same document written to a device as it is made, so a library with large covers never has to
    // fit in memory as one document.
    static bool writeSnapshot(ModelContext &context, QIODevice &device, BackupError *error = nullptr);
    // Writes a snapshot to a file atomically: the file either keeps what it held or holds the whole backup.
    static bool writeSnapshotFile(ModelContext &context, const QString &path, BackupError *error = nullptr);

    // Unless today's file already exists, writes today's backup of a non-empty library and prunes the
    // folder to its newest dailyBackupsKept ".json" files. Every failure ends it quietly.
    static void writeDailyBackupIfNeeded(ModelContext &context);
    // The same, written in short slices on the event loop so a large library does not hold up the window.
    // Nothing (nullptr) when there is nothing to write; the job deletes itself when finished.
    static DailyBackupJob *startDailyBackupIfNeeded(ModelContext &context, QObject *parent = nullptr);

    // Replaces every book (each through the deletion service, so it is listed in Recently Deleted), person
    // and borrowed book with the backup's records. Leaves the changes unsaved for the caller to save; on
    // failure the context is rolled back to its last saved state, so a restore never leaves part of a
    // library behind.
    static bool restore(const BackupData &backup, ModelContext &context, BackupError *error = nullptr);
    // The same straight from a document, read one record at a time.
    static bool restore(QIODevice &device, ModelContext &context, BackupError *error = nullptr);

private:
    friend class DailyBackupJob;
    static void prune(int keeping);
};

} // namespace tomekeeper
