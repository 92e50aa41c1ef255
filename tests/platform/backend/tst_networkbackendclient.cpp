/*
 * Drives NetworkBackendClient over real HTTP against a gateway with a PostgreSQL database behind
 * it, and against a local socket server for the deadline tests. Before each test init() builds a
 * new gateway, storage and client; a test then usually stores Ann's session and calls the client,
 * and the helpers at the end turn callbacks into return values by running the event loop. The
 * clients read their time from m_now while the gateway keeps its own clock, so a token can look
 * expired to one side and good to the other. The list of requests recorded by the gateway shows
 * what the client really sent.
 */
#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tomekeeper;

namespace {

// A hostile server on the loopback address: it answers every request with headers that promise 64 bytes
// and then sends one byte every 250 ms, so the transfer never stalls long enough to time out.
class TricklingServer : public QTcpServer {
public:
    TricklingServer()
    {
        // The loop takes each connection that is waiting, so a signal that stands for several of
        // them leaves none unserved.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        // No port is given, so the system picks a free one and url() reads it back from the
        // listening socket. If listening fails, the test stops at its isListening() check.
        listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }

private:
    static void serve(QTcpSocket *socket)
    {
        // The buffer must outlive this function because the slots below use it later. It is freed
        // when the socket is destroyed.
        auto *received = new QByteArray;
        connect(socket, &QObject::destroyed, [received] { delete received; });
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
            // Taken before the new bytes are appended, so the answer starts exactly once: when the
            // blank line that ends the request head first appears. A head that arrives in pieces
            // waits, and body bytes that follow a complete head are read but start no second
            // answer.
            const bool started = received->contains("\r\n\r\n");
            received->append(socket->readAll());
            if (started || !received->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n");
            // The timer is a child of the socket and goes away with it. One byte each 250 ms makes
            // 64 bytes last 16 seconds.
            auto *trickle = new QTimer(socket);
            connect(trickle, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            trickle->start(250);
        });
        // Deletion is put off to the event loop because the socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

} // namespace

// The client's paging, headers, token refresh and error mapping against the loopback gateway.
class TestNetworkBackendClient : public QObject {
    Q_OBJECT

private slots:
    // One database server is shared by all tests of the class; init() creates a fresh database in
    // it.
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    // Runs before each test function and again before each data row, so rows never see each
    // other's sessions, planted answers or clock changes.
    void init()
    {
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        QVERIFY2(m_gateway, qPrintable(error));
        // The client's clock starts at real time, in seconds, and moves only when a test changes
        // m_now.
        m_now = QDateTime::currentSecsSinceEpoch();
        m_ann = m_gateway->issueSession(QStringLiteral("ann@x.org"));
        m_storage = std::make_shared<MemoryAuthStorage>();
        m_client = makeClient(m_storage);
        // Drops anything recorded during the setup, so the tests can compare the request list with
        // exactly what they caused.
        m_gateway->clearRequests();
    }
    // The client goes first, while the gateway it talks to still exists.
    void cleanup()
    {
        m_client.reset();
        m_gateway.reset();
    }

    void encodesEveryQueryValue()
    {
        signInAnn();
        // These characters have a meaning in a URL or in a filter: a bare "&" would end the value
        // early and a bare "+" can be read as a space. The second row, titled "a b", must stay out
        // of the answer, so exactly one row with the full title shows that the value arrived
        // unchanged.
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
        // The two headers carry different things: the project key goes into apikey, the signed-in
        // user's access token into Authorization.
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
        // An engaged optional means the callback has run, even if the list it brought is empty.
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
        // 25 rows in pages of 10 come as 10, 10 and 5. The short third page ends the read, so no
        // fourth request goes out to find an empty page.
        QCOMPARE(m_gateway->requests().size(), 3);
    }

    void aTokenThatExpiresBetweenCallsIsRefreshedOnceAndTheCallRetriedOnce()
    {
        signInAnn();
        // The server's clock runs ahead: the client still thinks its token is good.
        m_gateway->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(7200); });
        const BackendClient::Reply reply = send(RestRequest::from(QStringLiteral("books")).select());
        QVERIFY2(!reply.error, qPrintable(reply.error ? reply.error->description() : QString()));
        // The first read is refused, the refresh brings a new token and the same read is sent
        // again. Comparing the whole list also rules out a second refresh or a second retry.
        QCOMPARE(targets(), (QStringList{"GET /rest/v1/books", "POST /auth/v1/token", "GET /rest/v1/books"}));
    }

    void concurrentCallsShareOneRefresh()
    {
        signInAnn();
        // Two hours on, the stored token has expired by the client's own clock, so a refresh is
        // needed before any of the calls below can succeed.
        m_now += 7200;
        int answered = 0;
        // The three calls are made back to back without returning to the event loop, so they
        // overlap: the later ones have to join the refresh that the first one caused.
        for (int i = 0; i < 3; ++i)
            m_client->send(RestRequest::from(QStringLiteral("books")).select(), [&](const BackendClient::Reply &reply) {
                QVERIFY(!reply.error);
                ++answered;
            });
        QTRY_COMPARE(answered, 3);
        QCOMPARE(targets().count(QStringLiteral("POST /auth/v1/token")), 1);
    }

    // Two computers holding one session: the second refreshes with the token the first has just replaced.
    void aReusedRefreshToken_data()
    {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("within the reuse interval") << 1 << true;
        // One second past the end of the interval is the closest case that has to be refused.
        QTest::newRow("after the reuse interval") << BackendGateway::refreshReuseIntervalSeconds + 1 << false;
    }
    void aReusedRefreshToken()
    {
        QFETCH(int, secondsLater);
        QFETCH(bool, signedIn);
        signInAnn();
        // The copy stands for the second computer. It is filled before the refresh below, so it
        // keeps the refresh token that the first client is about to replace.
        auto copy = std::make_shared<MemoryAuthStorage>();
        storeSession(*copy, m_ann);
        m_now += 7200;
        QVERIFY(!currentUser(*m_client).second); // rotates the refresh token
        // The gateway's clock decides how long ago the token was replaced. The lambda holds
        // secondsLater by value because the gateway keeps it after this function has returned.
        m_gateway->setClock([secondsLater] { return QDateTime::currentDateTimeUtc().addSecs(secondsLater); });
        auto other = makeClient(copy);
        const auto [user, error] = currentUser(*other);
        QCOMPARE(bool(user), signedIn);
        // When the service refuses the old token, the client also clears the session from its
        // storage; when it accepts, the one session stays.
        QCOMPARE(copy->count(), signedIn ? 1 : 0);
        if (!signedIn)
            QCOMPARE(error->code, QStringLiteral("refresh_token_already_used"));
    }

    void signingOutASessionTheServiceEndedSucceeds()
    {
        signInAnn();
        // With the token expired, signing out first tries to refresh, and that refresh is what the
        // planted 400 answer refuses.
        m_now += 7200;
        m_gateway->failNext("POST", QStringLiteral("/auth/v1/token"), 400,
                            R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token"})");
        // The outer optional records that the callback ran, the inner one the error it brought, so
        // success without an error is not mistaken for silence.
        std::optional<std::optional<BackendError>> result;
        m_client->signOut([&](const std::optional<BackendError> &error) { result = error; });
        QTRY_VERIFY(result);
        QVERIFY2(!*result, qPrintable(result->value_or(BackendError()).description()));
        QCOMPARE(m_storage->count(), 0);
        // The refused refresh is the only request: the session is already gone at the service, so
        // the client clears its own copy and reports success without asking for a sign-out.
        QCOMPARE(targets(), QStringList{"POST /auth/v1/token"});
    }

    void aDroppedConnectionKeepsTheStoredSession_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("verify") << QStringLiteral("/auth/v1/verify");
        QTest::newRow("refresh") << QStringLiteral("/auth/v1/token");
    }
    // A dropped connection says nothing about whether the session is still good, so the client has
    // to report an error and keep what it has stored. The first row drops the check of a sign-in
    // code, the second the refresh of an expired token.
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
            // Status 0 marks an error for which no HTTP answer arrived, unlike a refusal by the
            // service.
            QCOMPARE(error->status, 0);
        }
        QCOMPARE(m_storage->count(), 1);
        // Back at real time the kept access token is valid again, so the session can be read
        // without another refresh. This shows that the stored entry is usable and not merely
        // present.
        m_now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(currentUser(*m_client).first);
    }

    void refusesRedirectsAndOversizedAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("message");
        // The body of two bytes is far below the cap, so the status alone has to cause the error.
        QTest::newRow("redirect") << 302 << 2 << "The server answered with a redirect, which is not followed.";
        // Status 200 and one byte over the cap: here only the size can cause the error.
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
        // The longer limit gives the body of the second row, coverAnswerCap + 1 bytes, time to
        // arrive.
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
        // P0001 is PostgreSQL's code for an exception raised in a procedure; the procedure's own
        // text travels in the message.
        QTest::newRow("procedure refusal")
            << "/rest/v1/rpc/x"
            << QByteArray(R"({"code":"P0001","message":"BORROWER_NOT_FOUND","details":null,"hint":null})") << "P0001"
            << "BORROWER_NOT_FOUND";
        // In this shape "code" is a number, so the code has to come from error_code and the
        // message from msg. The HTTP status is 400 in this row too, whatever number the body
        // gives.
        QTest::newRow("auth, old shape")
            << "/auth/v1/otp"
            << QByteArray(R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"Wait 60 seconds"})")
            << "over_email_send_rate_limit"
            << "Wait 60 seconds";
        // Here "code" is itself the text code and the message is under "message", as in the
        // procedure's answer.
        QTest::newRow("auth, new shape") << "/auth/v1/otp"
                                         << QByteArray(R"({"code":"email_address_invalid","message":"Bad address"})")
                                         << "email_address_invalid"
                                         << "Bad address";
        // With nothing to parse, the code stays empty and the message is built from the HTTP
        // status.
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
        // Sign-in calls report a bare optional error while table and procedure calls report a
        // whole reply. Both branches bring it into one variable, so the checks below serve each
        // row.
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

    void readsEveryPageOfAFriendsLibraryByItsKey()
    {
        signInAnn();
        const BackendGateway::Session bo = m_gateway->issueSession(QStringLiteral("bo@x.org"));
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into friend_invitations (sender_id, recipient_id, sender_name, "
                                         "sender_email, recipient_name, recipient_email, status) values ($1, $2, "
                                         "'bo', 'bo@x.org', 'ann', 'ann@x.org', 'accepted')"),
                          {bo.userID.toUtf8(), m_ann.userID.toUtf8()})
                    .ok());
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) select "
                                         "gen_random_uuid(), $1, 'Book ' || n, 1, now() from generate_series(1, 25) n"),
                          {bo.userID.toUtf8()})
                    .ok());
        std::optional<QJsonArray> rows;
        // A procedure call is a POST, so the position and the page size travel as arguments in its
        // JSON body, under the two names given to pageParameters. The order column names the field
        // of each row that supplies the next position.
        m_client->fetchAll(
            RestRequest::rpc(QStringLiteral("get_mutual_friend_library"), {{"p_friend_email", "bo@x.org"}})
                .order(QStringLiteral("book_id"))
                .pageParameters(QStringLiteral("p_after_book_id"), QStringLiteral("p_limit")),
            [&](const QJsonArray &all, const std::optional<BackendError> &error) {
                QVERIFY2(!error, qPrintable(error ? error->description() : QString()));
                rows = all;
            },
            10);
        QTRY_VERIFY(rows);
        QCOMPARE(rows->size(), 25);
        QCOMPARE(m_gateway->requests().size(), 3);
        const QJsonObject first = QJsonDocument::fromJson(m_gateway->requests().first().body).object();
        // The first page sends no p_after_book_id at all, not a null or an empty one.
        QCOMPARE(first, (QJsonObject{{"p_friend_email", "bo@x.org"}, {"p_limit", 10}}));
        const QJsonObject last = QJsonDocument::fromJson(m_gateway->requests().last().body).object();
        // Rows 0 to 9 come from the first page and 10 to 19 from the second, so the third request
        // has to continue after the row at index 19.
        QCOMPARE(last.value("p_after_book_id").toString(), rows->at(19).toObject().value("book_id").toString());
    }

    // A page that does not move past the one before, or that holds more rows than asked for, would have
    // the read ask again for ever: it ends the read with an error and no rows.
    void aPageOutOfOrderEndsTheRead_data()
    {
        QTest::addColumn<QList<QByteArray>>("pages");
        const QByteArray first = R"([{"id":"aaaaaaaa-0000-0000-0000-000000000001"},)"
                                 R"({"id":"aaaaaaaa-0000-0000-0000-000000000002"}])";
        // After the first page the read stands at the key ending in 2. The second page starts
        // again at 1 and ends at 2, so it brings the read no further.
        QTest::newRow("a page repeating its last key") << QList<QByteArray>{first, first};
        // Both keys come before the one ending in 2, whether or not upper and lower case are told
        // apart.
        QTest::newRow("a page going back")
            << QList<QByteArray>{first, R"([{"id":"aaaaaaaa-0000-0000-0000-000000000000"},)"
                                        R"({"id":"AAAAAAAA-0000-0000-0000-000000000001"}])"};
        // The keys rise as they should, so only the count is wrong: three rows for a page size of
        // two.
        QTest::newRow("more rows than asked for")
            << QList<QByteArray>{R"([{"id":"aaaaaaaa-0000-0000-0000-000000000001"},)"
                                 R"({"id":"aaaaaaaa-0000-0000-0000-000000000002"},)"
                                 R"({"id":"aaaaaaaa-0000-0000-0000-000000000003"}])"};
    }
    void aPageOutOfOrderEndsTheRead()
    {
        QFETCH(QList<QByteArray>, pages);
        signInAnn();
        // Status 200 makes each planted page an ordinary successful answer, so the client has to
        // find the fault in the rows themselves.
        for (const QByteArray &page : pages)
            m_gateway->failNext("GET", QStringLiteral("/rest/v1/books"), 200, page);
        std::optional<std::pair<QJsonArray, std::optional<BackendError>>> result;
        m_client->fetchAll(
            RestRequest::from(QStringLiteral("books")).select().order(QStringLiteral("id")),
            [&](const QJsonArray &rows, const std::optional<BackendError> &error) {
                result = {rows, error};
            },
            2);
        QTRY_VERIFY(result);
        QVERIFY(result->second);
        QCOMPARE(result->second->description(), BackendError::pagesOutOfOrder().description());
        // The rows of the good first page are not handed over either; a caller gets the whole list
        // or none of it.
        QVERIFY(result->first.isEmpty());
        // The read stops at the page that breaks the order: two requests in the first two rows,
        // one in the last.
        QCOMPARE(m_gateway->requests().size(), pages.size());
    }

    // However slowly the bytes come, a request ends by its deadline.
    void aTricklingAnswerEndsByTheDeadline_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("sign-in code") << "auth";
        QTest::newRow("table read") << "rest";
        QTest::newRow("cover download") << "download";
        QTest::newRow("cover upload") << "upload";
    }
    void aTricklingAnswerEndsByTheDeadline()
    {
        QFETCH(QString, call);
        TricklingServer server;
        QVERIFY(server.isListening());
        // The address is the trickling server's; the gateway only lends its key here.
        BackendClientConfiguration configuration{server.url(), m_gateway->apiKey(), true, [this] { return m_now; }};
        // Sign-in and table calls fall under the first limit, cover transfers under the second.
        // Both are far shorter than the full answer would take.
        configuration.jsonDeadlineMilliseconds = 1000;
        configuration.coverDeadlineMilliseconds = 1500;
        NetworkBackendClient client(configuration, m_storage);
        // The session has to be in place before the call: a table read without one ends with
        // session_missing and never reaches the server.
        storeSession(*m_storage, m_ann);
        std::optional<BackendError> error;
        bool done = false;
        // A separate flag is needed because an empty error means success and could not be told
        // from a callback that has not run.
        const auto finish = [&](const std::optional<BackendError> &e) {
            error = e;
            done = true;
        };
        const auto finishReply = [&](const BackendClient::Reply &reply) { finish(reply.error); };
        if (call == QLatin1String("auth"))
            client.sendCode(QStringLiteral("ann@x.org"), finish);
        else if (call == QLatin1String("rest"))
            client.send(RestRequest::from(QStringLiteral("books")).select(), finishReply);
        else if (call == QLatin1String("download"))
            client.download(QStringLiteral("book-covers"), m_ann.userID + QStringLiteral("/x.image"), finishReply);
        else
            client.upload(QStringLiteral("book-covers"), m_ann.userID + QStringLiteral("/x.image"), "bytes",
                          QStringLiteral("image/png"), finish);
        // The whole answer would take 16 s to trickle in.
        QTRY_VERIFY_WITH_TIMEOUT(done, 8000);
        QVERIFY(error);
        // Checking the text tells a missed deadline from other failures, such as a body that is
        // not valid JSON.
        QCOMPARE(error->description(), BackendError::tooSlow().description());
    }

    void signedOutCallsMakeNoRequest()
    {
        // No session was stored for this test, so the client has to answer by itself.
        const BackendClient::Reply reply = send(RestRequest::from(QStringLiteral("books")).select());
        QVERIFY(reply.error);
        QCOMPARE(reply.error->code, QStringLiteral("session_missing"));
        QVERIFY(m_gateway->requests().isEmpty());
    }

private:
    // The clock function reads m_now at each call, so changing the field moves the time of clients
    // that already exist. It holds a pointer to this object, which must outlive the client.
    std::unique_ptr<NetworkBackendClient> makeClient(std::shared_ptr<AuthStorage> storage)
    {
        BackendClientConfiguration configuration{m_gateway->url(), m_gateway->apiKey(), true, [this] { return m_now; }};
        return std::make_unique<NetworkBackendClient>(configuration, std::move(storage));
    }

    // Writes the session in the JSON form the client reads from its storage. The key is taken from
    // m_client, so that client must exist first, even when the target is another storage.
    void storeSession(MemoryAuthStorage &storage, const BackendGateway::Session &session)
    {
        const QJsonObject stored{{"access_token", session.accessToken},
                                 {"refresh_token", session.refreshToken},
                                 {"expires_at", double(session.expiresAt)},
                                 {"user", QJsonObject{{"id", session.userID}, {"email", session.email}}}};
        storage.store(m_client->storageKey(), QJsonDocument(stored).toJson(), {});
    }

    void signInAnn() { storeSession(*m_storage, m_ann); }

    // Makes the call synchronous by running the event loop until the callback has come. If the
    // wait runs out it returns a transport error, so a test fails with a readable message and
    // never reads an empty optional.
    BackendClient::Reply send(const RestRequest &request)
    {
        std::optional<BackendClient::Reply> reply;
        m_client->send(request, [&](const BackendClient::Reply &r) { reply = r; });
        if (!QTest::qWaitFor([&] { return reply.has_value(); }))
            return {BackendError::transport(QStringLiteral("no answer")), 0, {}};
        return *reply;
    }

    // Waits in the same way as send(), but for a client passed in, so a test can ask a second
    // client about its own storage.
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

    // Lists the recorded requests in order as method and path. The query is cut off, so "GET
    // /rest/v1/books?select=*" becomes "GET /rest/v1/books".
    QStringList targets() const
    {
        QStringList list;
        for (const auto &request : m_gateway->requests())
            list.append(QString::fromLatin1(request.method) + QLatin1Char(' ') +
                        request.target.section(QLatin1Char('?'), 0, 0));
        return list;
    }

    // Members are destroyed in reverse order, so the database server outlasts the gateway and the
    // client below it.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    // Issued anew by the gateway for each test; the client knows it only after it has been stored.
    BackendGateway::Session m_ann;
    // Seconds since the epoch, as seen by the clients but not by the gateway.
    qint64 m_now = 0;
    // Shared with the client, so a test can put a session in and count what the client left there.
    std::shared_ptr<MemoryAuthStorage> m_storage;
    std::unique_ptr<NetworkBackendClient> m_client;
};

QTEST_GUILESS_MAIN(TestNetworkBackendClient)
#include "tst_networkbackendclient.moc"
