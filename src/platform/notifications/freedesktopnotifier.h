#pragma once

#include "platform/notifications/usernotificationcenter.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tomekeeper {

// Shows notifications through the desktop's notification service (org.freedesktop.Notifications).
// Calls never block: a desktop without the service, or a slow one, costs the caller nothing.
class FreedesktopNotifier : public QObject {
    Q_OBJECT

public:
    explicit FreedesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // Asks the server what it renders first, so that a body goes out as inert text either way.
    void show(const NotificationContent &content);

    // The body as markup that reads as the given text.
    static QString escapedMarkup(const QString &text);

private:
    void notify(const NotificationContent &content, const QStringList &capabilities);

    QDBusConnection m_bus;
};

} // namespace tomekeeper
