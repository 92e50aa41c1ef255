/*
 * Turns a path into a file URL and offers it first to the file manager service on the session bus,
 * then falls back to the desktop's own way of opening a folder.
 */
#include "platform/desktop/filemanager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tomekeeper {

bool FileManager::reveal(const QString &path)
{
    // Made absolute because the file manager is another process with its own working directory.
    const QUrl item = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{item.toString()} << QString();
        // Waits at most three seconds; an error reply or a timeout falls through to opening the
        // folder.
        if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace tomekeeper
