#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tomekeeper {

// Calendar fields of a moment in local time; a field left absent is not part of the moment.
struct DateComponents {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;

    bool operator==(const DateComponents &) const = default;
};

struct CalendarNotificationTrigger {
    DateComponents dateComponents;
    bool repeats = false;

    bool operator==(const CalendarNotificationTrigger &) const = default;
};

struct NotificationContent {
    QString title;
    QString body; // plain text; the centre escapes it where the desktop renders markup
    bool defaultSound = false;

    bool operator==(const NotificationContent &) const = default;
};

struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    std::optional<CalendarNotificationTrigger> trigger; // absent: shown at once

    bool operator==(const NotificationRequest &) const = default;
};

enum class NotificationError {
    InvalidTrigger,     // the components do not name one moment (year, month and day are needed)
    UnsupportedTrigger, // a repeating trigger
    CannotSave,         // the list of pending requests could not be written
};

// Local notifications: the user's permission, requests shown at once or at a calendar moment, and the
// pending ones, each under an identifier that a later request replaces and a removal names.
class UserNotificationCenter {
public:
    enum class AuthorizationOption { Alert = 0x1, Sound = 0x2, Badge = 0x4 };
    Q_DECLARE_FLAGS(AuthorizationOptions, AuthorizationOption)

    // Answers come later, on the main thread, never from inside the call, and never once the centre is gone.
    using AuthorizationCompletion = std::function<void(bool granted, std::optional<NotificationError> error)>;
    using AddCompletion = std::function<void(std::optional<NotificationError> error)>;

    virtual ~UserNotificationCenter() = default;

    static QString errorDescription(NotificationError error);

    virtual void requestAuthorization(AuthorizationOptions options, AuthorizationCompletion completion) = 0;
    // A request whose identifier is already pending replaces that one.
    virtual void add(const NotificationRequest &request, AddCompletion completion = {}) = 0;
    // Identifiers with nothing pending are ignored; notifications already shown stay shown.
    virtual void removePendingNotificationRequests(const QStringList &identifiers) = 0;
    virtual QList<NotificationRequest> pendingNotificationRequests() const = 0;

    // Asks for alerts with sound, then shows `content` at once whatever the answer: the desktop decides what
    // it shows.
    void showAfterAsking(const QString &identifier, const NotificationContent &content);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UserNotificationCenter::AuthorizationOptions)

} // namespace tomekeeper
