#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>

namespace tomekeeper {

// One HTTP exchange that waits in a local event loop, so a test or a bench can talk to the in-process
// gateway line by line. Loopback only: the proxy is off.
class BlockingHttp {
public:
    struct Answer {
        int status = 0;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool transportFailed = false;

        QByteArray header(const QByteArray &name) const;
    };

    BlockingHttp();

    Answer send(const QByteArray &method, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                const QByteArray &body = {});

private:
    QNetworkAccessManager m_network;
};

} // namespace tomekeeper
