/*
 * Keeps requests in two lists, pending and shown, and posts completions to the event loop instead
 * of calling them directly. A test therefore has to run the event loop before it sees an answer.
 */
#include "platform/notifications/inmemorynotificationcenter.h"

namespace tomekeeper {

InMemoryNotificationCenter::InMemoryNotificationCenter(QObject *parent)
    : QObject(parent)
{
}

void InMemoryNotificationCenter::setAuthorizationAnswer(bool granted, std::optional<NotificationError> error)
{
    m_granted = granted;
    m_error = error;
}

void InMemoryNotificationCenter::requestAuthorization(AuthorizationOptions options, AuthorizationCompletion completion)
{
    ++m_authorizationRequests;
    m_lastOptions = options;
    // The answer is copied now, so a later setAuthorizationAnswer() affects only later requests.
    QMetaObject::invokeMethod(
        this,
        [completion = std::move(completion), granted = m_granted, error = m_error] { completion(granted, error); },
        Qt::QueuedConnection);
}

void InMemoryNotificationCenter::add(const NotificationRequest &request, AddCompletion completion)
{
    // Runs for requests without a trigger too: showing one at once also drops a pending request
    // with the same identifier.
    m_pending.removeIf([&](const NotificationRequest &r) { return r.identifier == request.identifier; });
    if (request.trigger)
        m_pending.append(request);
    else
        m_shown.append(request);
    if (completion)
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); }, Qt::QueuedConnection);
}

void InMemoryNotificationCenter::removePendingNotificationRequests(const QStringList &identifiers)
{
    m_pending.removeIf([&](const NotificationRequest &r) { return identifiers.contains(r.identifier); });
}

} // namespace tomekeeper
