#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace tomekeeper {

// A small HTTP/1.1 server on 127.0.0.1 for the code that downloads: it answers GET requests by path with
// canned responses (404 for any other path), one request per connection, and records what was asked.
class LoopbackHttpServer : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    bool listen();
    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path) const;

    void setResponse(const QString &path, const Response &response);
    void clear();
    // Request targets in the order they arrived.
    const QStringList &requests() const { return m_requests; }

private:
    void read(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QStringList m_requests;
};

} // namespace tomekeeper
