/*
 * Answers each request at once and passes notifications on as a signal.
 */
#include "services/cloudsession.h"

namespace tomekeeper {

CloudSession::CloudSession(QObject *parent)
    : QObject(parent)
{
}

void CloudSession::restoreSession(ModelContext &, const std::function<void()> &finished)
{
    // Runs before this function returns, so the caller's state must be ready beforehand.
    if (finished)
        finished();
}

void CloudSession::refreshBorrowRequests(const std::function<void()> &finished)
{
    if (finished)
        finished();
}

void CloudSession::postNotification(const QString &name, const QVariantMap &userInfo)
{
    emit notificationPosted(name, userInfo);
}

} // namespace tomekeeper
