/*
 * Shows a notification in two asynchronous D-Bus steps. show() asks the server for its
 * capabilities, and only a valid reply leads to notify(), which escapes the body if the server
 * renders markup and then sends it. Nothing is kept between calls, so several notifications can be
 * under way at once.
 */
#include "platform/notifications/freedesktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace tomekeeper {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void FreedesktopNotifier::show(const NotificationContent &content)
{
    const QDBusMessage query =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(query), this);
    // The content is captured by value because the reply arrives after show() has returned. With
    // this as the context object, the callback is dropped if the notifier is destroyed first.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, content](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        // Without an answer we cannot know whether the body would be read as markup, so nothing is sent.
        if (reply.isValid())
            notify(content, reply.value());
    });
}

QString FreedesktopNotifier::escapedMarkup(const QString &text)
{
    // Quotes stay as they are: servers that render markup read them as text, and some show entities for them.
    QString escaped;
    escaped.reserve(text.size());
    // A single pass over the source never revisits what it has added, so the ampersand of an
    // inserted entity is not escaped again: a<b becomes a&lt;b.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotifier::notify(const NotificationContent &content, const QStringList &capabilities)
{
    const QString body =
        capabilities.contains(QLatin1String("body-markup")) ? escapedMarkup(content.body) : content.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quillory"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    if (content.defaultSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));

    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The order and exact integer types make up the D-Bus signature of the call. Zero replaces no
    // earlier notification, the empty list offers no actions, and -1 leaves the expiry to the
    // server.
    message << QStringLiteral("Quillory") << uint(0) << QStringLiteral("quillory") << content.title << body
            << QStringList() << hints << int(-1);
    m_bus.send(message);
}

} // namespace tomekeeper
