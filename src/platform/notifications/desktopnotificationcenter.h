#pragma once

#include "platform/notifications/freedesktopnotifier.h"
#include "platform/notifications/usernotificationcenter.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <optional>

namespace tomekeeper {

// The clock, zone and re-check interval of a DesktopNotificationCenter; tests put in their own.
struct NotificationCenterEnvironment {
    std::function<QDateTime()> clock;  // empty: the system clock
    std::optional<QTimeZone> timeZone; // absent: the system's zone, followed when it changes
    // Waits are cut to this length, so a changed clock or a sleep is noticed soon after.
    std::chrono::milliseconds recheckInterval = std::chrono::minutes(1);
};

// The notification centre of the desktop. Requests with a calendar trigger wait in a small file in the given
// folder, so they outlive the program; while it runs, one timer shows each when its moment comes, and one whose
// moment passed while the program was closed is shown once at the next start. A request whose moment has
// already passed when it is added is accepted and never shown. The user's permission is the desktop's own
// business (its notification settings), so every authorisation is granted.
class DesktopNotificationCenter : public QObject, public UserNotificationCenter {
    Q_OBJECT

public:
    using Environment = NotificationCenterEnvironment;

    DesktopNotificationCenter(const QString &folder, const QDBusConnection &bus, Environment environment = {},
                              QObject *parent = nullptr);
    ~DesktopNotificationCenter() override;

    static QString requestsFileName() { return QStringLiteral("Pending Notifications.json"); }

    void requestAuthorization(AuthorizationOptions options, AuthorizationCompletion completion) override;
    void add(const NotificationRequest &request, AddCompletion completion = {}) override;
    void removePendingNotificationRequests(const QStringList &identifiers) override;
    QList<NotificationRequest> pendingNotificationRequests() const override { return m_pending; }

    // The moment a calendar trigger names in the given zone; absent when it names no valid day.
    static std::optional<QDateTime> triggerMoment(const DateComponents &components, const QTimeZone &zone);

private:
    QDateTime now() const;
    QTimeZone zone() const;
    void load();
    bool save() const;
    bool removePending(const QString &identifier);
    void deliverDueRequests();
    void armTimer();
    void complete(AddCompletion completion, std::optional<NotificationError> error);

    QString m_filePath;
    Environment m_environment;
    FreedesktopNotifier m_notifier;
    QList<NotificationRequest> m_pending;
    QTimer m_timer;
};

} // namespace tomekeeper
