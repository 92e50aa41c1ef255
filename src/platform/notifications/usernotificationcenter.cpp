/*
 * Holds what notification centres share: the wording of errors, and a permission request followed
 * by adding the notification.
 */
#include "platform/notifications/usernotificationcenter.h"

namespace tomekeeper {

QString UserNotificationCenter::errorDescription(NotificationError error)
{
    switch (error) {
    case NotificationError::InvalidTrigger:
        return QStringLiteral("The notification’s date is not a valid day.");
    case NotificationError::UnsupportedTrigger:
        return QStringLiteral("Repeating notifications are not supported.");
    case NotificationError::CannotSave:
        return QStringLiteral("The scheduled notifications could not be saved.");
    }
    return {};
}

void UserNotificationCenter::showAfterAsking(const QString &identifier, const NotificationContent &content)
{
    // The callback owns a copy of the request, since it runs after this call returns. The request
    // has no trigger, so add() shows it at once, and no completion is passed on.
    requestAuthorization(AuthorizationOption::Alert | AuthorizationOption::Sound,
                         [this, request = NotificationRequest{identifier, content, std::nullopt}](
                             bool, std::optional<NotificationError>) { add(request); });
}

} // namespace tomekeeper
