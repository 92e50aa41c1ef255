#include "services/cloud/friendlibrarysyncservice.h"

#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "services/cloud/syncrows.h"
#include "services/cloud/syncrun.h"
#include "services/imports/libraryimportservice.h"
#include "store/modelcontext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <memory>

namespace tomekeeper {

namespace {

const QString friendsProcedure = QStringLiteral("list_mutual_cloud_friends");
const QString libraryProcedure = QStringLiteral("get_mutual_friend_library");
const QString disconnectProcedure = QStringLiteral("disconnect_cloud_friend");
const QString friendEmailParameter = QStringLiteral("p_friend_email");

// One row of the mutual friends.
struct RemoteCloudFriend {
    QUuid friendUserID;
    QString friendName;
    QString friendEmail;

    static std::optional<RemoteCloudFriend> fromJson(const QJsonObject &row)
    {
        BackendRowReader read(row);
        RemoteCloudFriend cloudFriend{read.uuid("friend_user_id"), read.text("friend_name"), read.text("friend_email")};
        if (!read.isValid())
            return std::nullopt;
        return cloudFriend;
    }
};

// One book of a mutual friend's library; every row repeats the friend.
struct RemoteFriendBook {
    RemoteCloudFriend owner;
    QUuid bookID;
    QString title;
    std::optional<QString> author;
    bool wasAvailable = false;

    static std::optional<RemoteFriendBook> fromJson(const QJsonObject &row)
    {
        const std::optional<RemoteCloudFriend> owner = RemoteCloudFriend::fromJson(row);
        BackendRowReader read(row);
        RemoteFriendBook book{owner.value_or(RemoteCloudFriend{}), read.uuid("book_id"), read.text("title"),
                              read.optionalText("author"), read.flag("was_available")};
        if (!owner || !read.isValid())
            return std::nullopt;
        return book;
    }
};

// A friend to visit: the e-mail key and the people who carry it, first one first.
struct FriendKey {
    QString key;
    std::vector<Borrower *> people;
};

struct Run : SyncRun {
    FriendLibrarySyncService::CoverFetch fetchCovers;
    std::vector<FriendKey> keys;
    QHash<QString, RemoteCloudFriend> mutualByEmail;
    size_t next = 0;
    std::vector<FriendBook *> coverless;
};
using RunPtr = std::shared_ptr<Run>;

// Who among the people still carries the key: a person removed, or given another e-mail, while the run went
// on is no longer asked for. Their preferred name is the first such person's.
const Borrower *stillListed(const FriendKey &friendKey)
{
    for (const Borrower *person : friendKey.people) {
        if (person->isLive() && !person->isRemoved() &&
            FriendLibrarySyncService::emailKey(person->contactInfo()) == friendKey.key)
            return person;
    }
    return nullptr;
}

// The friend's library on this computer, found by account id, then by e-mail, else a new one; its identity,
// name, e-mail and dates are written afresh either way.
FriendLibrary *chooseLibrary(const RemoteCloudFriend &cloudFriend, const QString &preferredName, ModelContext &context)
{
    const std::optional<std::vector<FriendLibrary *>> libraries = context.tryFetch<FriendLibrary>();
    if (!libraries)
        return nullptr;
    FriendLibrary *chosen = nullptr;
    for (FriendLibrary *library : *libraries) {
        if (library->cloudUserID() == cloudFriend.friendUserID) {
            chosen = library;
            break;
        }
    }
    if (!chosen) {
        for (FriendLibrary *library : *libraries) {
            if (library->email() &&
                QString::compare(*library->email(), cloudFriend.friendEmail, Qt::CaseInsensitive) == 0) {
                chosen = library;
                break;
            }
        }
    }
    if (!chosen) {
        const QDateTime now = DayCalendar::current().now();
        chosen = context.insert(std::make_unique<FriendLibrary>(cloudFriend.friendUserID, cloudFriend.friendName,
                                                                cloudFriend.friendEmail, now, now));
    }
    chosen->setId(cloudFriend.friendUserID);
    chosen->setCloudUserID(cloudFriend.friendUserID);
    const QString name = TextUtils::trimmedWhitespaceAndNewlines(preferredName);
    chosen->setName(name.isEmpty() ? cloudFriend.friendName : name);
    chosen->setEmail(cloudFriend.friendEmail);
    chosen->setExportDate(DayCalendar::current().now());
    chosen->setDateImported(DayCalendar::current().now());
    return chosen;
}

// Makes the library's books exactly the rows: books whose id the rows keep are updated in place (their cover
// stays), the others go, new ids become new books. A book id the backend repeats gives one book, taken from
// its first row. Returns the library's books without a cover.
std::vector<FriendBook *> replaceBooks(FriendLibrary &library, const QList<RemoteFriendBook> &rows,
                                       ModelContext &context)
{
    QSet<QUuid> kept;
    kept.reserve(qsizetype(rows.size()));
    for (const RemoteFriendBook &row : rows)
        kept.insert(row.bookID);
    const std::vector<FriendBook *> existing = library.books();
    QHash<QUuid, FriendBook *> byID;
    for (FriendBook *book : existing) {
        if (!kept.contains(book->id()))
            context.remove(*book);
        else if (!byID.contains(book->id()))
            byID.insert(book->id(), book);
    }
    QSet<QUuid> written;
    written.reserve(qsizetype(rows.size()));
    for (const RemoteFriendBook &row : rows) {
        if (written.contains(row.bookID))
            continue;
        written.insert(row.bookID);
        if (FriendBook *book = byID.value(row.bookID)) {
            book->setTitle(row.title);
            book->setAuthor(row.author);
            book->setWasAvailable(row.wasAvailable);
            continue;
        }
        FriendBook *book = context.insert(std::make_unique<FriendBook>(row.title, row.author, row.wasAvailable));
        book->setId(row.bookID);
        book->setLibrary(&library);
    }
    std::vector<FriendBook *> coverless;
    for (FriendBook *book : library.books()) {
        if (!book->hasCoverImageData())
            coverless.push_back(book);
    }
    return coverless;
}

void visitNext(const RunPtr &run);

void end(const RunPtr &run)
{
    if (!run->context->save())
        return run->finish(SyncOutcome::failed(run->context->lastError().description()));
    if (run->fetchCovers)
        run->fetchCovers(run->coverless);
    else
        LibraryImportService::fetchFriendBookCovers(run->coverless);
    run->finish(SyncOutcome::done());
}

void visitNext(const RunPtr &run)
{
    while (run->next < run->keys.size()) {
        const FriendKey &friendKey = run->keys[run->next++];
        const auto mutual = run->mutualByEmail.constFind(friendKey.key);
        if (mutual == run->mutualByEmail.constEnd() || !stillListed(friendKey))
            continue;
        const RemoteCloudFriend cloudFriend = *mutual;
        const QString key = friendKey.key;
        const size_t index = run->next - 1;
        const RestRequest read = RestRequest::rpc(libraryProcedure, QJsonObject{{friendEmailParameter, key}})
                                     .order(QStringLiteral("book_id"))
                                     .pageParameters(QStringLiteral("p_after_book_id"), QStringLiteral("p_limit"));
        run->client->fetchAll(
            read, [run, cloudFriend, index](const QJsonArray &rows, const std::optional<BackendError> &error) {
                if (!run->isCurrent())
                    return;
                if (error)
                    return run->finish(SyncOutcome::failed(error->description()));
                const std::optional<QList<RemoteFriendBook>> books = readBackendRows<RemoteFriendBook>(rows);
                if (!books)
                    return run->finish(SyncOutcome::failed(BackendError::unreadableAnswer().description()));
                // The person may have been removed while the books were read; the name stays theirs all the same.
                const Borrower *named = stillListed(run->keys[index]);
                const QString preferredName = named ? named->name() : run->keys[index].people.front()->name();
                // The friend's identity comes with the books when there are any.
                const RemoteCloudFriend &owner = books->isEmpty() ? cloudFriend : books->front().owner;
                FriendLibrary *library = chooseLibrary(owner, preferredName, *run->context);
                if (!library)
                    return run->finish(SyncOutcome::failed(SyncRows::libraryUnreadable()));
                const std::vector<FriendBook *> coverless = replaceBooks(*library, *books, *run->context);
                run->coverless.insert(run->coverless.end(), coverless.begin(), coverless.end());
                visitNext(run);
            });
        return;
    }
    end(run);
}

} // namespace

std::optional<QString> FriendLibrarySyncService::emailKey(const std::optional<QString> &contact)
{
    const QString key = SyncRows::emailKey(contact);
    if (!key.contains(QLatin1Char('@')))
        return std::nullopt;
    return key;
}

void FriendLibrarySyncService::sync(BackendClient &client, ModelContext &context,
                                    const std::vector<Borrower *> &friends, StillCurrent stillCurrent, SyncDone done,
                                    CoverFetch fetchCovers)
{
    auto run = std::make_shared<Run>();
    run->client = &client;
    run->context = &context;
    run->stillCurrent = std::move(stillCurrent);
    run->done = std::move(done);
    run->fetchCovers = std::move(fetchCovers);
    QHash<QString, size_t> keyIndex;
    for (Borrower *person : friends) {
        const std::optional<QString> key = emailKey(person->contactInfo());
        if (!key)
            continue;
        const auto found = keyIndex.constFind(*key);
        if (found != keyIndex.constEnd()) {
            run->keys[*found].people.push_back(person);
            continue;
        }
        keyIndex.insert(*key, run->keys.size());
        run->keys.push_back({*key, {person}});
    }

    // Asked on every run, even with no e-mail to look for.
    // Paged like every list: the service answers at most a fixed number of rows per request.
    const RestRequest read = RestRequest::rpc(friendsProcedure).order(QStringLiteral("friend_user_id"));
    client.fetchAll(read, [run](const QJsonArray &all, const std::optional<BackendError> &error) {
        if (!run->isCurrent())
            return;
        if (error)
            return run->finish(SyncOutcome::failed(error->description()));
        const std::optional<QList<RemoteCloudFriend>> rows = readBackendRows<RemoteCloudFriend>(all);
        if (!rows)
            return run->finish(SyncOutcome::failed(BackendError::unreadableAnswer().description()));
        // E-mails lower-cased, not trimmed; should the backend list one twice, the first row counts.
        for (const RemoteCloudFriend &row : *rows) {
            const QString key = row.friendEmail.toLower();
            if (!run->mutualByEmail.contains(key))
                run->mutualByEmail.insert(key, row);
        }
        visitNext(run);
    });
}

void FriendLibrarySyncService::disconnect(BackendClient &client, const QString &friendEmail, DisconnectDone done)
{
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(friendEmail);
    if (!trimmed.contains(QLatin1Char('@')))
        return done(std::nullopt);
    client.send(RestRequest::rpc(disconnectProcedure, QJsonObject{{friendEmailParameter, trimmed.toLower()}}),
                [done](const BackendClient::Reply &reply) { done(reply.error); });
}

} // namespace tomekeeper
