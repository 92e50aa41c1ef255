#pragma once

#include "platform/notifications/usernotificationcenter.h"

#include <QList>
#include <QObject>

#include <optional>

namespace tomekeeper {

// A notification centre that only remembers, for tests: it answers authorisation as told, keeps calendar
// requests pending for ever, and lists the requests it was asked to show at once.
class InMemoryNotificationCenter : public QObject, public UserNotificationCenter {
    Q_OBJECT

public:
    explicit InMemoryNotificationCenter(QObject *parent = nullptr);

    void setAuthorizationAnswer(bool granted, std::optional<NotificationError> error = std::nullopt);
    int authorizationRequestCount() const { return m_authorizationRequests; }
    AuthorizationOptions lastAuthorizationOptions() const { return m_lastOptions; }
    const QList<NotificationRequest> &shownNotifications() const { return m_shown; }

    void requestAuthorization(AuthorizationOptions options, AuthorizationCompletion completion) override;
    void add(const NotificationRequest &request, AddCompletion completion = {}) override;
    void removePendingNotificationRequests(const QStringList &identifiers) override;
    QList<NotificationRequest> pendingNotificationRequests() const override { return m_pending; }

private:
    bool m_granted = true;
    std::optional<NotificationError> m_error;
    int m_authorizationRequests = 0;
    AuthorizationOptions m_lastOptions;
    QList<NotificationRequest> m_pending;
    QList<NotificationRequest> m_shown;
};

} // namespace tomekeeper
