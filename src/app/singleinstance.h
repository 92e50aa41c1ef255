#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace tomekeeper {

// One running copy per library, since two would number new records alike and overwrite each other's
// changes. The first launch on a store folder holds a lock file in it and listens on a local socket of the
// user's own; a later launch on the same folder asks it over that socket to bring its window to the front,
// and ends. The lock names the process holding it, so one left by a process that was killed is taken over.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        // This process runs the library (also when no lock can be made at all: opening the store then
        // tells why).
        Claimed,
        // Another process runs it and has brought its window forward.
        HandedOver,
        // Another process holds the lock but does not answer.
        NoAnswer,
    };

    static constexpr int answerTimeoutMilliseconds = 10000;
    static constexpr const char *lockFileName = "Library.store.lock";

    explicit SingleInstance(QString storeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // The window a later launch brings forward.
    void setWindow(QWidget *window);

private:
    QString serverName() const;
    void listen();
    Claim handOver();
    void answer(QLocalSocket *socket);
    void bringForward(const QByteArray &activationToken);

    QString m_storeFolder;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

} // namespace tomekeeper
