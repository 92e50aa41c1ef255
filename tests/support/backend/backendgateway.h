#pragma once

#include "support/backend/pgconnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QJsonDocument;
class QTcpSocket;

namespace tomekeeper {

class TestPostgres;

// The hosted service's Auth, REST and Storage layers, reduced to what the app uses, in front of a test
// PostgreSQL database and inside the test process (127.0.0.1, a port of its own). Every request runs in one
// transaction as the caller's role with its claims set, so row security and grants decide exactly as they
// do on the hosted service. Requests outside the subset are refused with 400.
class BackendGateway : public QObject {

public:
    struct Session {
        QString accessToken;
        QString refreshToken;
        QString userID;
        QString email;
        qint64 expiresAt = 0;
    };
    struct RecordedRequest {
        QByteArray method;
        QString target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status = 0;
        // The size of the answer's body.
        qint64 answerBytes = 0;
        // The size of the request's body, kept or not.
        qint64 bodyBytes = 0;

        QByteArray header(const QByteArray &name) const;
    };

    // An answer; `drop` closes the connection without one.
    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool drop = false;
    };

    static constexpr qint64 maxBodyBytes = 16 * 1024 * 1024;
    // How long the hosted Auth accepts the refresh token it has just replaced.
    static constexpr int refreshReuseIntervalSeconds = 10;

    // `connectionString` reaches the test database as its owner.
    explicit BackendGateway(const QString &connectionString, QObject *parent = nullptr);
    ~BackendGateway() override;

    bool listen();
    // A gateway listening in front of a fresh database of the cluster, or null with the reason in error.
    static std::unique_ptr<BackendGateway> overFreshDatabase(TestPostgres &postgres, QString *error);
    QString errorString() const { return m_error; }
    // http://127.0.0.1:<port>
    QUrl url() const;
    QString apiKey() const { return m_apiKey; }

    // Test API.
    Session issueSession(const QString &email);
    std::optional<QString> lastCode(const QString &email) const;
    void setFixedCode(const std::optional<QString> &code) { m_fixedCode = code; }
    // Told every code the moment it is issued (the sandbox prints them).
    void setCodeObserver(std::function<void(const QString &email, const QString &code)> observer)
    {
        m_codeObserver = std::move(observer);
    }
    void setMaxRows(int rows) { m_maxRows = rows; }
    void setAccessTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // The shortest time between two codes for one e-mail; 0 (the default) lets every request through.
    void setCodeInterval(int seconds) { m_codeInterval = seconds; }
    void setStrictBodies(bool strict) { m_strictBodies = strict; }
    // The next (or n-th, counting from 1) request with this method and a target starting with the prefix
    // gets this answer without running.
    void failNext(const QByteArray &method, const QString &pathPrefix, int status, const QByteArray &body);
    void failNth(int n, const QByteArray &method, const QString &pathPrefix, int status, const QByteArray &body);
    // The next matching request, and the resends the network stack makes of it within two seconds, are
    // closed without an answer.
    void dropNext(const QByteArray &method, const QString &pathPrefix);
    // The next request whose target starts with the prefix runs, but its answer waits for `release`.
    int hold(const QString &pathPrefix);
    bool isHolding(int handle) const;
    void release(int handle);
    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Off: requests are recorded without their bodies (their sizes stay), so that a bench measuring the
    // client's memory does not count a copy of every cover it sent.
    void setKeepsRequestBodies(bool keeps) { m_keepsRequestBodies = keeps; }
    void clearRequests() { m_requests.clear(); }
    // SQL as the database owner, for seeding and reading state back.
    PgResult sql(const QString &text, const QList<std::optional<QByteArray>> &parameters = {});
    // A token signed with this run's secret (or another), for tests of forged and expired tokens.
    QByteArray signToken(const QJsonObject &claims) const;
    static QByteArray signToken(const QJsonObject &claims, const QByteArray &secret);

private:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray query;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    struct Caller {
        PgConnection::Role role = PgConnection::Role::anon;
        QByteArray claims;
        QString userID;
        QString email;
        QString sessionID;
    };
    struct Fault {
        QByteArray method;
        QString prefix;
        int skip = 0;
        Reply reply;
        QElapsedTimer droppedAt;
    };
    struct Hold {
        int handle = 0;
        QString prefix;
        bool caught = false;
        QPointer<QTcpSocket> socket;
        Reply reply;
    };
    struct AuthSession {
        QString userID;
        QString email;
        QString refreshToken;
        bool revoked = false;
        // The token the current one replaced, and when: it may be used again for a short while.
        QString parentToken;
        QDateTime rotatedAt;
    };
    struct Code {
        QString code;
        QDateTime expires;
    };
    struct Column {
        QString name;
        QString type;
        QString defaultExpression;
    };

    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Reply &reply);
    Reply handle(const Request &request);

    Reply handleRest(const Request &request);
    Reply handleTable(const Request &request, const Caller &caller, const QString &table);
    Reply handleProcedure(const Request &request, const Caller &caller, const QString &name);
    Reply handleAuth(const Request &request);
    Reply handleStorage(const Request &request);

    // The caller of a REST or Storage request, or the refusal.
    std::variant<Caller, Reply> caller(const Request &request, bool storage);
    Caller callerFor(const QString &sessionID, const QJsonObject &claims) const;
    // Runs `sql` in one transaction as the caller; `keep` decides from the result whether to commit.
    PgResult run(const Caller &caller, const QString &sql, const QList<std::optional<QByteArray>> &parameters,
                 const std::function<bool(const PgResult &)> &keep = {});
    Reply sqlError(const PgResult &result, const Caller &caller) const;
    // Runs a statement that reads rows as one JSON array, their count and the first row, and answers with
    // the array (or the one row) and its Content-Range.
    Reply rowsAnswer(const Caller &caller, const QString &sql, const QList<std::optional<QByteArray>> &parameters,
                     bool single, qint64 offset);
    const QList<Column> *columns(const QString &table);
    std::optional<Reply> checkBody(const QByteArray &body, QJsonDocument *document) const;

    QJsonObject sessionJson(const QString &sessionID);
    QByteArray accessToken(const QString &sessionID) const;
    QString newSession(const QString &userID, const QString &email);
    std::optional<QString> userByEmail(const QString &email);
    QDateTime now() const { return m_clock(); }

    QTcpServer m_server;
    PgConnection m_database;
    QTemporaryDir m_files;
    QString m_error;
    QString m_apiKey;
    QByteArray m_secret;
    std::function<QDateTime()> m_clock;
    int m_maxRows = 1000;
    int m_tokenLifetime = 3600;
    int m_codeInterval = 0;
    bool m_strictBodies = false;
    bool m_keepsRequestBodies = true;
    std::optional<QString> m_fixedCode;
    std::function<void(const QString &, const QString &)> m_codeObserver;
    QHash<QString, Code> m_codes;
    QHash<QString, QDateTime> m_lastCodeSent;
    QHash<QString, AuthSession> m_sessions;
    // Refresh token → session; a token stays after rotation so its reuse can be told apart.
    QHash<QString, QString> m_refreshTokens;
    QHash<QString, QList<Column>> m_tables;
    QList<Fault> m_faults;
    QList<Hold> m_holds;
    int m_nextHold = 0;
    QList<RecordedRequest> m_requests;
};

} // namespace tomekeeper

// In a test function: `gateway` becomes a gateway over a fresh copy of the schema that signs everyone in with
// the code 123456 and refuses body keys that are not columns; the test fails when it cannot be opened.
#define TK_OPEN_TEST_GATEWAY(gateway, postgres)                                                                        \
    do {                                                                                                               \
        QString gatewayError_;                                                                                         \
        (gateway) = ::tomekeeper::BackendGateway::overFreshDatabase((postgres), &gatewayError_);                       \
        QVERIFY2((gateway), qPrintable(gatewayError_));                                                                \
        (gateway)->setFixedCode(QStringLiteral("123456"));                                                             \
        (gateway)->setStrictBodies(true);                                                                              \
    } while (false)
