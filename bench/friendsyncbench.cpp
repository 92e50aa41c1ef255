// One friend-library run against the loopback gateway: 20 mutual friends with 1,000 books each and one with
// 2,500 (wall time and requests, counted at the gateway), the same run again with nothing changed, and the
// requests of one tick of the Friends screen (the invitations, then the friends' libraries).
#include "benchbackend.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "runfigures.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "support/backend/backendgateway.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

using namespace tomekeeper;

namespace {

// Gateway requests sorted by endpoint. Whatever fits none of the known ones lands in `other`, so
// total() equals the number of requests recorded.
struct Requests {
    int lists = 0;
    int pages = 0;
    int invitations = 0;
    int other = 0;
    int total() const { return lists + pages + invitations + other; }
};

// Counts what the gateway has recorded since its last clearRequests(), so a caller clears first
// and counts once the work has ended. Targets are compared by their beginning, because a query
// string may follow the path.
Requests countRequests(const BackendGateway &gateway)
{
    Requests counted;
    for (const BackendGateway::RecordedRequest &request : gateway.requests()) {
        if (request.target.startsWith(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends")))
            ++counted.lists;
        else if (request.target.startsWith(QStringLiteral("/rest/v1/rpc/get_mutual_friend_library")))
            ++counted.pages;
        else if (request.target.startsWith(QStringLiteral("/rest/v1/friend_invitations")))
            ++counted.invitations;
        else
            ++counted.other;
    }
    return counted;
}

// A friend account with its books, mutual with `user`.
bool seedFriend(BackendGateway &gateway, const QString &user, const QString &email, int books)
{
    // The new account's id comes back as text, ready to be bound as a parameter in the two inserts
    // below.
    const PgResult made =
        gateway.sql(QStringLiteral("insert into auth.users (email) values ($1) returning id::text"), {email.toUtf8()});
    if (!made.ok() || made.rows() != 1)
        return false;
    const QByteArray friendID = made.value();
    // The invitation is inserted only if the books went in. The books are numbered from 1 and
    // share at most 97 authors, "Author 0" to "Author 96", and generate_series makes them inside
    // the database in a single statement. With `books` at 0 the series is empty and the friend
    // simply has no books.
    return gateway
               .sql(QStringLiteral("insert into books (id, user_id, title, author, quantity, date_added) "
                                   "select gen_random_uuid(), $1, 'Book ' || n, 'Author ' || (n % 97), 1, now() "
                                   "from generate_series(1, $2::int) n"),
                    {friendID, QByteArray::number(books)})
               .ok() &&
           gateway
               .sql(QStringLiteral("insert into friend_invitations (sender_id, recipient_id, sender_name, "
                                   "sender_email, recipient_name, recipient_email, status) "
                                   "values ($1, $2, 'Friend', $3, 'Ann', 'ann@x.org', 'accepted')"),
                    {friendID, user.toUtf8(), email.toUtf8()})
               .ok();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption friendsOption(QStringLiteral("friends"), QStringLiteral("Mutual friends of 1,000 books."),
                                     QStringLiteral("N"), QStringLiteral("20"));
    QCommandLineOption booksOption(QStringLiteral("books"), QStringLiteral("Books of the one large friend."),
                                   QStringLiteral("M"), QStringLiteral("2500"));
    parser.addOptions({friendsOption, booksOption});
    parser.addHelpOption();
    parser.process(app);
    // toInt() yields 0 for text that is no number; 0 friends still leaves the one large friend.
    const int friendCount = parser.value(friendsOption).toInt();
    const int largeBooks = parser.value(booksOption).toInt();

    // Sends the standard paths to Qt's test locations, away from the user's own data, and so has
    // to come before anything asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    BenchBackend backend;
    if (!backend.start())
        return 1;
    BackendGateway &gateway = backend.gateway();
    ModelContext *library = backend.openLibrary();
    if (!library)
        return 1;
    ModelContext &context = *library;
    context.setAutosaveDelay(0);

    const BenchAccount ann = backend.signIn(QStringLiteral("ann@x.org"), context);
    CloudSession &session = *ann.session;
    if (!session.isSignedIn()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    // The friends on the backend, and a person for each on this computer.
    const QString user = session.userID()->toString(QUuid::WithoutBraces);
    std::vector<Borrower *> people;
    int totalBooks = 0;
    // The bound is inclusive: indexes below friendCount are the friends with 1,000 books, and the
    // last index is the large one. The defaults give 21 friends and 20 × 1,000 + 2,500 = 22,500
    // books.
    for (int i = 0; i <= friendCount; ++i) {
        const QString email = QStringLiteral("friend%1@x.org").arg(i);
        const int books = i == friendCount ? largeBooks : 1000;
        if (!seedFriend(gateway, user, email, books)) {
            std::fprintf(stderr, "seeding failed\n");
            return 1;
        }
        totalBooks += books;
        // The person carries the same email as the account seeded above, and `people` is what each
        // sync below is given.
        people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Friend %1").arg(i), email)));
    }
    if (!context.save()) {
        std::fprintf(stderr, "%s\n", qPrintable(context.lastError().description()));
        return 1;
    }
    // Covers are looked up elsewhere; this edition finds none.
    auto run = [&] {
        // Without this the second run would also count the requests of the first.
        gateway.clearRequests();
        bool ended = false;
        const double ms = bench::millisecondsOf([&] {
            // The sync reports its end through the callback, so the timed function waits for
            // `ended` before it returns. It returns false if the wait runs out or the session
            // holds a sync error.
            session.syncFriendLibraries(context, people, [&] { ended = true; });
            return waitFor([&] { return ended; }, 300000) && !session.lastSyncError();
        });
        return std::pair(ms, countRequests(gateway));
    };

    int floorPages = 0;
    int targetPages = 0;
    for (int i = 0; i <= friendCount; ++i) {
        const int books = i == friendCount ? largeBooks : 1000;
        // With pages of 1,000, a reader that stops only at a page that is not full needs one more
        // request after a full one: 1,000 books take 2 pages and 2,500 take 3. By default that is
        // 20 × 2 + 3 = 43.
        floorPages += books / 1000 + 1;
        // Rounded up, with at least one page for an empty library: 1,000 books take 1 page and
        // 2,500 take 3, by default 20 + 3 = 23.
        targetPages += std::max(1, (books + 999) / 1000);
    }
    // This has to be the first sync, while the local library holds no friend books; the steady run
    // below relies on what it stored.
    const auto [firstMs, first] = run();
    std::printf("first run, %d mutual friends (%d of 1,000 books, one of %d), %d books: %.1f ms, %d libraries, %d "
                "friend books\n",
                friendCount + 1, friendCount, largeBooks, totalBooks, firstMs, int(context.count<FriendLibrary>()),
                int(context.count<FriendBook>()));
    // The total also includes invitation and other requests, so it can exceed the two parts
    // printed beside it.
    std::printf("  requests: %d (%d list + %d library pages); target 1 list + %d pages (one per 1,000 books), "
                "floor of keyset paging %d pages (a full page asks once more)\n",
                first.total(), first.lists, first.pages, targetPages, floorPages);
    const auto [steadyMs, steady] = run();
    std::printf("steady run, nothing changed: %.1f ms, %d requests\n", steadyMs, steady.total());

    // One tick of the Friends screen: the invitations, then the friends' libraries.
    gateway.clearRequests();
    bool ticked = false;
    const double tickMs = bench::millisecondsOf([&] {
        // The library sync starts inside the invitations callback, so the two steps run one after
        // the other and `ticked` marks the end of both.
        session.refreshFriendInvitations([&] {
            session.syncFriendLibraries(context, people, [&] { ticked = true; });
        });
        return waitFor([&] { return ticked; }, 300000) && !session.lastSyncError();
    });
    const Requests tick = countRequests(gateway);
    std::printf("one Friends-screen tick: %.1f ms, %d requests (%d invitation read + %d list + %d library pages)\n",
                tickMs, tick.total(), tick.invitations, tick.lists, tick.pages);
    // A negative time counts as a failed run. The request counts are printed for comparison with
    // the targets and do not affect the exit status.
    return firstMs < 0 || steadyMs < 0 || tickMs < 0 ? 1 : 0;
}
