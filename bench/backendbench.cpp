// Cloud backend figures: the private cluster's start, and gateway round trips beside the database floor
// (the same work straight through libpq as `authenticated` under row security) measured in the same run;
// then, at a seeded scale of a million books and a million people, every page of an 18,000-book friend's
// library and the 500-row people upsert, each beside the same query's floor.
#include "runfigures.h"
#include "support/backend/backendgateway.h"
#include "support/backend/backendsql.h"
#include "support/backend/blockinghttp.h"
#include "support/backend/testpostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

// Sample count for measure(), and the source of its percentile indices. A change here also changes
// the number of calls to create_borrow_request and to the one-row upsert in main.
constexpr int rounds = 200;

struct Figures {
    double p50 = 0, p95 = 0;
};

// Calls the closure 200 times back to back and keeps every time, the first calls included.
// bench::millisecondsOf answers with a negative number when the closure returns false, and that
// ends the whole bench, so no percentile is ever taken over a partly failed run.
Figures measure(const std::function<bool()> &once)
{
    QList<double> times;
    for (int i = 0; i < rounds; ++i) {
        const double milliseconds = bench::millisecondsOf(once);
        if (milliseconds < 0) {
            std::fprintf(stderr, "a measured call failed\n");
            std::exit(1);
        }
        times.append(milliseconds);
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted samples, p50 is times[100] and p95 is times[190], so nine samples lie above
    // the p95 figure. Both are plain samples with no interpolation, and the list must be sorted
    // first.
    return {times[rounds / 2], times[rounds * 95 / 100]};
}

// The worst case stands here in place of a p95 because these runs are short: 40 upserts, or a few
// dozen library pages.
struct Spread {
    double p50 = 0, max = 0;
};

// The list is taken by value, so sorting it leaves the caller's samples in the order they were
// measured. It must hold at least one sample, since last() on an empty list is not allowed.
Spread spreadOf(QList<double> times)
{
    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle samples: index 20 of 40.
    return {times[times.size() / 2], times.last()};
}

void printSpread(const char *what, const Spread &measured, const Spread &floor, const char *target)
{
    std::printf("%-44s p50 %7.2f ms  max %7.2f ms   floor p50 %7.2f ms  max %7.2f ms   %s\n", what, measured.p50,
                measured.max, floor.p50, floor.max, target);
}

// One timed statement; the bench stops when it fails.
double timed(BackendSql &sql, const QString &userID, const QString &text,
             const QList<std::optional<QByteArray>> &parameters)
{
    QElapsedTimer timer;
    timer.start();
    // An empty userID means the statement runs through admin(), which is how the library floor is
    // taken. Otherwise it runs as that user, with the caller's row security in force.
    const PgResult result = userID.isEmpty() ? sql.admin(text, parameters) : sql.as(userID, text, parameters);
    // The clock is read before the result is examined, so only the statement and its answer count.
    // An elapsed 7,400,000 ns becomes 7.4 ms.
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(result.message()));
        std::exit(1);
    }
    return milliseconds;
}

// Untimed set-up as the administrator. The false it returns on failure is what stops the chain in
// seedScale at the first statement that does not succeed.
bool seed(BackendSql &sql, const QString &text, const QList<std::optional<QByteArray>> &parameters = {})
{
    const PgResult result = sql.admin(text, parameters);
    if (!result.ok())
        std::fprintf(stderr, "seeding failed: %s\n", qPrintable(result.message()));
    return result.ok();
}

// A million books over 10,000 accounts with 100 people each, and Fay, Bo's friend, with 18,000 books.
bool seedScale(BackendSql &sql, const QString &fay, const QString &bo)
{
    return seed(sql, QStringLiteral("alter table borrowers disable trigger user")) &&
           seed(sql, QStringLiteral("insert into auth.users (email) select 'reader' || n || '@x.org' "
                                    "from generate_series(1, 10000) n")) &&
           seed(sql, QStringLiteral("insert into books (id, user_id, title, author, quantity, tags, date_added) "
                                    "select gen_random_uuid(), u.id, 'Title ' || n, 'Author ' || n, 1, '{a,b}', now() "
                                    "from auth.users u, generate_series(1, 100) n where u.email like 'reader%'")) &&
           seed(sql, QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                                    "select gen_random_uuid(), u.id, 'Person ' || n, case when n % 10 = 0 then "
                                    "'reader' || n * 37 % 10000 || '@x.org' else 'someone' || n || '@y.org' end, now() "
                                    "from auth.users u, generate_series(1, 100) n where u.email like 'reader%'")) &&
           seed(sql, QStringLiteral("alter table borrowers enable trigger user")) &&
           seed(sql,
                QStringLiteral("insert into books (id, user_id, title, author, quantity, on_wishlist, date_added) "
                               "select gen_random_uuid(), $1, 'Fay book ' || n, 'Author ' || n, 1 + n % 2, "
                               "n % 20 = 0, now() from generate_series(1, 18000) n"),
                {fay.toUtf8()}) &&
           seed(sql,
                QStringLiteral("insert into shared_loans (owner_id, borrower_id, owner_local_book_id, "
                               "owner_local_loan_id, title, owner_name, borrower_name, checkout_date) "
                               "select $1, $2, id, gen_random_uuid(), title, 'Fay', 'Bo', now() from books "
                               "where user_id = $1 and not on_wishlist limit 3000"),
                {fay.toUtf8(), bo.toUtf8()}) &&
           seed(sql,
                QStringLiteral("insert into friend_invitations (sender_id, recipient_id, sender_name, sender_email, "
                               "recipient_name, recipient_email, status) values ($1, $2, 'fay', 'fay@x.org', 'bo', "
                               "'bo@x.org', 'accepted')"),
                {fay.toUtf8(), bo.toUtf8()}) &&
           seed(sql, QStringLiteral("analyze"));
}

// Bo pages through Fay's library three ways: the procedure with its page parameters, the same page with the
// same columns straight from the index as the database owner (the floor: no caller, friendship or name
// look-ups), and the gateway round trip the app makes.
void friendLibraryPages(BackendSql &sql, BackendGateway &gateway, BlockingHttp &http, const QString &fay,
                        const BackendGateway::Session &bo)
{
    // One sample a page in each list. 17,100 books make 17 full pages and one of 100, so three
    // passes give 54 samples, while unpaged is filled in the first pass only and gets 18.
    QList<double> procedure, floor, overHttp, unpaged;
    const QByteArray base = gateway.url().toString().toUtf8();
    const QList<QPair<QByteArray, QByteArray>> headers{{"apikey", gateway.apiKey().toUtf8()},
                                                       {"Authorization", "Bearer " + bo.accessToken.toUtf8()},
                                                       {"Content-Type", "application/json"}};
    int pages = 0;
    for (int pass = 0; pass < 3; ++pass) {
        // Empty at the start of each pass, so it goes to the database as null and the "is null or"
        // test lets the first page through. Later it holds the last book id of the page before.
        std::optional<QByteArray> after;
        for (;;) {
            procedure.append(timed(sql, bo.userID,
                                   QStringLiteral("select coalesce(json_agg(t), '[]')::text from "
                                                  "get_mutual_friend_library(p_friend_email => 'fay@x.org', "
                                                  "p_after_book_id => $1, p_limit => 1000) t"),
                                   {after}));
            floor.append(timed(
                sql, {},
                QStringLiteral("select coalesce(json_agg(t), '[]')::text from (select b.user_id as friend_user_id, "
                               "'fay' as friend_name, 'fay@x.org' as friend_email, b.id as book_id, b.title, "
                               "b.author, b.quantity > (select count(*) from shared_loans s where s.owner_id = "
                               "b.user_id and s.owner_local_book_id = b.id and s.status in ('active', "
                               "'return_requested')) as was_available from books b where b.user_id = $1 and not "
                               "b.on_wishlist and ($2::uuid is null or b.id > $2::uuid) order by b.id limit 1000) t"),
                {fay.toUtf8(), after}));
            // The position is sent twice, as the procedure's own parameter and as a book_id filter
            // in the address, and so is the limit. Both must carry the same values, or the REST
            // filter would cut rows out of the page the procedure chose.
            QJsonObject body{{"p_friend_email", "fay@x.org"}, {"p_limit", 1000}};
            QByteArray target = base + "/rest/v1/rpc/get_mutual_friend_library?order=book_id.asc&limit=1000";
            if (after) {
                body.insert("p_after_book_id", QString::fromLatin1(*after));
                target += "&book_id=gt." + *after;
            }
            // Declared outside the timed closure so that the status and body are still there for
            // the error message and for the next position. Reading the JSON then falls outside the
            // measured time.
            BlockingHttp::Answer answer;
            overHttp.append(bench::millisecondsOf([&] {
                answer = http.send("POST", QUrl(QString::fromUtf8(target)), headers,
                                   QJsonDocument(body).toJson(QJsonDocument::Compact));
                return answer.status == 200;
            }));
            if (overHttp.last() < 0) {
                std::fprintf(stderr, "a library page failed: %d %s\n", answer.status, answer.body.constData());
                std::exit(1);
            }
            const QJsonArray rows = QJsonDocument::fromJson(answer.body).array();
            // Pages are counted in one pass only, since each pass walks the same library again and
            // would otherwise triple the printed number.
            if (pass == 0) {
                ++pages;
                // A client that sends no page parameters: the whole library, then the REST layer's filter.
                unpaged.append(timed(sql, bo.userID,
                                     QStringLiteral("select coalesce(json_agg(t), '[]')::text from (select * from "
                                                    "get_mutual_friend_library(p_friend_email => 'fay@x.org') "
                                                    "where ($1::uuid is null or book_id > $1::uuid) order by book_id "
                                                    "limit 1000) t"),
                                     {after}));
            }
            // A short page is the last one. A library of exactly 2,000 books would cost a third
            // request that brings no rows and ends the loop here. Past this line there are at
            // least 1,000 rows, so last() is valid.
            if (rows.size() < 1000)
                break;
            // This works as a position only because the rows are ordered by book_id. All the
            // queries of the next turn use the same value, so a page and its floor cover the same
            // stretch of the library.
            after = rows.last().toObject().value("book_id").toString().toLatin1();
        }
    }
    std::printf("friend library of 18,000 books (17,100 owned, 3,000 lent): %d pages of 1,000, 3 passes\n", pages);
    // The three lines share one floor, the direct query's times over all passes, so they can be
    // compared with each other as well as with it.
    printSpread("  page in the database (procedure)", spreadOf(procedure), spreadOf(floor), "target <= 10 ms a page");
    printSpread("  page through the gateway", spreadOf(overHttp), spreadOf(floor), "");
    printSpread("  page without page parameters (older clients)", spreadOf(unpaged), spreadOf(floor), "");
}

// Bo's 500-row people upsert as the REST layer runs it, with new rows each round (a tenth naming accounts,
// half with blank names), beside the same statement with the invitation triggers off.
void peopleUpsert(BackendSql &sql, const BackendGateway::Session &bo)
{
    // json_populate_recordset takes its column names and types from the borrowers row type, so one
    // JSON parameter carries the whole batch. The conflict key is the pair (id, user_id), which
    // lets two users hold the same id.
    const QString upsert = QStringLiteral(
        "insert into borrowers (id, user_id, name, contact_info, date_added, is_removed) select id, user_id, name, "
        "contact_info, date_added, is_removed from json_populate_recordset(null::borrowers, $1::json) on conflict "
        "(id, user_id) do update set name = excluded.name, contact_info = excluded.contact_info, date_added = "
        "excluded.date_added, is_removed = excluded.is_removed");
    // Captured by reference and raised by each call of rows(), so the numbering runs on through
    // both halves of the measurement: 80 batches, with n from 0 to 39,999.
    int round = 0;
    const auto rows = [&] {
        QJsonArray array;
        for (int i = 0; i < 500; ++i) {
            const int n = round * 500 + i;
            // A fresh id for each row means the batch inserts throughout. With repeated ids the
            // statement would take its update branch and measure something else.
            array.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {"user_id", bo.userID},
                                     {"name", i % 2 ? QStringLiteral("Friend %1").arg(n) : QStringLiteral(" ")},
                                     {"contact_info", i % 10 == 0 ? QStringLiteral("reader%1@x.org").arg(n % 10000 + 1)
                                                                  : QStringLiteral("guess%1@y.org").arg(n)},
                                     {"date_added", "2024-03-01T10:00:00.000Z"},
                                     {"is_removed", false}});
        }
        ++round;
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    QList<double> measured, floor;
    // rows() is evaluated before timed() starts its clock, so building 500 JSON objects is not
    // part of the figure.
    for (int i = 0; i < 40; ++i)
        measured.append(timed(sql, bo.userID, upsert, {rows()}));
    // "trigger user" leaves PostgreSQL's internal constraint triggers running, so foreign keys are
    // still checked in the floor. The floor's batches go in after the 20,000 measured rows.
    seed(sql, QStringLiteral("alter table borrowers disable trigger user"));
    for (int i = 0; i < 40; ++i)
        floor.append(timed(sql, bo.userID, upsert, {rows()}));
    seed(sql, QStringLiteral("alter table borrowers enable trigger user"));
    printSpread("500-row people upsert (new rows, 1 in 10 an account)", spreadOf(measured), spreadOf(floor),
                "target <= 30 ms; floor: invitation triggers off");
}

void print(const char *what, const Figures &gateway, const Figures &floor)
{
    std::printf("%-34s gateway p50 %7.2f ms  p95 %7.2f ms   database floor p50 %7.2f ms  p95 %7.2f ms\n", what,
                gateway.p50, gateway.p95, floor.p50, floor.p95);
}

} // namespace

// Starts the cluster, puts a gateway in front of one fresh database, and measures three kinds of
// call on small tables. Only then does it seed the large ones, so the early figures are taken with
// about a thousand books, not a million.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestPostgres postgres;
    QElapsedTimer started;
    started.start();
    if (postgres.start() != TestPostgres::Start::started) {
        std::fprintf(stderr, "%s\n", qPrintable(postgres.errorString()));
        return 1;
    }
    const double startSeconds = double(started.elapsed()) / 1000;
    std::printf("cluster start (initdb, start, stub and migrations): %.2f s   target < 3 s\n", startSeconds);

    const QString database = postgres.freshDatabase();
    BackendGateway gateway(postgres.connectionString(database));
    if (!gateway.listen()) {
        std::fprintf(stderr, "%s\n", qPrintable(gateway.errorString()));
        return 1;
    }
    const BackendGateway::Session ann = gateway.issueSession(QStringLiteral("ann@x.org"));
    const BackendGateway::Session bo = gateway.issueSession(QStringLiteral("bo@x.org"));
    const QByteArray uid = ann.userID.toUtf8();
    // The 200-character notes give every row some weight: 1,000 of them come to at least 200,000
    // bytes of JSON, which the size check on the GET relies on.
    gateway.sql(QStringLiteral("insert into books (id, user_id, title, author, notes, quantity, tags, date_added) "
                               "select gen_random_uuid(), $1, 'Book ' || n, 'Author ' || n, repeat('n', 200), 1, "
                               "'{a,b}', now() from generate_series(1, 1000) n"),
                {uid});
    // Bo lists Ann, so Ann may ask Bo to borrow a book.
    gateway.sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) values "
                               "(gen_random_uuid(), $1, 'Ann', 'ann@x.org', now())"),
                {bo.userID.toUtf8()});

    BlockingHttp http;
    const QByteArray base = gateway.url().toString().toUtf8();
    const QList<QPair<QByteArray, QByteArray>> headers{{"apikey", gateway.apiKey().toUtf8()},
                                                       {"Authorization", "Bearer " + ann.accessToken.toUtf8()},
                                                       {"Content-Type", "application/json"}};
    // A second connection to the same database, used for the floors and the seeding, so the
    // gateway and the direct statements see the same rows.
    BackendSql direct(postgres.connect(database));

    const Figures readGateway = measure([&] {
        const auto answer = http.send(
            "GET",
            QUrl(QString::fromUtf8(base + "/rest/v1/books?select=*&user_id=eq." + uid + "&order=id.asc&limit=1000")),
            headers);
        // Status 200 alone would also accept an empty list, which is quick to send and would
        // flatter the figure. The size check makes sure that the books really came back.
        return answer.status == 200 && answer.body.size() > 100000;
    });
    // The floor also has PostgreSQL build the JSON text, so that what separates the two figures is
    // the gateway and HTTP, not the making of the answer.
    const Figures readFloor = measure([&] {
        return direct
            .as(ann.userID,
                QStringLiteral("select coalesce(json_agg(t), '[]')::text from (select * from books where "
                               "user_id = $1 order by id limit 1000) t"),
                {uid})
            .ok();
    });
    print("GET of 1,000 books", readGateway, readFloor);

    // One id for all rounds. The first POST inserts the book; the other 199, and all 200 floor
    // statements after them, find it there and update it.
    const QString book = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray row = QStringLiteral(R"([{"id":"%1","user_id":"%2","title":"Dune","quantity":1,"tags":[],)"
                                          R"("date_added":"2024-03-01T10:00:00.000Z"}])")
                               .arg(book, ann.userID)
                               .toUtf8();
    QList<QPair<QByteArray, QByteArray>> upsertHeaders = headers;
    // These preferences make the POST an upsert and leave the stored row out of the answer.
    // Without merge-duplicates the second round would collide with the row from the first.
    upsertHeaders.append(
        {QByteArrayLiteral("Prefer"), QByteArrayLiteral("resolution=merge-duplicates,return=minimal")});
    // 201 is expected in every round, including those that only update the existing row. Any other
    // status ends the bench through measure().
    const Figures upsertGateway = measure([&] {
        return http.send("POST",
                         QUrl(QString::fromUtf8(base + "/rest/v1/books?on_conflict=id,user_id&columns=id,user_id,"
                                                       "title,quantity,tags,date_added")),
                         upsertHeaders, row)
                   .status == 201;
    });
    const Figures upsertFloor = measure([&] {
        return direct
            .as(ann.userID,
                QStringLiteral("insert into books (id, user_id, title, quantity, tags, date_added) select id, user_id, "
                               "title, quantity, tags, date_added from json_populate_recordset(null::books, $1::json) "
                               "on conflict (id, user_id) do update set title = excluded.title, quantity = "
                               "excluded.quantity, tags = excluded.tags, date_added = excluded.date_added"),
                {row})
            .ok();
    });
    print("one-row upsert", upsertGateway, upsertFloor);

    QList<QPair<QByteArray, QByteArray>> singleHeaders = headers;
    // Asks for one JSON object in place of an array, the form a client uses when it expects a
    // single row.
    singleHeaders.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.pgrst.object+json")});
    const QByteArray ask = R"({"p_lender_email":"bo@x.org","p_book_title":"Dune"})";
    // The same request is made 200 times here and 200 times more in the floor, so the procedure
    // must go on accepting a repeated request for the same title.
    const Figures rpcGateway = measure([&] {
        return http.send("POST", QUrl(QString::fromUtf8(base + "/rest/v1/rpc/create_borrow_request")), singleHeaders,
                         ask)
                   .status == 200;
    });
    const Figures rpcFloor = measure([&] {
        return direct
            .as(ann.userID, QStringLiteral("select row_to_json(r)::text from create_borrow_request(p_lender_email => "
                                           "'bo@x.org', p_book_title => 'Dune') r"))
            .ok();
    });
    print("procedure call (single row)", rpcGateway, rpcFloor);
    std::printf("%d rounds each, one request per connection, Unix socket to the database\n", rounds);

    const BackendGateway::Session fay = gateway.issueSession(QStringLiteral("fay@x.org"));
    QElapsedTimer seeding;
    seeding.start();
    if (!seedScale(direct, fay.userID, bo.userID))
        return 1;
    std::printf("\nat scale: %s books, %s people, %s accounts (seeded in %.1f s)\n",
                qPrintable(direct.admin(QStringLiteral("select count(*) from books")).text()),
                qPrintable(direct.admin(QStringLiteral("select count(*) from borrowers")).text()),
                qPrintable(direct.admin(QStringLiteral("select count(*) from profiles")).text()),
                double(seeding.elapsed()) / 1000);
    friendLibraryPages(direct, gateway, http, fay.userID, bo);
    // Last, because it adds 40,000 people to Bo's list and switches the triggers on borrowers off
    // for a time.
    peopleUpsert(direct, bo);
    return 0;
}
