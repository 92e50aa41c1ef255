#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace tomekeeper {

namespace {
constexpr char requestWord[] = "activate";
constexpr char answerLine[] = "ok\n";
// A request is one short line: the word and the desktop's activation token.
constexpr qint64 longestRequest = 4096;
// Wayland lets a window take the focus only with a token from the launch that asked for it.
constexpr const char *activationTokenVariable = "XDG_ACTIVATION_TOKEN";
} // namespace

SingleInstance::SingleInstance(QString storeFolder, QObject *parent)
    : QObject(parent)
    , m_storeFolder(std::move(storeFolder))
    , m_lock(QDir(m_storeFolder).filePath(QLatin1String(lockFileName)))
{
    // Only a dead holder makes the lock stale, never its age: a library may stay open for weeks.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName() const
{
    // Named after the folder, so libraries in other data folders run beside this one; kept in the user's
    // private runtime folder, so no other account can answer in its place.
    const QByteArray folder = QFileInfo(m_storeFolder).canonicalFilePath().toUtf8();
    const QString name =
        QStringLiteral("quillory-") +
        QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!QDir().mkpath(m_storeFolder))
        return Claim::Claimed;
    if (m_lock.tryLock(0)) {
        listen();
        return Claim::Claimed;
    }
    return m_lock.error() == QLockFile::LockFailedError ? handOver() : Claim::Claimed;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a killed holder is ours to replace: we hold the lock now.
    const QString name = serverName();
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        qWarning("Quillory cannot listen for later launches: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            answer(socket);
    });
    // A copy on its way out must not send a launch away (the relaunch after an update): that one waits
    // for the lock instead.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, m_server, &QLocalServer::close);
}

SingleInstance::Claim SingleInstance::handOver()
{
    // The holder listens right after taking the lock, so a launch beside it may have to wait a moment; one
    // that is ending lets go of the lock soon, and then this launch takes it.
    const QDeadlineTimer deadline(answerTimeoutMilliseconds);
    const QString name = serverName();
    do {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            QByteArray request = requestWord;
            const QByteArray token = qgetenv(activationTokenVariable);
            if (!token.isEmpty())
                request += ' ' + token;
            socket.write(request + '\n');
            while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            if (socket.readLine() == answerLine)
                return Claim::HandedOver;
        }
        QThread::msleep(50);
        if (m_lock.tryLock(0)) {
            listen();
            return Claim::Claimed;
        }
    } while (!deadline.hasExpired());
    return Claim::NoAnswer;
}

void SingleInstance::answer(QLocalSocket *socket)
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto read = [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > longestRequest)
                socket->abort();
            return;
        }
        const QList<QByteArray> words = socket->readLine(longestRequest).trimmed().split(' ');
        if (words.size() > 2 || words.front() != requestWord) {
            socket->abort();
            return;
        }
        bringForward(words.value(1));
        socket->write(answerLine);
        socket->disconnectFromServer();
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    // The request may have come with the connection.
    read();
}

void SingleInstance::setWindow(QWidget *window)
{
    m_window = window;
}

void SingleInstance::bringForward(const QByteArray &activationToken)
{
    if (!m_window)
        return;
    if (!activationToken.isEmpty())
        qputenv(activationTokenVariable, activationToken);
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace tomekeeper
