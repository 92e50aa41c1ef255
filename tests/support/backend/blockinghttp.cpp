/*
 * Sends a request and spins a local event loop until its reply finishes, then copies status, body
 * and headers into an Answer that outlives the reply. Failures are reported in the Answer as well.
 */
#include "support/backend/blockinghttp.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>

namespace tomekeeper {

QByteArray BlockingHttp::Answer::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

BlockingHttp::BlockingHttp()
{
    m_network.setProxy(QNetworkProxy::NoProxy);
}

BlockingHttp::Answer BlockingHttp::send(const QByteArray &method, const QUrl &url,
                                        const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    QNetworkRequest request(url);
    // A redirect comes back as it is, so the caller sees the 302 and its headers.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // After 30 seconds without progress the transfer aborts, which emits finished and so ends the
    // loop below.
    request.setTransferTimeout(30000);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    // A missing status converts to 0; a 404 counts as an answer.
    answer.transportFailed = answer.status == 0;
    reply->deleteLater();
    return answer;
}

} // namespace tomekeeper
