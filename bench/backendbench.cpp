// Cloud backend figures: the private cluster's start, and gateway round trips beside the database floor
// (the same work straight through libpq as `authenticated` under row security) measured in the same run.
#include "runfigures.h"
#include "support/backend/backendgateway.h"
#include "support/backend/backendsql.h"
#include "support/backend/blockinghttp.h"
#include "support/backend/testpostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

constexpr int rounds = 200;

struct Figures {
    double p50 = 0, p95 = 0;
};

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
    return {times[rounds / 2], times[rounds * 95 / 100]};
}

void print(const char *what, const Figures &gateway, const Figures &floor)
{
    std::printf("%-34s gateway p50 %7.2f ms  p95 %7.2f ms   database floor p50 %7.2f ms  p95 %7.2f ms\n", what,
                gateway.p50, gateway.p95, floor.p50, floor.p95);
}

} // namespace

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
    BackendSql direct(postgres.connect(database));

    const Figures readGateway = measure([&] {
        const auto answer = http.send(
            "GET",
            QUrl(QString::fromUtf8(base + "/rest/v1/books?select=*&user_id=eq." + uid + "&order=id.asc&limit=1000")),
            headers);
        return answer.status == 200 && answer.body.size() > 100000;
    });
    const Figures readFloor = measure([&] {
        return direct
            .as(ann.userID,
                QStringLiteral("select coalesce(json_agg(t), '[]')::text from (select * from books where "
                               "user_id = $1 order by id limit 1000) t"),
                {uid})
            .ok();
    });
    print("GET of 1,000 books", readGateway, readFloor);

    const QString book = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray row = QStringLiteral(R"([{"id":"%1","user_id":"%2","title":"Dune","quantity":1,"tags":[],)"
                                          R"("date_added":"2024-03-01T10:00:00.000Z"}])")
                               .arg(book, ann.userID)
                               .toUtf8();
    QList<QPair<QByteArray, QByteArray>> upsertHeaders = headers;
    upsertHeaders.append(
        {QByteArrayLiteral("Prefer"), QByteArrayLiteral("resolution=merge-duplicates,return=minimal")});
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
    singleHeaders.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.pgrst.object+json")});
    const QByteArray ask = R"({"p_lender_email":"bo@x.org","p_book_title":"Dune"})";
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
    return 0;
}
