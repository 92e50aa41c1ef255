#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class ModelContext;
class Preferences;
class ReminderService;

// This computer holds one account's library at a time. When another account signs in, the library is
// backed up ("Before Account Switch <UUID>.json" in the backups folder), then deleted, and the deleted
// loans' reminders are cancelled.
class DeviceAccountIsolation {
public:
    DeviceAccountIsolation() = delete;

    struct Result {
        bool wiped = false;
        // Set when the switch could not be made; the library is then as it was and the sign-in must end.
        std::optional<QString> error;
    };

    static Result reconcile(const QUuid &userID, ModelContext &context, Preferences &preferences,
                            ReminderService *reminders);

    // "Before Account Switch <UUID>.json".
    static QString backupFileName(const QUuid &fileID);

private:
    static std::optional<QString> wipeLocalLibrary(ModelContext &context, ReminderService *reminders);
};

} // namespace tomekeeper
