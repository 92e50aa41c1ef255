/*
 * Sends real HTTP requests to a loopback gateway in front of a PostgreSQL database and checks
 * statuses, error codes and bodies in the forms of PostgREST and of Supabase Auth and Storage. One
 * database server lasts for the whole run, while each test row gets a new database and gateway, a
 * session for Ann, one for Bo and a single book of Ann's. That is why a count of 1 in books means
 * that nothing changed. Requests pass through helpers that add the key and token, or through a raw
 * socket where a client would alter them. Many cases then query the tables directly, so that a
 * refusal is also shown to have had no effect. Clock, row cap and faults are set on the gateway
 * and go away with it.
 */
#include "support/backend/backendgateway.h"
#include "support/backend/blockinghttp.h"
#include "support/backend/testpostgres.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QtTest>

using namespace tomekeeper;

// Requests go through a real database and gateway; under a sanitizer on a busy machine they can take seconds.
constexpr int requestWait = 30000;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The loopback gateway against the migrated schema: the served subset of REST, Auth and Storage, and
// every kind of bad input refused before anything runs.
class TestBackendGateway : public QObject {
    Q_OBJECT

private slots:
    // The server is started once because that is the slow part; init() then makes a fresh database
    // on it for each test.
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    // Runs before each test function and, for the data-driven ones, before each row, so no row
    // sees what another one wrote.
    void init()
    {
        QString error;
        // On failure the result is null and the reason is in error, which the check prints.
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        QVERIFY2(m_gateway, qPrintable(error));
        m_ann = m_gateway->issueSession(QStringLiteral("ann@x.org"));
        m_bo = m_gateway->issueSession(QStringLiteral("bo@x.org"));
        // The fixed id lets later cases merge into this book, clash with it or delete it by name.
        // Tags and author are left out, so they hold whatever the columns give by themselves.
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) values "
                                         "('aaaaaaaa-0000-0000-0000-000000000001', $1, 'Dune', 1, now())"),
                          {m_ann.userID.toUtf8()})
                    .ok());
    }
    // Ends the gateway before the next init() builds another, and with it the clocks, faults and
    // limits a test has set.
    void cleanup() { m_gateway.reset(); }

    // REST reads -------------------------------------------------------------------------------------

    void readsPageByKeyUnderTheRowCap()
    {
        // With the book from init() this makes 2,499 + 1 = 2,500 rows, enough for two full pages
        // of 1,000 and one of 500.
        m_gateway->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) select "
                                      "gen_random_uuid(), $1, 'Book ' || n, 1, now() from generate_series(1, 2499) n"),
                       {m_ann.userID.toUtf8()});
        QString last;
        int pages = 0, total = 0;
        // Pages by key and not by offset: each request asks for ids greater than the last one
        // seen. A page with fewer than 1,000 rows ends the loop, here the third with 500. If the
        // total were an exact multiple of 1,000, one more, empty page would end it.
        for (;;) {
            QString target =
                QStringLiteral("/rest/v1/books?select=*&user_id=eq.%1&order=id.asc&limit=1000").arg(m_ann.userID);
            if (!last.isEmpty())
                target += QStringLiteral("&id=gt.") + last;
            const auto answer = get(m_ann, target);
            QCOMPARE(answer.status, 200);
            const QJsonArray rows = QJsonDocument::fromJson(answer.body).array();
            ++pages;
            total += int(rows.size());
            if (!rows.isEmpty())
                QCOMPARE(answer.header("Content-Range"), QByteArray("0-") + QByteArray::number(rows.size() - 1) + "/*");
            if (rows.size() < 1000)
                break;
            // Usable as the next starting point because the rows are sorted by this same unique
            // column.
            last = rows.last().toObject().value("id").toString();
        }
        QCOMPARE(pages, 3);
        QCOMPARE(total, 2500);
        // A larger limit is still capped, as the hosted service caps it silently.
        QCOMPARE(QJsonDocument::fromJson(get(m_ann, QStringLiteral("/rest/v1/books?limit=5000")).body).array().size(),
                 1000);
        // The cap applies although the request names no limit. Starting at offset 5, ten rows are
        // numbers 5 to 14, which the header must show.
        m_gateway->setMaxRows(10);
        const auto capped = get(m_ann, QStringLiteral("/rest/v1/books?select=id&offset=5"));
        QCOMPARE(QJsonDocument::fromJson(capped.body).array().size(), 10);
        QCOMPARE(capped.header("Content-Range"), QByteArray("5-14/*"));
        QCOMPARE(get(m_bo, QStringLiteral("/rest/v1/books")).body, QByteArray("[]"));
        QCOMPARE(get(m_bo, QStringLiteral("/rest/v1/books")).header("Content-Range"), QByteArray("*/*"));
    }

    void readsKeepPostgresJsonForms()
    {
        const QJsonObject book =
            QJsonDocument::fromJson(
                get(m_ann, QStringLiteral("/rest/v1/books?select=id,tags,date_added,quantity")).body)
                .array()
                .first()
                .toObject();
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the order of the selected columns.
        QCOMPARE(book.keys(), QStringList({"date_added", "id", "quantity", "tags"}));
        QVERIFY(book.value("tags").isArray());
        QVERIFY(book.value("quantity").isDouble());
        // Clients parse this text, so its exact form matters: a T between date and time, a
        // fraction of a second, and the offset written as +00:00 and not as Z.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d+\\+00:00$"))
                     .match(book.value("date_added").toString())
                     .hasMatch(),
                 qPrintable(book.value("date_added").toString()));
    }

    void singleRowAnswers()
    {
        // This Accept type asks for one bare object in place of an array, so the body parses
        // directly as an object.
        const auto profile = get(m_ann, QStringLiteral("/rest/v1/profiles?select=*&user_id=eq.%1").arg(m_ann.userID),
                                 {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(profile.status, 200);
        QCOMPARE(QJsonDocument::fromJson(profile.body).object().value("email").toString(), QStringLiteral("ann@x.org"));
        // The same request with no matching row cannot be answered as one object. It must fail
        // with 406 instead of returning an empty object or null.
        const auto none =
            get(m_bo, QStringLiteral("/rest/v1/books?select=*"), {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(none.status, 406);
        QCOMPARE(json(none).value("code").toString(), QStringLiteral("PGRST116"));
        QCOMPARE(json(none).value("details").toString(), QStringLiteral("The result contains 0 rows"));
    }

    void sqlThroughTheQueryIsRefused_data()
    {
        // Each query is percent-encoded where it holds punctuation, so the refusal comes from the
        // gateway's own parsing and not from a URL cut short. PGRST100 marks text that does not
        // parse, 42703 a well-formed name that is no column, and 22P02 a value that the column's
        // type rejects.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("code");
        QTest::newRow("order with a statement") << "order=" + encoded("title;drop table books") << "PGRST100";
        QTest::newRow("select with a subquery") << "select=" + encoded("*,(select 1)") << "PGRST100";
        QTest::newRow("select with a cast") << "select=" + encoded("title::text") << "PGRST100";
        // This one parses as a normal filter, since everything after eq. is the value. It fails
        // only when the text is converted to a uuid, which shows that it travels as data and not
        // as SQL.
        QTest::newRow("quoted value in a uuid filter") << "id=" + encoded("eq.' or 1=1 --") << "22P02";
        QTest::newRow("quoted column name") << encoded("\"title\"") + "=eq.x"
                                            << "PGRST100";
        QTest::newRow("column with a statement") << encoded("title;drop table books") + "=eq.x"
                                                 << "PGRST100";
        QTest::newRow("unknown column in a filter") << QStringLiteral("nosuch=eq.1") << "42703";
        QTest::newRow("unknown column in select") << QStringLiteral("select=title,nosuch") << "42703";
        QTest::newRow("unknown column in order") << QStringLiteral("order=nosuch.asc") << "42703";
        QTest::newRow("operator outside the subset") << QStringLiteral("title=like.D*") << "PGRST100";
        QTest::newRow("or group") << "or=" + encoded("(title.eq.a,title.eq.b)") << "PGRST100";
        QTest::newRow("negative limit") << QStringLiteral("limit=-1") << "PGRST100";
        QTest::newRow("limit with a statement") << "limit=" + encoded("1;select 1") << "PGRST100";
        QTest::newRow("order direction with a statement") << "order=" + encoded("title.asc;select 1") << "PGRST100";
        QTest::newRow("embedding") << "select=" + encoded("*,loans(*)") << "PGRST100";
        // A repeated parameter is refused rather than settled by taking the first or the last.
        QTest::newRow("limit twice") << QStringLiteral("limit=1&limit=2") << "PGRST100";
    }
    void sqlThroughTheQueryIsRefused()
    {
        QFETCH(QString, query);
        QFETCH(QString, code);
        // DELETE is the sharper half of the check: if a bad filter were ignored there, it would
        // remove rows instead of merely showing too many.
        for (const QByteArray &method : {QByteArrayLiteral("GET"), QByteArrayLiteral("DELETE")}) {
            const auto answer = send(m_ann, method, QStringLiteral("/rest/v1/books?") + query);
            QCOMPARE(answer.status, 400);
            QCOMPARE(json(answer).value("code").toString(), code);
        }
        // The table must still exist and still hold the one book from init().
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from books")).text(), QStringLiteral("1"));
    }

    void sqlThroughWriteParametersIsRefused_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("code");
        // The names given in these two parameters have to end up as identifiers in an insert,
        // where they cannot be passed as bound values. They therefore need the same strict parsing
        // as filters.
        QTest::newRow("on_conflict with a statement")
            << "on_conflict=" + encoded("id) do nothing; drop table books; --") << "PGRST100";
        QTest::newRow("columns with a statement")
            << "columns=" + encoded("id,title);drop table books;--") << "PGRST100";
        QTest::newRow("unknown conflict column") << QStringLiteral("on_conflict=id,nosuch") << "42703";
        QTest::newRow("unknown listed column") << QStringLiteral("columns=id,nosuch") << "42703";
        QTest::newRow("limit on a write") << QStringLiteral("limit=1") << "PGRST100";
    }
    void sqlThroughWriteParametersIsRefused()
    {
        QFETCH(QString, query);
        QFETCH(QString, code);
        // The body is a valid new book, so the query parameter is the only reason left for the
        // 400. Had the write gone through, the count below would be 2.
        const auto answer = send(m_ann, "POST", QStringLiteral("/rest/v1/books?") + query,
                                 R"({"id":"aaaaaaaa-0000-0000-0000-000000000005","title":"X","quantity":1,)"
                                 R"("date_added":"2024-03-01T10:00:00.000Z"})",
                                 {{"Prefer", "resolution=merge-duplicates"}});
        QCOMPARE(answer.status, 400);
        QCOMPARE(json(answer).value("code").toString(), code);
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from books")).text(), QStringLiteral("1"));
    }

    void unknownTablesAndPaths()
    {
        // A relation that really exists in PostgreSQL but is not among the served tables. It gets
        // the 404 of an unknown name, while the next line's text is no valid name at all and gets
        // 400.
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/pg_user")).status, 404);
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/") + encoded("books;select 1")).status, 400);
        QCOMPARE(send(m_ann, "PUT", QStringLiteral("/rest/v1/books"), "{}").status, 400);
        // Asking for another schema through this header is refused, so the private one cannot be
        // reached by naming it.
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books"), {{"Accept-Profile", "quillory_private"}}).status, 406);
    }

    // REST writes ------------------------------------------------------------------------------------

    void upsertWithColumnsClearsLeftOutKeys()
    {
        // The columns parameter, not the keys of each object, decides what is written. It includes
        // author, and that is what lets a later object without an author clear the stored one.
        const QString target = QStringLiteral(
            "/rest/v1/books?on_conflict=id,user_id&columns=id,user_id,title,author,quantity,tags,date_added");
        const Headers upsert{{"Prefer", "resolution=merge-duplicates,return=minimal"}};
        // The first id is the one from init() in capitals, which as a uuid is the same value, so
        // this object merges. The second has a new id and is inserted.
        const QByteArray first =
            QStringLiteral(R"([{"id":"AAAAAAAA-0000-0000-0000-000000000001","user_id":"%1",)"
                           R"("title":"Dune","author":"Herbert","quantity":2,"tags":["sf"],)"
                           R"("date_added":"2024-03-01T10:00:00.000Z"},)"
                           R"({"id":"aaaaaaaa-0000-0000-0000-000000000002","user_id":"%1",)"
                           R"("title":"Emma","quantity":1,"tags":[],"date_added":"2024-03-01T10:00:00.000Z"}])")
                .arg(m_ann.userID)
                .toUtf8();
        const auto written = send(m_ann, "POST", target, first, upsert);
        // With return=minimal the answer has a status but no body.
        QCOMPARE(written.status, 201);
        QVERIFY(written.body.isEmpty());
        // Column 1 is the sum: the merged Dune now has 2 and Emma 1, so 3. If the capital id had
        // been taken as a new book, the old quantity 1 would be added and the sum would be 4.
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*), sum(quantity) from books")).text(0, 1),
                 QStringLiteral("3"));
        // The same book again without its author key. Because the column is listed in the target,
        // the missing key means null and not "leave as it is".
        const QByteArray cleared =
            QStringLiteral(R"([{"id":"aaaaaaaa-0000-0000-0000-000000000001","user_id":"%1",)"
                           R"("title":"Dune","quantity":2,"tags":["sf"],"date_added":"2024-03-01T10:00:00.000Z"}])")
                .arg(m_ann.userID)
                .toUtf8();
        QCOMPARE(send(m_ann, "POST", target, cleared, upsert).status, 201);
        const PgResult row = m_gateway->sql(QStringLiteral(
            "select author is null, tags::text from books where id = 'aaaaaaaa-0000-0000-0000-000000000001'"));
        // PostgreSQL's text form of a boolean is t or f.
        QCOMPARE(row.text(0, 0), QStringLiteral("t"));
        QCOMPARE(row.text(0, 1), QStringLiteral("{sf}"));
        // Another account's id clash neither merges into nor reveals Ann's row.
        const QByteArray clash =
            QStringLiteral(R"([{"id":"aaaaaaaa-0000-0000-0000-000000000001","user_id":"%1",)"
                           R"("title":"Mine","quantity":1,"tags":[],"date_added":"2024-03-01T10:00:00.000Z"}])")
                .arg(m_bo.userID)
                .toUtf8();
        QCOMPARE(send(m_bo, "POST", target, clash, upsert).status, 201);
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from books where title = 'Dune'")).text(),
                 QStringLiteral("1"));
        // Writing into another account is row security's refusal.
        const auto refused = send(m_bo, "POST", target, first, upsert);
        QCOMPARE(refused.status, 403);
        QCOMPARE(json(refused).value("code").toString(), QStringLiteral("42501"));
    }

    void badBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The code tells which layer refused: the PGRST ones come from the REST rules before the
        // insert, the five-character ones from PostgreSQL itself.
        QTest::newRow("unknown key") << QByteArray(
                                            R"([{"id":"aaaaaaaa-0000-0000-0000-000000000009","title":"X","quantity":1,)"
                                            R"("date_added":"2024-03-01T10:00:00.000Z","colour":"red"}])")
                                     << false << 400 << "PGRST204";
        // The strict flag turns on a rule of the gateway under which an explicit null is refused,
        // so a client has to leave the key out instead.
        QTest::newRow("null under strict bodies")
            << QByteArray(R"([{"id":"aaaaaaaa-0000-0000-0000-000000000009","title":"X","quantity":1,)"
                          R"("date_added":"2024-03-01T10:00:00.000Z","author":null}])")
            << true << 400 << "PGRST102";
        QTest::newRow("non-uuid id")
            << QByteArray(R"([{"id":"42","title":"X","quantity":1,"date_added":"2024-03-01T10:00:00.000Z"}])") << false
            << 400 << "22P02";
        // Well-formed JSON and valid types; the length alone breaks a check constraint, so the
        // refusal comes from the database.
        QTest::newRow("2,001-character title")
            << (QByteArray(
                    R"([{"id":"aaaaaaaa-0000-0000-0000-000000000009","quantity":1,"date_added":"2024-03-01T10:00:00.000Z","title":")") +
                QByteArray(2001, 'a') + "\"}]")
            << false << 400 << "23514";
        QTest::newRow("not json") << QByteArray("[{") << false << 400 << "PGRST102";
        QTest::newRow("not an object") << QByteArray("[1]") << false << 400 << "PGRST102";
    }
    void badBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, strict);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Set for each row, and on a gateway made for that row, so the flag cannot carry over to
        // the next one.
        m_gateway->setStrictBodies(strict);
        // No columns parameter is given, so the keys of the body itself name the columns. That is
        // how the unknown key colour comes to be looked up and refused.
        const auto answer = send(m_ann, "POST", QStringLiteral("/rest/v1/books?on_conflict=id,user_id"), body,
                                 {{"Prefer", "resolution=merge-duplicates"}});
        QCOMPARE(answer.status, status);
        QCOMPARE(json(answer).value("code").toString(), code);
        // Each bad body must be refused as a whole, leaving just the book from init().
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from books")).text(), QStringLiteral("1"));
    }

    void keysMustMatchWithoutColumns()
    {
        // The second object has no quantity. Without a columns parameter, all objects in one
        // request must have the same keys, so the pair is refused.
        QByteArray body =
            QStringLiteral(R"([{"id":"aaaaaaaa-0000-0000-0000-000000000003","title":"A","quantity":1,)"
                           R"("date_added":"2024-03-01T10:00:00.000Z"},{"id":"aaaaaaaa-0000-0000-0000-000000000004",)"
                           R"("title":"B","date_added":"2024-03-01T10:00:00.000Z"}])")
                .toUtf8();
        QCOMPARE(send(m_ann, "POST", QStringLiteral("/rest/v1/books"), body).status, 400);
        // With missing=default a left-out key takes the column's default (here user_id = the caller).
        const auto inserted =
            send(m_ann, "POST", QStringLiteral("/rest/v1/books?columns=id,title,quantity,date_added,user_id"),
                 body.replace("\"title\":\"B\"", "\"title\":\"B\",\"quantity\":3"),
                 {{"Prefer", "missing=default,return=representation"}});
        QCOMPARE(inserted.status, 201);
        QCOMPARE(QJsonDocument::fromJson(inserted.body).array().size(), 2);
        // The book from init() plus the two inserted ones, all three under Ann's id.
        QCOMPARE(
            m_gateway->sql(QStringLiteral("select count(*) from books where user_id = $1"), {m_ann.userID.toUtf8()})
                .text(),
            QStringLiteral("3"));
    }

    void oversizeBodiesAreRefused()
    {
        // Refused on the header alone, before any byte of the body is read.
        const QByteArray answer = raw("POST /rest/v1/books HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                      QByteArray::number(BackendGateway::maxBodyBytes + 1) +
                                      "\r\napikey: " + m_gateway->apiKey().toUtf8() + "\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 413 "), answer.constData());
    }

    void chunkedBodiesNeedALength()
    {
        // A chunked body does not state its size in advance, so the size limit could not be
        // applied from the header; the gateway asks for a length with 411 instead.
        const QByteArray answer =
            raw("POST /rest/v1/books HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\napikey: " +
                m_gateway->apiKey().toUtf8() + "\r\n\r\n0\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 411 "), answer.constData());
        // The connection has to end here, since the unread body bytes would otherwise be taken for
        // the start of another request.
        QVERIFY(answer.contains("Connection: close"));
    }

    void patchAndDelete()
    {
        // Without return=representation a write does not send the row back; the Accept type turns
        // the one changed row into a bare object.
        const auto renamed =
            send(m_ann, "PATCH", QStringLiteral("/rest/v1/profiles?user_id=eq.%1&select=*").arg(m_ann.userID),
                 R"({"display_name":"Ann","default_loan_weeks":13})",
                 {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(renamed.status, 200);
        QCOMPARE(json(renamed).value("display_name").toString(), QStringLiteral("Ann"));
        QCOMPARE(json(renamed).value("default_loan_weeks").toInt(), 13);
        // A single-row PATCH that finds nothing changes nothing.
        const auto missing = send(m_ann, "PATCH", QStringLiteral("/rest/v1/profiles?user_id=eq.%1").arg(m_bo.userID),
                                  R"({"display_name":"Z"})", {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(missing.status, 406);
        // The row is Ann's own, but the email column is not hers to change, so permission depends
        // on the column as well as on the row.
        QCOMPARE(send(m_ann, "PATCH", QStringLiteral("/rest/v1/profiles?user_id=eq.%1").arg(m_ann.userID),
                      R"({"email":"z@x.org"})")
                     .status,
                 403);
        // Bo names Ann's book together with his own user id. Nothing matches, and a delete that
        // matches nothing succeeds with an empty list.
        const auto deleted = send(
            m_bo, "DELETE",
            QStringLiteral("/rest/v1/books?id=eq.AAAAAAAA-0000-0000-0000-000000000001&user_id=eq.%1").arg(m_bo.userID),
            {}, {{"Prefer", "return=representation"}});
        QCOMPARE(deleted.status, 200);
        QCOMPARE(deleted.body, QByteArray("[]"));
        // The id is in capitals and still finds the book, as uuids compare by value. With no
        // Prefer header the answer is an empty 204.
        const auto own =
            send(m_ann, "DELETE", QStringLiteral("/rest/v1/books?id=eq.AAAAAAAA-0000-0000-0000-000000000001"));
        QCOMPARE(own.status, 204);
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from books")).text(), QStringLiteral("0"));
    }

    // Procedures -------------------------------------------------------------------------------------

    void procedureParametersMustMatch_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // Here 400 is the sign that the parameters were accepted: the procedure ran and raised its
        // own error, because Ann does not count as a lender for Bo yet.
        QTest::newRow("exact") << QByteArray(R"({"p_lender_email":"ann@x.org","p_book_title":"Dune"})") << 400;
        QTest::newRow("missing key") << QByteArray(R"({"p_lender_email":"ann@x.org"})") << 404;
        QTest::newRow("extra key")
            << QByteArray(R"({"p_lender_email":"ann@x.org","p_book_title":"Dune","p_requester_id":"x"})") << 404;
        // A key named caller is treated like any other unknown parameter, so a client cannot pass
        // an identity this way.
        QTest::newRow("caller as parameter")
            << QByteArray(R"({"p_lender_email":"ann@x.org","p_book_title":"Dune","caller":"x"})") << 404;
    }
    void procedureParametersMustMatch()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const auto answer = send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/create_borrow_request"), body);
        QCOMPARE(answer.status, status);
        // A mismatch is reported as a procedure that does not exist with those parameters; an
        // error raised inside a procedure has P0001.
        QCOMPARE(json(answer).value("code").toString(),
                 status == 404 ? QStringLiteral("PGRST202") : QStringLiteral("P0001"));
        if (status == 400)
            QCOMPARE(json(answer).value("message").toString(), QStringLiteral("LENDER_NOT_FOUND"));
    }

    void proceduresOverTheWire()
    {
        // A third account, used here and again below for someone who is friends with nobody.
        QCOMPARE(send(m_gateway->issueSession(QStringLiteral("cy@x.org")), "POST",
                      QStringLiteral("/rest/v1/rpc/nosuch"), "{}")
                     .status,
                 404);
        // Ann lists Bo; Bo accepts; then Bo reads Ann's library in pages through the procedure.
        m_gateway->sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) values "
                                      "(gen_random_uuid(), $1, 'Bo', 'bo@x.org', now())"),
                       {m_ann.userID.toUtf8()});
        m_gateway->sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) select "
                                      "gen_random_uuid(), $1, 'Book ' || n, 1, now() from generate_series(1, 14) n"),
                       {m_ann.userID.toUtf8()});
        // There is no filter, so this relies on the borrower above having caused the only
        // invitation in the fresh database.
        const QString invitation = m_gateway->sql(QStringLiteral("select id from friend_invitations")).text();
        const auto accepted =
            send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/respond_friend_invitation"),
                 QStringLiteral(R"({"p_invitation_id":"%1","p_accept":true})").arg(invitation.toUpper()).toUtf8(),
                 {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(accepted.status, 200);
        QCOMPARE(json(accepted).value("status").toString(), QStringLiteral("accepted"));
        const auto friends = send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"), "{}");
        // The friendship is seen from Bo's side, although it was Ann who listed him.
        QCOMPARE(QJsonDocument::fromJson(friends.body).array().size(), 1);
        m_gateway->setMaxRows(10);
        QString last;
        int total = 0;
        // Ann has 1 + 14 = 15 books, so the pages hold 10 and 5 and the short second page ends the
        // loop. The bound of three keeps a paging error from looping for ever; the total would
        // then be wrong.
        for (int page = 0; page < 3; ++page) {
            QString target = QStringLiteral("/rest/v1/rpc/get_mutual_friend_library?order=book_id.asc&limit=10");
            if (!last.isEmpty())
                target += QStringLiteral("&book_id=gt.") + last;
            // The address has spaces around it and mixed capitals and must still find Ann. The
            // parameters go in the body, while order, limit and filter in the URL act on the rows
            // that the procedure returns.
            const auto answer = send(m_bo, "POST", target, R"({"p_friend_email":" Ann@X.org "})");
            QCOMPARE(answer.status, 200);
            const QJsonArray rows = QJsonDocument::fromJson(answer.body).array();
            total += int(rows.size());
            if (rows.size() < 10)
                break;
            last = rows.last().toObject().value("book_id").toString();
        }
        QCOMPARE(total, 15);
        // Filters on a procedure's result are checked against the columns it returns, so an
        // unknown one is refused here as it is for a table.
        QCOMPARE(send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/get_mutual_friend_library?nosuch=eq.1"),
                      R"({"p_friend_email":"ann@x.org"})")
                     .status,
                 400);
        // Cy has a valid token, so the refusal comes from the procedure's own friendship check and
        // has its message.
        const auto stranger =
            send(m_gateway->issueSession(QStringLiteral("cy@x.org")), "POST",
                 QStringLiteral("/rest/v1/rpc/get_mutual_friend_library"), R"({"p_friend_email":"ann@x.org"})");
        QCOMPARE(stranger.status, 403);
        QCOMPARE(json(stranger).value("message").toString(), QStringLiteral("NOT_A_MUTUAL_FRIEND"));
        const auto gone = send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/disconnect_cloud_friend"),
                               R"({"p_friend_email":"ann@x.org"})");
        // The procedure returns nothing, hence 204 without a body. The list below must be empty at
        // once.
        QCOMPARE(gone.status, 204);
        QCOMPARE(send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"), "{}").body,
                 QByteArray("[]"));
    }

    void proceduresAsAnonAreRefused()
    {
        // Bypasses send(), which would add a user's token. Here the public key is used as the
        // bearer too, so the request counts as having no signed-in user. The missing permission is
        // then reported as 401, where a signed-in user gets 403 for the same code.
        const auto answer = m_http.send(
            "POST", m_gateway->url().resolved(QUrl(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"))),
            {{"apikey", m_gateway->apiKey().toUtf8()},
             {"Authorization", "Bearer " + m_gateway->apiKey().toUtf8()},
             {"Content-Type", "application/json"}},
            "{}");
        QCOMPARE(answer.status, 401);
        QCOMPARE(json(answer).value("code").toString(), QStringLiteral("42501"));
        // Leaves out the Authorization header altogether, which must lead to the same 401 for a
        // table.
        const auto table = m_http.send("GET", m_gateway->url().resolved(QUrl(QStringLiteral("/rest/v1/books"))),
                                       {{"apikey", m_gateway->apiKey().toUtf8()}});
        QCOMPARE(table.status, 401);
    }

    void singleRowProcedureWithSeveralRowsIs406()
    {
        // init() sets up no friendship, so the procedure has no row to return. The single-object
        // form needs exactly one and answers 406, for procedures as for tables.
        const auto answer = send(m_bo, "POST", QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"), "{}",
                                 {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(answer.status, 406);
        QCOMPARE(json(answer).value("code").toString(), QStringLiteral("PGRST116"));
    }

    // Keys and tokens --------------------------------------------------------------------------------

    void badTokensAreRefused_data()
    {
        // The word "key" is replaced by the gateway's real key in the test body, an empty value
        // means that the header is not sent, and the token column picks how the bearer is built.
        // An empty message means that the wording is not checked.
        QTest::addColumn<QByteArray>("apikey");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing apikey") << QByteArray() << "ann"
                                        << "Invalid API key";
        QTest::newRow("wrong apikey") << QByteArray("sb_publishable_other") << "ann"
                                      << "Invalid API key";
        QTest::newRow("forged signature") << QByteArray("key") << "forged"
                                          << "";
        QTest::newRow("other secret") << QByteArray("key") << "other secret"
                                      << "";
        QTest::newRow("unsigned") << QByteArray("key") << "unsigned"
                                  << "";
        QTest::newRow("expired") << QByteArray("key") << "expired"
                                 << "JWT expired";
        QTest::newRow("service role") << QByteArray("key") << "service role"
                                      << "";
        QTest::newRow("garbage") << QByteArray("key") << "garbage"
                                 << "";
    }
    void badTokensAreRefused()
    {
        QFETCH(QByteArray, apikey);
        QFETCH(QString, token);
        QFETCH(QString, message);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // A complete and valid set of claims. Each branch below spoils one thing, so a 401 can be
        // traced to that one thing; the two apikey rows keep Ann's good token.
        QJsonObject claims{{"aud", "authenticated"}, {"sub", m_ann.userID}, {"role", "authenticated"},
                           {"exp", now + 600},       {"iat", now},          {"session_id", sessionOf(m_ann)}};
        QByteArray bearer = m_ann.accessToken.toUtf8();
        if (token == QLatin1String("forged")) {
            claims.insert("sub", m_bo.userID);
            const QList<QByteArray> parts = bearer.split('.');
            // Takes the header and payload of a token that names Bo and attaches the signature of
            // Ann's real token. A gateway that read the payload without checking the signature
            // would let her act as Bo.
            bearer = m_gateway->signToken(claims).split('.').mid(0, 2).join('.') + '.' + parts[2];
        } else if (token == QLatin1String("other secret")) {
            // Correct claims and a correct form, signed with a secret the gateway does not use.
            bearer = BackendGateway::signToken(claims, "another secret of enough length");
        } else if (token == QLatin1String("unsigned")) {
            const auto url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
            // The header declares that there is no signature, and the token ends with a dot and an
            // empty third part. The gateway must not let the token choose how it is checked.
            bearer = QByteArray(R"({"alg":"none","typ":"JWT"})").toBase64(url) + '.' +
                     QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(url) + '.';
        } else if (token == QLatin1String("expired")) {
            // One second in the past is enough; there is no allowance for late tokens.
            claims.insert("exp", now - 1);
            bearer = m_gateway->signToken(claims);
        } else if (token == QLatin1String("service role")) {
            // This token is signed with the gateway's own secret and is refused for its role
            // alone, so a valid signature is not sufficient.
            claims.insert("role", "service_role");
            bearer = m_gateway->signToken(claims);
        } else if (token == QLatin1String("garbage")) {
            bearer = "not.a.token";
        }
        // REST and Storage both have to check the token. No cover has been uploaded, so a 401 for
        // the second path also shows that the token is checked before the object is looked up.
        for (const QString &path :
             {QStringLiteral("/rest/v1/books"),
              QStringLiteral("/storage/v1/object/book-covers/%1/aaaaaaaa-0000-0000-0000-000000000001.image")
                  .arg(m_ann.userID)}) {
            Headers headers{{"Authorization", "Bearer " + bearer}};
            if (!apikey.isEmpty())
                headers.append({"apikey", apikey == "key" ? m_gateway->apiKey().toUtf8() : apikey});
            const auto answer = m_http.send("GET", m_gateway->url().resolved(QUrl(path)), headers);
            QCOMPARE(answer.status, 401);
            if (!message.isEmpty())
                QCOMPARE(json(answer).value("message").toString(), message);
            // A wrong key is refused before the token is looked at and has no such code, and
            // Storage has its own form of error, so the code is compared for REST with the right
            // key.
            if (path.startsWith(QLatin1String("/rest")) && apikey == "key")
                QCOMPARE(json(answer).value("code").toString(), QStringLiteral("PGRST301"));
        }
    }

    // Auth -------------------------------------------------------------------------------------------

    void signInWithACode()
    {
        // The address is sent with spaces and capitals, and the code is then looked up under the
        // trimmed lower-case form.
        const auto sent =
            auth("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"  Dan@X.org ","create_user":true})");
        QCOMPARE(sent.status, 200);
        const auto code = m_gateway->lastCode(QStringLiteral("dan@x.org"));
        QVERIFY(code);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(*code).hasMatch());
        // Picks a six-digit code that is certain to differ: 000000, or 111111 in the rare case
        // that 000000 is the real one.
        const QString wrong = *code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        const auto refused =
            auth("POST", QStringLiteral("/auth/v1/verify"),
                 QStringLiteral(R"({"type":"email","email":"dan@x.org","token":"%1"})").arg(wrong).toUtf8());
        QCOMPARE(refused.status, 403);
        // A wrong code is reported with the same error as an expired one, so the answer does not
        // tell which it was.
        QCOMPARE(json(refused).value("code").toString(), QStringLiteral("otp_expired"));
        const auto verified =
            auth("POST", QStringLiteral("/auth/v1/verify"),
                 QStringLiteral(R"({"type":"email","email":"DAN@x.org","token":"%1"})").arg(*code).toUtf8());
        // The right code is still accepted after one wrong attempt, and capitals in the address
        // make no difference.
        QCOMPARE(verified.status, 200);
        const QJsonObject session = json(verified);
        QCOMPARE(session.value("token_type").toString(), QStringLiteral("bearer"));
        QCOMPARE(session.value("expires_in").toInt(), 3600);
        // The expiry is a point in time in seconds, in addition to the lifetime given in
        // expires_in.
        QVERIFY(session.value("expires_at").toInteger() > QDateTime::currentSecsSinceEpoch());
        QCOMPARE(session.value("user").toObject().value("email").toString(), QStringLiteral("dan@x.org"));
        const QString user = session.value("user").toObject().value("id").toString();
        // Dan had no account before. Signing in must have created his profile row as well, under
        // the id that the session reports.
        QCOMPARE(
            m_gateway->sql(QStringLiteral("select email from profiles where user_id = $1"), {user.toUtf8()}).text(),
            QStringLiteral("dan@x.org"));
        // A code works once.
        QCOMPARE(auth("POST", QStringLiteral("/auth/v1/verify"),
                      QStringLiteral(R"({"type":"email","email":"dan@x.org","token":"%1"})").arg(*code).toUtf8())
                     .status,
                 403);
        // Closes the circle: the access token just issued identifies the same user.
        const auto me = auth("GET", QStringLiteral("/auth/v1/user"), {},
                             {{"Authorization", "Bearer " + session.value("access_token").toString().toUtf8()}});
        QCOMPARE(json(me).value("id").toString(), user);
    }

    void authErrorShapes()
    {
        const QByteArray bad = R"({"email":"not an address","create_user":true})";
        // auth() sends an API version header, and with it the error has a text in code and a
        // message.
        const auto versioned = auth("POST", QStringLiteral("/auth/v1/otp"), bad);
        QCOMPARE(versioned.status, 400);
        QCOMPARE(json(versioned).value("code").toString(), QStringLiteral("validation_failed"));
        QVERIFY(json(versioned).contains("message"));
        QCOMPARE(versioned.header("X-Supabase-Api-Version"), QByteArray("2024-01-01"));
        // The same bad request without the version header gets the older shape: code is the
        // numeric status, the text moves to error_code and the message to msg. Clients have to
        // cope with either one.
        const auto legacy =
            m_http.send("POST", m_gateway->url().resolved(QUrl(QStringLiteral("/auth/v1/otp"))),
                        {{"apikey", m_gateway->apiKey().toUtf8()}, {"Content-Type", "application/json"}}, bad);
        QCOMPARE(json(legacy).value("code").toInt(), 400);
        QCOMPARE(json(legacy).value("error_code").toString(), QStringLiteral("validation_failed"));
        QVERIFY(json(legacy).contains("msg"));
        // An unknown address may not create an account when create_user is false.
        QCOMPARE(auth("POST", QStringLiteral("/auth/v1/otp"), R"({"email":"eve@x.org","create_user":false})").status,
                 422);
    }

    void codesHaveAnIntervalAndAnExpiry()
    {
        QDateTime clock = QDateTime::currentDateTimeUtc();
        // The gateway reads this local variable through a reference, so moving clock forward moves
        // the gateway's time at once and no real waiting is needed. The variable ends with the
        // function, so the gateway must not be asked for the time after that.
        m_gateway->setClock([&clock] { return clock; });
        m_gateway->setCodeInterval(60);
        // A known code lets the verify request below be written out, so that its refusal can come
        // only from the time that has passed.
        m_gateway->setFixedCode(QStringLiteral("123456"));
        const QByteArray body = R"({"email":"dan@x.org","create_user":true})";
        QCOMPARE(auth("POST", QStringLiteral("/auth/v1/otp"), body).status, 200);
        const auto limited = auth("POST", QStringLiteral("/auth/v1/otp"), body);
        QCOMPARE(limited.status, 429);
        QCOMPARE(json(limited).value("code").toString(), QStringLiteral("over_email_send_rate_limit"));
        // One second more than the interval of 60, after which a second code may be sent.
        clock = clock.addSecs(61);
        QCOMPARE(auth("POST", QStringLiteral("/auth/v1/otp"), body).status, 200);
        // The code is the right one, but more than an hour has passed since it was sent.
        clock = clock.addSecs(3601);
        QCOMPARE(
            auth("POST", QStringLiteral("/auth/v1/verify"), R"({"type":"email","email":"dan@x.org","token":"123456"})")
                .status,
            403);
    }

    void refreshRotatesAndReuseEndsTheSession()
    {
        QDateTime clock = QDateTime::currentDateTimeUtc();
        m_gateway->setClock([&clock] { return clock; });
        const auto refresh = [this](const QString &token) {
            return auth("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                        QStringLiteral(R"({"refresh_token":"%1"})").arg(token).toUtf8());
        };
        const auto refreshed = refresh(m_ann.refreshToken);
        QCOMPARE(refreshed.status, 200);
        const QString next = json(refreshed).value("refresh_token").toString();
        QVERIFY(next != m_ann.refreshToken);
        // Within the reuse interval the replaced token is accepted and answered with the current one.
        clock = clock.addSecs(BackendGateway::refreshReuseIntervalSeconds - 1);
        const auto again = refresh(m_ann.refreshToken);
        QCOMPARE(again.status, 200);
        QCOMPARE(json(again).value("refresh_token").toString(), next);
        // Now one second past the interval, counted from the first refresh. The repeated request
        // in between has not extended it.
        clock = clock.addSecs(2);
        const auto reused = refresh(m_ann.refreshToken);
        QCOMPARE(reused.status, 400);
        QCOMPARE(json(reused).value("code").toString(), QStringLiteral("refresh_token_already_used"));
        // The reuse ended the session: its newest token no longer refreshes, though its access token stays
        // good until it expires.
        QCOMPARE(json(refresh(next)).value("code").toString(), QStringLiteral("refresh_token_not_found"));
        // The clock has moved by just a few seconds, far less than the token's lifetime.
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books")).status, 200);
        // A token that was never issued gets the same code as one whose session has ended.
        QCOMPARE(json(refresh(QStringLiteral("nope"))).value("code").toString(),
                 QStringLiteral("refresh_token_not_found"));
    }

    void onlyTheLastReplacedTokenMayBeReused()
    {
        const auto refresh = [this](const QString &token) {
            return auth("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                        QStringLiteral(R"({"refresh_token":"%1"})").arg(token).toUtf8());
        };
        // Builds a chain of three tokens: the first is replaced by the second, and the second by a
        // third.
        const QString second = json(refresh(m_ann.refreshToken)).value("refresh_token").toString();
        QCOMPARE(refresh(second).status, 200);
        // Hardly any time has passed, so the interval alone would still allow the first token. It
        // is refused because the token it was replaced by has itself been replaced.
        const auto reused = refresh(m_ann.refreshToken);
        QCOMPARE(json(reused).value("code").toString(), QStringLiteral("refresh_token_already_used"));
    }

    void accessTokensExpire()
    {
        QDateTime clock = QDateTime::currentDateTimeUtc();
        m_gateway->setClock([&clock] { return clock; });
        // Must come before the session is issued, because the expiry is written into the token.
        // Ann's session from init() already has the longer lifetime, which is why a new one is
        // made.
        m_gateway->setAccessTokenLifetime(60);
        const auto session = m_gateway->issueSession(QStringLiteral("ann@x.org"));
        QCOMPARE(get(session, QStringLiteral("/rest/v1/books")).status, 200);
        // One second past the 60-second lifetime.
        clock = clock.addSecs(61);
        const auto expired = get(session, QStringLiteral("/rest/v1/books"));
        QCOMPARE(expired.status, 401);
        QCOMPARE(json(expired).value("message").toString(), QStringLiteral("JWT expired"));
    }

    void signOut_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<bool>("otherSessionEnds");
        // The scope decides whether signing out ends the user's other sessions too.
        QTest::newRow("global") << "global" << true;
        QTest::newRow("local") << "local" << false;
    }
    void signOut()
    {
        QFETCH(QString, scope);
        QFETCH(bool, otherSessionEnds);
        QDateTime clock = QDateTime::currentDateTimeUtc();
        m_gateway->setClock([&clock] { return clock; });
        // A second session of the same account, like another device; the request below signs out
        // the first one.
        const auto second = m_gateway->issueSession(QStringLiteral("ann@x.org"));
        const Headers bearer{{"Authorization", "Bearer " + m_ann.accessToken.toUtf8()}};
        QCOMPARE(auth("POST", QStringLiteral("/auth/v1/logout?scope=") + scope, {}, bearer).status, 204);
        const auto refreshed = auth("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                                    QStringLiteral(R"({"refresh_token":"%1"})").arg(second.refreshToken).toUtf8());
        // With local scope the second session goes on refreshing; with global scope its refresh
        // token is refused with 400.
        QCOMPARE(refreshed.status, otherSessionEnds ? 400 : 200);
        // The token itself has not expired, but its session is gone under either scope, and the
        // auth routes look up the session.
        const auto again = auth("POST", QStringLiteral("/auth/v1/logout?scope=") + scope, {}, bearer);
        QCOMPARE(json(again).value("code").toString(), QStringLiteral("session_not_found"));
        QCOMPARE(json(auth("GET", QStringLiteral("/auth/v1/user"), {}, bearer)).value("code").toString(),
                 QStringLiteral("session_not_found"));
        // REST checks the token alone, as the hosted service does: good until it expires.
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books")).status, 200);
        // Passes the token's lifetime of one hour, the point at which REST stops accepting it as
        // well.
        clock = clock.addSecs(3601);
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books")).status, 401);
    }

    // Storage ----------------------------------------------------------------------------------------

    void coverUploadAndDownload()
    {
        const QString path = coverPath(m_ann);
        // The PNG signature of 8 bytes followed by 100 filler bytes; the content includes bytes
        // that are not text, so the comparison after download would show any conversion on the
        // way.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');
        const auto uploaded = upload(m_ann, path, png, "image/png", true);
        QCOMPARE(uploaded.status, 200);
        // The key in the answer includes the bucket name, while the path sent by the client is
        // relative to the bucket.
        QCOMPARE(json(uploaded).value("Key").toString(), QStringLiteral("book-covers/") + path);
        QVERIFY(!QUuid::fromString(json(uploaded).value("Id").toString()).isNull());
        // Both forms of the address must lead to the same object and apply the same rule about who
        // may read it.
        for (const QString &prefix : {QStringLiteral("/storage/v1/object/authenticated/book-covers/"),
                                      QStringLiteral("/storage/v1/object/book-covers/")}) {
            const auto downloaded = get(m_ann, prefix + path);
            QCOMPARE(downloaded.status, 200);
            QCOMPARE(downloaded.body, png);
            QCOMPARE(downloaded.header("Content-Type"), QByteArray("image/png"));
            // Bo is told that the cover does not exist and not that it is forbidden, so he cannot
            // find out which covers Ann has.
            QCOMPARE(get(m_bo, prefix + path).status, 404);
        }
        // Without the upsert flag an existing object is left alone with 409; the next upload sets
        // the flag and replaces both bytes and type.
        const auto existing = upload(m_ann, path, png, "image/png", false);
        QCOMPARE(existing.status, 409);
        QCOMPARE(upload(m_ann, path, "jpeg bytes", "image/jpeg", true).status, 200);
        QCOMPARE(get(m_ann, QStringLiteral("/storage/v1/object/book-covers/") + path).body, QByteArray("jpeg bytes"));
        // In Ann's own folder, under a name that was never uploaded.
        QCOMPARE(
            get(m_ann, QStringLiteral("/storage/v1/object/book-covers/%1/bbbbbbbb-0000-0000-0000-000000000001.image")
                           .arg(m_ann.userID))
                .status,
            404);
    }

    void badCoversAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("status");
        // The data function runs before init() has created the sessions, so the user ids are not
        // known yet. The rows write {ann}, {bo} and {ANN} instead, and the test body fills in the
        // ids.
        const QString book = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001");
        QTest::newRow("another account's folder")
            << QStringLiteral("{bo}/%1.image").arg(book) << QByteArray("image/png") << 10 << 403;
        QTest::newRow("dot dot") << QStringLiteral("{ann}/../{bo}/%1.image").arg(book) << QByteArray("image/png") << 10
                                 << 400;
        // arg() replaces only the lowest-numbered marker, here %1, so the text %2e%2e stays as it
        // is and reaches the gateway as an encoded "..".
        QTest::newRow("encoded dot dot") << QStringLiteral("{ann}/%2e%2e/{bo}/%1.image").arg(book)
                                         << QByteArray("image/png") << 10 << 400;
        QTest::newRow("wrong name form") << QStringLiteral("{ann}/%1.jpg").arg(book) << QByteArray("image/png") << 10
                                         << 403;
        // The folder must equal the user id exactly; the id in capitals is refused although the
        // uuid would be the same.
        QTest::newRow("upper-case folder")
            << QStringLiteral("{ANN}/%1.image").arg(book) << QByteArray("image/png") << 10 << 403;
        // 13 * 1024 * 1024 is 13,631,488 bytes, refused for size although name and type are
        // correct.
        QTest::newRow("13 MiB") << QStringLiteral("{ann}/%1.image").arg(book) << QByteArray("image/jpeg")
                                << 13 * 1024 * 1024 << 413;
        QTest::newRow("not an image") << QStringLiteral("{ann}/%1.image").arg(book) << QByteArray("text/html") << 10
                                      << 415;
        // Begins with ../ and so contains no "/../", which means that the test body sends it
        // through the ordinary client. With the ../ resolved, x stands where the bucket name
        // belongs, and there is no such bucket.
        QTest::newRow("no bucket") << QStringLiteral("../x/{ann}/%1.image").arg(book) << QByteArray("image/png") << 10
                                   << 404;
    }
    void badCoversAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(int, size);
        QFETCH(int, status);
        path.replace(QLatin1String("{ann}"), m_ann.userID)
            .replace(QLatin1String("{bo}"), m_bo.userID)
            .replace(QLatin1String("{ANN}"), m_ann.userID.toUpper());
        BlockingHttp::Answer answer;
        // A normal client may resolve or re-encode these paths before sending. They go over a raw
        // socket, so that the gateway itself has to recognise them.
        if (path.contains(QLatin1String("/../")) || path.contains(QLatin1String("%2e"))) {
            const QByteArray text =
                raw("POST /storage/v1/object/book-covers/" + path.toUtf8() +
                    " HTTP/1.1\r\nHost: x\r\n"
                    "apikey: " +
                    m_gateway->apiKey().toUtf8() + "\r\nAuthorization: Bearer " + m_ann.accessToken.toUtf8() +
                    "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n" +
                    QByteArray(size, 'x'));
            // In "HTTP/1.1 400 ..." the status is the three characters from position 9. If no
            // answer came, the conversion gives 0 and the comparison below fails.
            answer.status = text.mid(9, 3).toInt();
            answer.body = text.mid(text.indexOf("\r\n\r\n") + 4);
        } else {
            answer = upload(m_ann, path, QByteArray(size, 'x'), type, true);
        }
        QCOMPARE(answer.status, status);
        // Storage errors repeat the status inside the body, as text and not as a number.
        QCOMPARE(json(answer).value("statusCode").toString(), QString::number(status));
        // No refused upload may leave a row behind, in either account's folder.
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from storage.objects")).text(), QStringLiteral("0"));
    }

    // Test API ---------------------------------------------------------------------------------------

    void faultsAndTheRequestLog()
    {
        // The fault is used up by the first matching request, so the second one gets the normal
        // answer.
        m_gateway->failNext("GET", QStringLiteral("/rest/v1/books"), 503, R"({"message":"down"})");
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books")).status, 503);
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/books")).status, 200);
        // The target is a prefix, so requests to another table count too: the first match passes
        // and the second fails.
        m_gateway->failNth(2, "GET", QStringLiteral("/rest/v1/"), 500, {});
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/profiles")).status, 200);
        QCOMPARE(get(m_ann, QStringLiteral("/rest/v1/profiles")).status, 500);
        // A POST, which the network stack never sends twice on its own.
        m_gateway->dropNext("POST", QStringLiteral("/rest/v1/rpc/"));
        QVERIFY(send(m_ann, "POST", QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"), "{}").transportFailed);
        const auto &log = m_gateway->requests();
        // The log follows the order of sending: 503, 200, 200, 500 and then the dropped request at
        // index 4, which has status 0 because no answer was sent.
        QVERIFY(log.size() >= 5);
        QCOMPARE(log[4].status, 0);
        QCOMPARE(log.first().status, 503);
        QCOMPARE(log.first().target, QStringLiteral("/rest/v1/books"));
        QCOMPARE(log.first().header("apikey"), m_gateway->apiKey().toUtf8());
        QCOMPARE(log.last().status, 0);
    }

    void heldAnswersWaitForRelease()
    {
        // The number returned identifies this hold, both for asking whether a request has reached
        // it and for releasing it.
        const int held = m_gateway->hold(QStringLiteral("/rest/v1/books"));
        // The test needs two requests under way at once, so it uses Qt's asynchronous client
        // instead of the blocking helper, which would wait for the held answer.
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest first(m_gateway->url().resolved(QUrl(QStringLiteral("/rest/v1/books"))));
        first.setRawHeader("apikey", m_gateway->apiKey().toUtf8());
        first.setRawHeader("Authorization", "Bearer " + m_ann.accessToken.toUtf8());
        // Copies the key and token headers; just the address differs.
        QNetworkRequest second = first;
        second.setUrl(m_gateway->url().resolved(QUrl(QStringLiteral("/rest/v1/profiles"))));
        QStringList finished;
        QNetworkReply *a = network.get(first);
        // The second request is not sent until the first has arrived and is being held. Without
        // this wait the order in finished would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(m_gateway->isHolding(held), requestWait);
        QNetworkReply *b = network.get(second);
        connect(a, &QNetworkReply::finished, this, [&] { finished.append(QStringLiteral("books")); });
        connect(b, &QNetworkReply::finished, this, [&] { finished.append(QStringLiteral("profiles")); });
        // Exactly one entry means both that other paths are still served during a hold and that
        // the held one has not come through.
        QTRY_COMPARE_WITH_TIMEOUT(finished, QStringList{QStringLiteral("profiles")}, requestWait);
        m_gateway->release(held);
        QTRY_COMPARE_WITH_TIMEOUT(finished, QStringList({QStringLiteral("profiles"), QStringLiteral("books")}),
                                  requestWait);
        // The held request gets its normal answer in the end, so a hold delays it and does not
        // damage it.
        QCOMPARE(a->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        a->deleteLater();
        b->deleteLater();
    }

private:
    // A request written byte for byte, past any client that would tidy its path.
    QByteArray raw(const QByteArray &request)
    {
        // An empty result on a failed connection makes the callers' checks of the status line
        // fail, so there is no separate error.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_gateway->url().port()));
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(request);
        QByteArray answer;
        (void)QTest::qWaitFor(
            [&] {
                // Collects until the other side closes the connection or 10 seconds pass. Requests
                // sent this way should therefore be ones after which the gateway closes, or the
                // full time is spent.
                answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        // Picks up bytes that arrived after the last read inside the loop.
        return answer + socket.readAll();
    }
    // Encodes reserved characters such as ; ( and &, so that the text stays one value within the
    // query.
    static QString encoded(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
    static QJsonObject json(const BlockingHttp::Answer &answer)
    {
        // A body that is an array or not JSON gives an empty object, so a lookup in it yields an
        // empty string or 0 and the comparison fails without a crash.
        return QJsonDocument::fromJson(answer.body).object();
    }
    QString sessionOf(const BackendGateway::Session &session) const
    {
        // The middle part of the token is its payload. It is decoded without checking the
        // signature, which is enough to copy the session id into hand-made claims.
        const QByteArray payload = session.accessToken.toUtf8().split('.').value(1);
        return QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding))
            .object()
            .value("session_id")
            .toString();
    }
    static QString coverPath(const BackendGateway::Session &session)
    {
        // The form the bucket accepts: the owner's id in lower case as the folder, then the book's
        // id with .image.
        return session.userID + QStringLiteral("/aaaaaaaa-0000-0000-0000-000000000001.image");
    }
    BlockingHttp::Answer send(const BackendGateway::Session &session, const QByteArray &method, const QString &target,
                              const QByteArray &body = {}, Headers headers = {})
    {
        headers.append({"apikey", m_gateway->apiKey().toUtf8()});
        headers.append({"Authorization", "Bearer " + session.accessToken.toUtf8()});
        // A content type is declared just for requests that have a body, so a plain GET or DELETE
        // goes without one.
        if (!body.isEmpty())
            headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        // The target is appended as text, so it must start with a slash and already be
        // percent-encoded where needed.
        return m_http.send(method, QUrl(m_gateway->url().toString() + target), headers, body);
    }
    BlockingHttp::Answer get(const BackendGateway::Session &session, const QString &target, const Headers &headers = {})
    {
        return send(session, "GET", target, {}, headers);
    }
    BlockingHttp::Answer auth(const QByteArray &method, const QString &target, const QByteArray &body = {},
                              Headers headers = {})
    {
        // Takes no session: signing in starts without a user, and the tests that need a bearer
        // pass it in headers.
        headers.append({"apikey", m_gateway->apiKey().toUtf8()});
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json;charset=UTF-8")});
        headers.append({QByteArrayLiteral("X-Supabase-Api-Version"), QByteArrayLiteral("2024-01-01")});
        return m_http.send(method, QUrl(m_gateway->url().toString() + target), headers, body);
    }
    BlockingHttp::Answer upload(const BackendGateway::Session &session, const QString &path, const QByteArray &bytes,
                                const QByteArray &type, bool upsert)
    {
        // Sends the image's own type, so it cannot go through send(), which would declare JSON.
        // The upsert flag is a header with the text true or false.
        return m_http.send("POST",
                           QUrl(m_gateway->url().toString() + QStringLiteral("/storage/v1/object/book-covers/") + path),
                           {{"apikey", m_gateway->apiKey().toUtf8()},
                            {"Authorization", "Bearer " + session.accessToken.toUtf8()},
                            {"Content-Type", type},
                            {"cache-control", "max-age=3600"},
                            {"x-upsert", upsert ? "true" : "false"}},
                           bytes);
    }

    // Declared before the gateway, so it is destroyed after it and the server outlives whatever
    // still uses it.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    BlockingHttp m_http;
    // Issued again by init() for each test, because the accounts live in that test's database.
    BackendGateway::Session m_ann, m_bo;
};

// Network requests and timed waits need an event loop but no window, so the test runs without any
// display.
QTEST_GUILESS_MAIN(TestBackendGateway)
#include "tst_backendgateway.moc"
