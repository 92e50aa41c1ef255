/*
 * Serves canned HTTP answers from the event loop of the thread it lives on. Each new connection is
 * wired to read(), which gathers bytes until the header is complete, logs the target, looks it up
 * in m_responses and closes the connection after one answer. Call listen() before url(), because
 * the port is known only then.
 */
#include "support/loopbackhttpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace tomekeeper {

namespace {

// A status not listed gets the placeholder phrase, so 405 goes out as "405 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool LoopbackHttpServer::listen()
{
    // No port is given, so the system picks a free one and servers can run side by side.
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    // The path is substituted last, so an escape in it such as %20 is not taken for a place
    // marker.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackHttpServer::setResponse(const QString &path, const Response &response)
{
    m_responses.insert(path, response);
}

void LoopbackHttpServer::clear()
{
    m_responses.clear();
    m_requests.clear();
}

void LoopbackHttpServer::read(QTcpSocket *socket)
{
    // The request so far is kept on the socket until its header is complete; bodies are not expected.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (!request.contains("\r\n\r\n")) {
        socket->setProperty("request", request);
        return;
    }
    // Stops further calls of read(), so late bytes cannot produce a second answer. The deleteLater
    // connection has the socket itself as receiver and stays.
    socket->disconnect(this);
    // "GET /a.png HTTP/1.1" splits into three parts. Any other count gives an empty target, which
    // is still logged.
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QString target = line.size() == 3 ? QString::fromLatin1(line[1]) : QString();
    m_requests.append(target);

    // The lookup uses the whole target, query included: a response set for "/a" does not answer
    // "/a?x=1".
    const Response response =
        line.value(0) == "GET" ? m_responses.value(target, Response{404, {}, {}}) : Response{405, {}, {}};
    // These answers carry no body, by the protocol's rules.
    const bool bodyless = response.status == 204 || response.status == 304 || response.status < 200;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    answer += "Connection: close\r\n";
    if (!bodyless)
        answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        answer += name + ": " + value + "\r\n";
    answer += "\r\n";
    if (!bodyless)
        answer += response.body;
    socket->write(answer);
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
}

} // namespace tomekeeper
