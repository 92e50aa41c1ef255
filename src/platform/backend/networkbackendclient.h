#pragma once

#include "platform/backend/backendclient.h"

#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tomekeeper {

class AuthStorage;

// Where the backend is and how to reach it.
struct BackendClientConfiguration {
    QUrl url;
    QString publishableKey;
    // Loopback test servers are reached directly, whatever proxy the machine sets.
    bool bypassProxy = false;
    // Unix seconds; the tests move it to expire tokens.
    std::function<qint64()> now;
    // Whole-request deadlines, however slowly the answer trickles in; the tests shorten them.
    int jsonDeadlineMilliseconds = 30000;
    int coverDeadlineMilliseconds = 120000;
};

// The backend client over HTTP. Redirects are refused (the key never goes to another host), answers are
// capped, every request ends by its deadline (30 s, 2 minutes for a cover) even while bytes keep arriving,
// and nothing is retried except the one request refused for an expired token, after one refresh.
class NetworkBackendClient : public QObject, public BackendClient {
    Q_OBJECT

public:
    static constexpr qint64 jsonAnswerCap = 64 * 1024 * 1024;
    static constexpr qint64 coverAnswerCap = 12 * 1024 * 1024;
    static constexpr int transferTimeoutMilliseconds = 30000;
    // A session this close to its end is refreshed before it is used.
    static constexpr qint64 refreshMarginSeconds = 60;

    NetworkBackendClient(BackendClientConfiguration configuration, std::shared_ptr<AuthStorage> storage,
                         QObject *parent = nullptr);
    ~NetworkBackendClient() override;

    // The key the session is stored under: "quillory.session.<project host>".
    QString storageKey() const;

    void sendCode(const QString &email, Done done) override;
    void verifyCode(const QString &email, const QString &code, Done done) override;
    void currentSession(SessionDone done) override;
    void signOut(Done done) override;
    void send(const RestRequest &request, ReplyDone done) override;
    void upload(const QString &bucket, const QString &path, const QByteArray &bytes, const QString &contentType,
                Done done) override;
    void download(const QString &bucket, const QString &path, ReplyDone done) override;

private:
    struct Session {
        QString accessToken;
        QString refreshToken;
        qint64 expiresAt = 0;
        AuthUser user;
    };
    using SessionReady = std::function<void(const std::optional<Session> &, const std::optional<BackendError> &)>;
    using Answer =
        std::function<void(int status, const QByteArray &body, const std::optional<BackendError> &transport)>;
    // The most an answer may weigh, and the longest a request may take.
    struct Limits {
        qint64 bytes;
        int milliseconds;
    };
    Limits jsonLimits() const { return {jsonAnswerCap, m_configuration.jsonDeadlineMilliseconds}; }

    qint64 now() const;
    QNetworkRequest request(const QString &path, const QByteArray &query = {}) const;
    void perform(QNetworkRequest request, const QByteArray &method, const QByteArray &body, Limits limits,
                 Answer answer);
    void postAuth(const QString &path, const QByteArray &query, const QJsonObject &body, const QString &bearer,
                  Answer answer);

    void loadStored(std::function<void()> loaded);
    void validSession(SessionReady done);
    void refresh(SessionReady done);
    void adopt(const Session &session, std::function<void()> stored);
    void forget(std::function<void()> forgotten);
    static std::optional<Session> sessionFromAnswer(const QByteArray &body);
    // A session from a sign-in or refresh answer, which may give only the lifetime of its token.
    std::optional<Session> sessionFromAuthAnswer(const QByteArray &body) const;

    void authorized(const QByteArray &method, const QString &path, const QByteArray &query, const QByteArray &body,
                    QList<QPair<QByteArray, QByteArray>> headers, BackendError::Layer layer, Limits limits,
                    ReplyDone done, bool retried = false);

    BackendClientConfiguration m_configuration;
    std::shared_ptr<AuthStorage> m_storage;
    QNetworkAccessManager *m_network;
    bool m_loaded = false;
    std::vector<std::function<void()>> m_loadWaiters;
    std::optional<Session> m_session;
    std::vector<SessionReady> m_refreshWaiters;
};

} // namespace tomekeeper
