#pragma once

#include "services/backupdata.h"

#include <QString>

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

    static QString exportBackup(ModelContext &context, const QString &path);

    struct Chosen {
        std::optional<BackupData> backup;
        // Set when the file could not be read; the dialog is not shown then.
        std::optional<QString> message;
    };
    static Chosen readBackup(const QString &path);

    // Saves edits not yet written, writes the recovery copy, replaces the library and saves. A failure
    // at any step leaves the library as it was saved; the reminders follow the loans that come and go.
    static QString restore(const BackupData &backup, ModelContext &context, ReminderService &reminders);
};

} // namespace tomekeeper
