#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QtTest>

using namespace tomekeeper;

// The client's paging, headers, token refresh and error mapping against the loopback gateway.
class TestNetworkBackendClient : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        QVERIFY2(m_gateway, qPrintable(error));
        m_now = QDateTime::currentSecsSinceEpoch();
        m_ann = m_gateway->issueSession(QStringLiteral("ann@x.org"));
        m_storage = std::make_shared<MemoryAuthStorage>();
        m_client = makeClient(m_storage);
        m_gateway->clearRequests();
    }
    void cleanup()
    {
        m_client.reset();
        m_gateway.reset();
    }

    void encodesEveryQueryValue()
    {
        signInAnn();
        const QString title = QStringLiteral("a+b,c(d)&e é");
        QVERIFY(
            m_gateway
                ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) values "
                                     "(gen_random_uuid(), $1, $2, 1, now()), (gen_random_uuid(), $1, 'a b', 1, now())"),
                      {m_ann.userID.toUtf8(), title.toUtf8()})
                .ok());
        const BackendClient::Reply reply = send(RestRequest::from(QStringLiteral("books"))
                                                    .select(QStringLiteral("title"))
                                                    .eq(QStringLiteral("title"), title));
        QVERIFY2(!reply.error, qPrintable(reply.error ? reply.error->description() : QString()));
        const QJsonArray rows = QJsonDocument::fromJson(reply.body).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toObject().value("title").toString(), title);
        const BackendGateway::RecordedRequest &request = m_gateway->requests().last();
        QCOMPARE(request.header("apikey"), m_gateway->apiKey().toUtf8());
        QCOMPARE(request.header("Authorization"), "Bearer " + m_ann.accessToken.toUtf8());
    }

    void readsEveryPageOfALongList()
    {
        signInAnn();
        m_gateway->setMaxRows(10);
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) select "
                                         "gen_random_uuid(), $1, 'Book ' || n, 1, now() from generate_series(1, 25) n"),
                          {m_ann.userID.toUtf8()})
                    .ok());
        std::optional<QJsonArray> rows;
        m_client->fetchAll(
            RestRequest::from(QStringLiteral("books")).select().order(QStringLiteral("id")),
            [&](const QJsonArray &all, const std::optional<BackendError> &error) {
                QVERIFY(!error);
                rows = all;
            },
            10);
        QTRY_VERIFY(rows);
        QCOMPARE(rows->size(), 25);
        QCOMPARE(m_gateway->requests().size(), 3);
    }

    void aTokenThatExpiresBetweenCallsIsRefreshedOnceAndTheCallRetriedOnce()
    {
        signInAnn();
        // The server's clock runs ahead: the client still thinks its token is good.
        m_gateway->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(7200); });
        const BackendClient::Reply reply = send(RestRequest::from(QStringLiteral("books")).select());
        QVERIFY2(!reply.error, qPrintable(reply.error ? reply.error->description() : QString()));
        QCOMPARE(targets(), (QStringList{"GET /rest/v1/books", "POST /auth/v1/token", "GET /rest/v1/books"}));
    }

    void concurrentCallsShareOneRefresh()
    {
        signInAnn();
        m_now += 7200;
        int answered = 0;
        for (int i = 0; i < 3; ++i)
            m_client->send(RestRequest::from(QStringLiteral("books")).select(), [&](const BackendClient::Reply &reply) {
                QVERIFY(!reply.error);
                ++answered;
            });
        QTRY_COMPARE(answered, 3);
        QCOMPARE(targets().count(QStringLiteral("POST /auth/v1/token")), 1);
    }

    void aReusedRefreshTokenSignsOut()
    {
        signInAnn();
        auto copy = std::make_shared<MemoryAuthStorage>();
        storeSession(*copy, m_ann);
        m_now += 7200;
        QVERIFY(!currentUser(*m_client).second); // rotates the refresh token
        auto other = makeClient(copy);
        const auto [user, error] = currentUser(*other);
        QVERIFY(!user);
        QVERIFY(error);
        QCOMPARE(error->code, QStringLiteral("refresh_token_already_used"));
        QCOMPARE(copy->count(), 0);
    }

    void signingOutASessionTheServiceEndedSucceeds()
    {
        signInAnn();
        m_now += 7200;
        m_gateway->failNext("POST", QStringLiteral("/auth/v1/token"), 400,
                            R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token"})");
        std::optional<std::optional<BackendError>> result;
        m_client->signOut([&](const std::optional<BackendError> &error) { result = error; });
        QTRY_VERIFY(result);
        QVERIFY2(!*result, qPrintable(result->value_or(BackendError()).description()));
        QCOMPARE(m_storage->count(), 0);
        QCOMPARE(targets(), QStringList{"POST /auth/v1/token"});
    }

    void aDroppedConnectionKeepsTheStoredSession_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("verify") << QStringLiteral("/auth/v1/verify");
        QTest::newRow("refresh") << QStringLiteral("/auth/v1/token");
    }
    void aDroppedConnectionKeepsTheStoredSession()
    {
        QFETCH(QString, path);
        signInAnn();
        m_gateway->dropNext("POST", path);
        if (path.endsWith(QLatin1String("verify"))) {
            std::optional<std::optional<BackendError>> result;
            m_client->verifyCode(QStringLiteral("ann@x.org"), QStringLiteral("123456"),
                                 [&](const std::optional<BackendError> &error) { result = error; });
            QTRY_VERIFY(result);
            QVERIFY(*result);
        } else {
            m_now += 7200;
            const auto [user, error] = currentUser(*m_client);
            QVERIFY(!user);
            QVERIFY(error);
            QCOMPARE(error->status, 0);
        }
        QCOMPARE(m_storage->count(), 1);
        m_now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(currentUser(*m_client).first);
    }

    void refusesRedirectsAndOversizedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("redirect") << 302 << 2 << "The server answered with a redirect, which is not followed.";
        QTest::newRow("cover over the cap")
            << 200 << int(NetworkBackendClient::coverAnswerCap + 1) << "The server's answer is too large.";
    }
    void refusesRedirectsAndOversizedAnswers()
    {
        QFETCH(int, status);
        QFETCH(int, bytes);
        QFETCH(QString, message);
        signInAnn();
        m_gateway->failNext("GET", QStringLiteral("/storage/v1/object"), status, QByteArray(bytes, '{'));
        std::optional<BackendClient::Reply> reply;
        m_client->download(QStringLiteral("book-covers"), m_ann.userID + QStringLiteral("/x.image"),
                           [&](const BackendClient::Reply &r) { reply = r; });
        QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
        QVERIFY(reply->error);
        QCOMPARE(reply->error->description(), message);
    }

    void mapsEachLayersErrorShape_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("procedure refusal")
            << "/rest/v1/rpc/x"
            << QByteArray(R"({"code":"P0001","message":"BORROWER_NOT_FOUND","details":null,"hint":null})") << "P0001"
            << "BORROWER_NOT_FOUND";
        QTest::newRow("auth, old shape")
            << "/auth/v1/otp"
            << QByteArray(R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"Wait 60 seconds"})")
            << "over_email_send_rate_limit"
            << "Wait 60 seconds";
        QTest::newRow("auth, new shape") << "/auth/v1/otp"
                                         << QByteArray(R"({"code":"email_address_invalid","message":"Bad address"})")
                                         << "email_address_invalid"
                                         << "Bad address";
        QTest::newRow("not JSON") << "/rest/v1/rpc/x" << QByteArray("<html>") << ""
                                  << "The server answered with status 400.";
    }
    void mapsEachLayersErrorShape()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        signInAnn();
        m_gateway->failNext("POST", path, 400, body);
        std::optional<BackendError> error;
        bool done = false;
        if (path.startsWith(QLatin1String("/auth"))) {
            m_client->sendCode(QStringLiteral("ann@x.org"), [&](const std::optional<BackendError> &e) {
                error = e;
                done = true;
            });
        } else {
            m_client->send(RestRequest::rpc(QStringLiteral("x")), [&](const BackendClient::Reply &r) {
                error = r.error;
                done = true;
            });
        }
        QTRY_VERIFY(done);
        QVERIFY(error);
        QCOMPARE(error->code, code);
        QCOMPARE(error->description(), message);
    }

    void signedOutCallsMakeNoRequest()
    {
        const BackendClient::Reply reply = send(RestRequest::from(QStringLiteral("books")).select());
        QVERIFY(reply.error);
        QCOMPARE(reply.error->code, QStringLiteral("session_missing"));
        QVERIFY(m_gateway->requests().isEmpty());
    }

private:
    std::unique_ptr<NetworkBackendClient> makeClient(std::shared_ptr<AuthStorage> storage)
    {
        BackendClientConfiguration configuration{m_gateway->url(), m_gateway->apiKey(), true, [this] { return m_now; }};
        return std::make_unique<NetworkBackendClient>(configuration, std::move(storage));
    }

    void storeSession(MemoryAuthStorage &storage, const BackendGateway::Session &session)
    {
        const QJsonObject stored{{"access_token", session.accessToken},
                                 {"refresh_token", session.refreshToken},
                                 {"expires_at", double(session.expiresAt)},
                                 {"user", QJsonObject{{"id", session.userID}, {"email", session.email}}}};
        storage.store(m_client->storageKey(), QJsonDocument(stored).toJson(), {});
    }

    void signInAnn() { storeSession(*m_storage, m_ann); }

    BackendClient::Reply send(const RestRequest &request)
    {
        std::optional<BackendClient::Reply> reply;
        m_client->send(request, [&](const BackendClient::Reply &r) { reply = r; });
        if (!QTest::qWaitFor([&] { return reply.has_value(); }))
            return {BackendError::transport(QStringLiteral("no answer")), 0, {}};
        return *reply;
    }

    std::pair<std::optional<AuthUser>, std::optional<BackendError>> currentUser(BackendClient &client)
    {
        std::optional<std::pair<std::optional<AuthUser>, std::optional<BackendError>>> result;
        client.currentSession([&](const std::optional<AuthUser> &user, const std::optional<BackendError> &error) {
            result = {user, error};
        });
        if (!QTest::qWaitFor([&] { return result.has_value(); }))
            return {std::nullopt, BackendError::transport(QStringLiteral("no answer"))};
        return result.value_or(std::pair{std::nullopt, BackendError::transport(QStringLiteral("no answer"))});
    }

    QStringList targets() const
    {
        QStringList list;
        for (const auto &request : m_gateway->requests())
            list.append(QString::fromLatin1(request.method) + QLatin1Char(' ') +
                        request.target.section(QLatin1Char('?'), 0, 0));
        return list;
    }

    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    BackendGateway::Session m_ann;
    qint64 m_now = 0;
    std::shared_ptr<MemoryAuthStorage> m_storage;
    std::unique_ptr<NetworkBackendClient> m_client;
};

QTEST_GUILESS_MAIN(TestNetworkBackendClient)
#include "tst_networkbackendclient.moc"
