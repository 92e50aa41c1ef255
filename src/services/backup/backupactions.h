#pragma once

#include "services/backup/backupdata.h"
#include "services/backup/filestamp.h"

#include <QFile>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace tomekeeper {

class ModelContext;
class ReminderService;

// The profile screen's backup actions, each returning the status line it leaves.
class BackupActions {
public:
    static QString exportFileName() { return QStringLiteral("Quillory Hollin Backup.json"); }
    static QString confirmationTitle() { return QStringLiteral("Replace the Hollin Edition library?"); }
    static QString confirmationMessage()
    {
        return QStringLiteral(
            "A recovery backup is saved first. Older backups without covers cannot restore those images.");
    }

    // What restore() answers when the library was replaced; any other answer is its failure.
    static QString restoredMessage() { return QStringLiteral("Restored your library and saved covers."); }

    static QString exportedMessage() { return QStringLiteral("Backup saved, including covers."); }
    // "This backup could not be read: " and the reason.
    static QString unreadableMessage(const QString &reason);

    // Writes a backup at once (SnapshotFileJob writes it in slices); the status line it leaves.
    static QString exportBackup(ModelContext &context, const QString &path);

    // A backup file read and checked whole, covers included, and kept as its counts and the open file: the
    // restore reads that same file again a record at a time, so a chosen backup of gigabytes is never held
    // in memory, and a file put in its place afterwards is never restored under these counts. The stamp
    // tells whether the counted file was written to since.
    struct ChosenBackup {
        QString path;
        BackupData::Summary summary;
        std::shared_ptr<QFile> file;
        FileStamp stamp;
    };
    struct Chosen {
        std::optional<ChosenBackup> backup;
        // Set when the file could not be read; the dialog is not shown then.
        std::optional<QString> message;
    };
    static Chosen readBackup(const QString &path);
    // The same on a worker thread. Its progress runs from 0 to readingProgressRange as the file is read.
    static QFuture<Chosen> startReadingBackup(const QString &path);
    static constexpr int readingProgressRange = 1000;

    // Saves edits not yet written, writes the recovery copy, replaces the library with the chosen file's
    // records and saves, all at once (BackupRestoreJob runs it in slices). A failure at any step, reading
    // the file again included, leaves the library as it was saved; the reminders follow the loans that
    // come and go.
    static QString restore(const ChosenBackup &backup, ModelContext &context, ReminderService &reminders);
};

} // namespace tomekeeper
