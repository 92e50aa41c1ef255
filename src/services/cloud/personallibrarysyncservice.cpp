/*
 * Brings one account's book rows in the backend and the local books into agreement through a chain
 * of asynchronous steps. The run sends recent local deletions, reads the account's rows, adopts
 * new ones and plans the rest, downloads covers, uploads covers, upserts rows, deletes duplicate
 * rows and saves the context. A step starts its successor from the last reply, and they share one
 * Run that the pending callbacks keep alive. Apart from cover downloads, a failed request handled
 * here finishes the run before the save, while what was already sent stays in the backend. The
 * static functions at the end set the rules for matching, merging, cover paths and tags.
 */
#include "services/cloud/personallibrarysyncservice.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "services/cloud/coveruploadledger.h"
#include "services/cloud/syncrows.h"
#include "services/cloud/syncrun.h"
#include "services/imports/coverimagefile.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <utility>

namespace tomekeeper {

namespace {

const QString booksTable = QStringLiteral("books");

// Given to the batch upsert along with the rows. The names are the keys rowFor writes, so a column
// added here belongs there and in readRow as well.
const QStringList &bookColumns()
{
    static const QStringList columns{QStringLiteral("id"),
                                     QStringLiteral("user_id"),
                                     QStringLiteral("title"),
                                     QStringLiteral("author"),
                                     QStringLiteral("notes"),
                                     QStringLiteral("raw_scan_text"),
                                     QStringLiteral("genre"),
                                     QStringLiteral("quantity"),
                                     QStringLiteral("storage_location"),
                                     QStringLiteral("tags"),
                                     QStringLiteral("on_wishlist"),
                                     QStringLiteral("wishlist_folder"),
                                     QStringLiteral("cover_image_path"),
                                     QStringLiteral("date_added")};
    return columns;
}

// One row of `books`.
struct RemoteBook {
    QUuid id;
    QUuid userID;
    QString title;
    std::optional<QString> author;
    std::optional<QString> notes;
    std::optional<QString> rawScanText;
    std::optional<QString> genre;
    qint64 quantity = 0;
    std::optional<QString> storageLocation;
    QStringList tags;
    bool onWishlist = false;
    std::optional<QString> wishlistFolder;
    std::optional<QString> coverImagePath;
    QDateTime dateAdded;
};

// Refuses a negative quantity, and tags that are not an array of strings. One refused row makes
// readRows fail the whole run.
std::optional<RemoteBook> readRow(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject row = value.toObject();
    BackendRowReader read(row);
    RemoteBook book;
    book.id = read.uuid("id");
    book.userID = read.uuid("user_id");
    book.title = read.text("title");
    book.author = read.optionalText("author");
    book.notes = read.optionalText("notes");
    book.rawScanText = read.optionalText("raw_scan_text");
    book.genre = read.optionalText("genre");
    book.storageLocation = read.optionalText("storage_location");
    book.onWishlist = read.flag("on_wishlist");
    book.wishlistFolder = read.optionalText("wishlist_folder");
    book.coverImagePath = read.optionalText("cover_image_path");
    book.dateAdded = read.date("date_added");
    book.quantity = read.wholeNumber("quantity");
    const QJsonValue tags = row.value(QStringLiteral("tags"));
    // The reader is asked once, after the last read, so a bad column anywhere above is caught
    // here.
    if (!read.isValid() || book.quantity < 0 || !tags.isArray())
        return std::nullopt;
    for (const QJsonValue &tag : tags.toArray()) {
        if (!tag.isString())
            return std::nullopt;
        book.tags.append(tag.toString());
    }
    return book;
}

// Builds the row from the book's present state. The location sent is the effective one, and the
// comma-separated tag text goes out as an array. The cover path comes from the caller, because a
// book without a picture here may still have one named in its row.
QJsonObject rowFor(const Book &book, const QUuid &userID, const std::optional<QString> &coverPath)
{
    QJsonObject row;
    row.insert(QStringLiteral("id"), uuidText(book.id()));
    row.insert(QStringLiteral("user_id"), uuidText(userID));
    row.insert(QStringLiteral("title"), book.title());
    SyncRows::putOptional(row, QStringLiteral("author"), book.author());
    SyncRows::putOptional(row, QStringLiteral("notes"), book.notes());
    SyncRows::putOptional(row, QStringLiteral("raw_scan_text"), book.rawScanText());
    SyncRows::putOptional(row, QStringLiteral("genre"), book.genre());
    // A double holds whole numbers exactly up to 2^53.
    row.insert(QStringLiteral("quantity"), double(book.quantity()));
    SyncRows::putOptional(row, QStringLiteral("storage_location"), book.effectiveLocation());
    row.insert(QStringLiteral("tags"), QJsonArray::fromStringList(PersonalLibrarySyncService::tagList(book.tags())));
    row.insert(QStringLiteral("on_wishlist"), book.onWishlist());
    SyncRows::putOptional(row, QStringLiteral("wishlist_folder"), book.wishlistFolder());
    SyncRows::putOptional(row, QStringLiteral("cover_image_path"), coverPath);
    row.insert(QStringLiteral("date_added"), wireDate(book.dateAdded()));
    return row;
}

// The new book takes the row's id, so later runs match the two by id even if the title changes.
// The cover is not set here; downloadCovers fetches it afterwards.
Book *adopt(const RemoteBook &row, ModelContext &context)
{
    auto book = std::make_unique<Book>(row.title);
    book->setId(row.id);
    book->setAuthor(row.author);
    book->setNotes(row.notes);
    book->setRawScanText(row.rawScanText);
    book->setGenre(row.genre);
    book->setQuantity(row.quantity);
    book->setOnWishlist(row.onWishlist);
    book->setWishlistFolder(row.wishlistFolder);
    book->setDateAdded(row.dateAdded);
    book->setRawLocation(row.storageLocation);
    book->setStorageLocation(row.storageLocation);
    // An empty array becomes no tags at all; "a" and "b" become "a, b", which tagList splits back
    // into the same two.
    book->setTags(row.tags.isEmpty() ? std::nullopt : std::optional<QString>(row.tags.join(QStringLiteral(", "))));
    return context.insert(std::move(book));
}

// Absent, empty and whitespace-only text all count as blank, so merge may fill any of them.
bool isBlank(const std::optional<QString> &text)
{
    return !text || TextUtils::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

// State of one sync, shared by its steps. The book pointers are borrowed from the context, and a
// book may be removed while a request is under way, so the cover steps check isLive before using
// one. The ledger may be null.
struct Run : SyncRun {
    QUuid user;
    CoverUploadLedger *ledger = nullptr;
    SyncOptions options;

    std::vector<QUuid> deletions;
    std::vector<RemoteBook> remote;
    std::vector<Book *> locals;
    // Adopted books with the path their row names for the cover.
    std::vector<std::pair<Book *, QString>> downloads;
    std::vector<Book *> covers;
    QJsonArray rows;
    std::vector<QUuid> duplicates;
    // Position in the list the current step walks. Deletions, downloads, covers and duplicates all
    // use it, so it must be back at zero when a step hands on to the next.
    size_t next = 0;
};
using RunPtr = std::shared_ptr<Run>;

void pushDeletions(const RunPtr &run);
void readRows(const RunPtr &run);
void downloadCovers(const RunPtr &run);
void uploadCovers(const RunPtr &run);
void upsertRows(const RunPtr &run);
void deleteDuplicates(const RunPtr &run);

// Filters on the account as well as the id, so the request cannot match a row of another account.
// The callers look only at the reply's error.
RestRequest deletion(const QUuid &bookID, const QUuid &userID)
{
    return RestRequest::from(booksTable)
        .remove()
        .eq(QStringLiteral("id"), uuidText(bookID))
        .eq(QStringLiteral("user_id"), uuidText(userID))
        .returnRepresentation();
}

// Sends one deletion and calls itself from the reply, so they go out one after another. This has
// to finish before the rows are read: a book deleted here would otherwise still be in the answer
// and be adopted again as new.
void pushDeletions(const RunPtr &run)
{
    if (run->next == run->deletions.size()) {
        run->next = 0;
        return readRows(run);
    }
    const QUuid id = run->deletions[run->next++];
    run->client->send(deletion(id, run->user), [run](const BackendClient::Reply &reply) {
        // Returning here sends nothing further, which ends the chain. The reply handlers in these
        // steps ask this before they touch the context or the lists.
        if (!run->isCurrent())
            return;
        if (reply.error)
            return run->finish(SyncOutcome::failed(reply.error->description()));
        pushDeletions(run);
    });
}

// Compares rows and local books by id and by identity, without waiting on the network, and fills
// the lists that the later steps work through. Local duplicates are merged first so that each
// identity names one local book.
void adoptAndPlan(const RunPtr &run)
{
    ModelContext &context = *run->context;
    const std::optional<std::vector<Book *>> fetched = context.tryFetch<Book>();
    if (!fetched)
        return run->finish(SyncOutcome::failed(SyncRows::libraryUnreadable()));
    // A book merged away here is no longer among the local ids, but its identity still is. Its old
    // row is therefore not adopted again below and ends up in the duplicates to delete.
    run->locals = PersonalLibrarySyncService::deduplicatedLocalBooks(*fetched, context);

    QSet<QUuid> localIDs;
    QHash<QString, Book *> localsByKey;
    localIDs.reserve(qsizetype(run->locals.size()));
    localsByKey.reserve(qsizetype(run->locals.size()));
    for (Book *book : run->locals) {
        localIDs.insert(book->id());
        localsByKey.insert(PersonalLibrarySyncService::identity(*book), book);
    }
    // Points into run->remote, which must not grow or be cleared while this map is in use. For a
    // repeated id the first row counts.
    QHash<QUuid, const RemoteBook *> remoteByID;
    for (const RemoteBook &row : run->remote) {
        if (!remoteByID.contains(row.id))
            remoteByID.insert(row.id, &row);
    }

    // New rows become books. A repeated id is adopted once: two books must never share an id.
    QSet<QUuid> adopted;
    for (const RemoteBook &row : run->remote) {
        // A row is new only when neither its id nor its identity is known here. Two new rows with
        // one identity but different ids both become books, and the local merge of a later run
        // joins them.
        if (localIDs.contains(row.id) || adopted.contains(row.id) ||
            localsByKey.contains(PersonalLibrarySyncService::identity(row.title, row.author, row.onWishlist)))
            continue;
        adopted.insert(row.id);
        // Adopted books are not added to run->locals, so this run neither writes their rows back
        // nor uploads their covers.
        Book *book = adopt(row, context);
        if (row.coverImagePath && PersonalLibrarySyncService::isDownloadableCoverPath(*row.coverImagePath, run->user))
            run->downloads.emplace_back(book, *row.coverImagePath);
    }

    // Every local book's row, as it stands now; a book without a cover keeps the path its row names.
    for (Book *book : run->locals) {
        std::optional<QString> path;
        if (book->hasCoverImageData()) {
            // The path is named before the file is sent. That holds because the uploads come
            // before the upsert and a failed upload ends the run.
            path = PersonalLibrarySyncService::coverPath(run->user, book->id());
            run->covers.push_back(book);
        } else if (const RemoteBook *row = remoteByID.value(book->id())) {
            path = row->coverImagePath;
        }
        // For a book known on both sides the local values win: the row is overwritten, and only
        // its cover path can survive from the old one.
        run->rows.append(rowFor(*book, run->user, path));
    }

    // Rows that repeat a local book under another id. A row of a local book's own id was just written.
    QSet<QUuid> doomed;
    for (const RemoteBook &row : run->remote) {
        const Book *local =
            localsByKey.value(PersonalLibrarySyncService::identity(row.title, row.author, row.onWishlist));
        // With local book 1 "Dune", a row 2 that also says "Dune" is a duplicate and goes. If 2 is
        // a local book since renamed "Emma", its stale row also finds book 1, but the check on
        // local ids spares it, because the upsert rewrites it. A repeated id is listed once.
        if (local && local->id() != row.id && !localIDs.contains(row.id) && !doomed.contains(row.id)) {
            doomed.insert(row.id);
            run->duplicates.push_back(row.id);
        }
    }
    // The planning is done and remoteByID is not used after this, so the rows can be released.
    run->remote.clear();
    run->next = 0;
    downloadCovers(run);
}

// Ordering by id gives the paged read a fixed sequence. The rows are all checked before
// adoptAndPlan starts, so an unreadable one stops the run with the local books unchanged.
void readRows(const RunPtr &run)
{
    const RestRequest read = RestRequest::from(booksTable)
                                 .select()
                                 .eq(QStringLiteral("user_id"), uuidText(run->user))
                                 .order(QStringLiteral("id"));
    run->client->fetchAll(read, [run](const QJsonArray &rows, const std::optional<BackendError> &error) {
        if (!run->isCurrent())
            return;
        if (error)
            return run->finish(SyncOutcome::failed(error->description()));
        run->remote.reserve(size_t(rows.size()));
        for (const QJsonValue &value : rows) {
            const std::optional<RemoteBook> row = readRow(value);
            if (!row)
                return run->finish(SyncOutcome::failed(SyncRows::unreadableRow(booksTable)));
            // Row security should answer only the caller's rows; a project set up wrongly must not mix accounts.
            if (row->userID == run->user)
                run->remote.push_back(*row);
        }
        adoptAndPlan(run);
    });
}

// Fetches one cover at a time. Whatever the result, the handler moves on to the next, so a missing
// picture cannot stop the books themselves from syncing.
void downloadCovers(const RunPtr &run)
{
    if (run->next == run->downloads.size()) {
        run->next = 0;
        return uploadCovers(run);
    }
    Book *book = run->downloads[run->next].first;
    const QString path = run->downloads[run->next].second;
    ++run->next;
    run->client->download(QString::fromLatin1(PersonalLibrarySyncService::bucket), path,
                          [run, book, path](const BackendClient::Reply &reply) {
                              if (!run->isCurrent())
                                  return;
                              // A cover that fails to come, is too large or is no image leaves the book without one.
                              if (!reply.error && reply.body.size() <= CoverImageFile::maximumBytes && book->isLive() &&
                                  CoverImageFile::isUsableImage(reply.body)) {
                                  book->setCoverImageData(reply.body);
                                  // Recorded as uploaded only when the file came from the very
                                  // path this book would upload to. A cover fetched from another
                                  // path stays unrecorded, so a later run uploads it to the book's
                                  // own path.
                                  if (run->ledger &&
                                      path == PersonalLibrarySyncService::coverPath(run->user, book->id()))
                                      run->ledger->record(book->id(), CoverUploadLedger::hash(reply.body));
                              }
                              downloadCovers(run);
                          });
}

// Passes over books that need no upload, starts at most one upload and returns; the reply enters
// the loop again at the next book.
void uploadCovers(const RunPtr &run)
{
    while (run->next < run->covers.size()) {
        Book *book = run->covers[run->next++];
        if (!book->isLive())
            continue;
        const std::optional<QByteArray> bytes = book->coverImageData();
        if (!bytes)
            continue;
        const QByteArray hash = CoverUploadLedger::hash(*bytes);
        // Skipped only when the option is on and the ledger knows this book with this hash. A
        // changed picture has another hash and is sent again.
        if (run->options.skipUploadedCovers && run->ledger && run->ledger->isUploaded(book->id(), hash))
            continue;
        // The id and hash are copied into the callback, so recording the upload does not need the
        // book, which may be gone by then.
        const QUuid id = book->id();
        run->client->upload(QString::fromLatin1(PersonalLibrarySyncService::bucket),
                            PersonalLibrarySyncService::coverPath(run->user, id), *bytes,
                            PersonalLibrarySyncService::coverContentType(*bytes),
                            [run, id, hash](const std::optional<BackendError> &error) {
                                if (!run->isCurrent())
                                    return;
                                // Unlike a failed download this ends the run, since the row about
                                // to be written names the file.
                                if (error)
                                    return run->finish(SyncOutcome::failed(error->description()));
                                if (run->ledger)
                                    run->ledger->record(id, hash);
                                uploadCovers(run);
                            });
        return;
    }
    run->covers.clear();
    // Reset for deleteDuplicates, the next step here to walk a list with it.
    run->next = 0;
    upsertRows(run);
}

// Moves the rows out of the run, leaving its array empty. Duplicates are deleted only after the
// batches are through, so the surviving book's row is in the backend before its copies go.
void upsertRows(const RunPtr &run)
{
    upsertInBatches(run, booksTable, bookColumns(), std::exchange(run->rows, {}), run->options.batchSize,
                    [run] { deleteDuplicates(run); });
}

// Deletes one row per reply, as pushDeletions does, and then ends the run with its only save.
// Adopted books, local merges and downloaded covers are all committed together here.
void deleteDuplicates(const RunPtr &run)
{
    if (run->next < run->duplicates.size()) {
        const QUuid id = run->duplicates[run->next++];
        run->client->send(deletion(id, run->user), [run](const BackendClient::Reply &reply) {
            if (!run->isCurrent())
                return;
            if (reply.error)
                return run->finish(SyncOutcome::failed(reply.error->description()));
            deleteDuplicates(run);
        });
        return;
    }
    // Times the save alone, not the network steps; the result is handed on with the outcome.
    QElapsedTimer saving;
    saving.start();
    if (!run->context->save())
        return run->finish(SyncOutcome::failed(run->context->lastError().description()));
    run->finish(SyncOutcome::done(saving.elapsed()));
}

} // namespace

// Sets up the run and picks the deletions to send. The client, context and ledger are kept as
// plain references or pointers, so they must outlive the run.
void PersonalLibrarySyncService::sync(BackendClient &client, const QUuid &userID, ModelContext &context,
                                      CoverUploadLedger *ledger, StillCurrent stillCurrent, SyncDone done,
                                      SyncOptions options)
{
    auto run = std::make_shared<Run>();
    run->client = &client;
    run->user = userID;
    run->context = &context;
    run->ledger = ledger;
    run->stillCurrent = std::move(stillCurrent);
    // The ledger is saved however the run ends, before the caller hears of it.
    run->done = [ledger, done = std::move(done)](const SyncOutcome &outcome) {
        if (ledger)
            ledger->save();
        done(outcome);
    };
    run->options = options;

    const std::optional<std::vector<DeletedBook *>> snapshots = context.tryFetch<DeletedBook>();
    if (!snapshots)
        return run->finish(SyncOutcome::failed(SyncRows::libraryUnreadable()));
    // Sent deletions are not marked, so each run repeats those made after the cutoff. One made
    // exactly at the cutoff is left out.
    const QDateTime cutoff = DayCalendar::current().now().addSecs(-deletionResendSeconds);
    for (const DeletedBook *snapshot : *snapshots) {
        if (snapshot->deletedAt() > cutoff)
            run->deletions.push_back(snapshot->bookID());
    }
    // With no deletions to send this goes straight on to reading the rows.
    pushDeletions(run);
}

// Groups the books by identity, keeps one per group and returns the keepers in the order their
// groups were first met. The others are merged into the keeper and removed from the context, but
// nothing is saved here.
std::vector<Book *> PersonalLibrarySyncService::deduplicatedLocalBooks(const std::vector<Book *> &books,
                                                                       ModelContext &context)
{
    // Maps an identity to an index into groups, which stays valid while that vector grows.
    QHash<QString, qsizetype> groupOf;
    std::vector<std::vector<Book *>> groups;
    for (Book *book : books) {
        const QString key = identity(*book);
        const auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            groupOf.insert(key, qsizetype(groups.size()));
            groups.push_back({book});
        } else {
            groups[size_t(*it)].push_back(book);
        }
    }
    std::vector<Book *> kept;
    kept.reserve(groups.size());
    for (const std::vector<Book *> &group : groups) {
        Book *keeper = group.front();
        for (Book *book : group) {
            // The comparison is strict, so on a full tie the book met first stays the keeper.
            if (preferred(*book, *keeper))
                keeper = book;
        }
        for (Book *duplicate : group) {
            if (duplicate == keeper)
                continue;
            // Details and loans must move over before the duplicate is removed further down.
            merge(*duplicate, *keeper);
            // The loop runs over a copy of the list, so giving a loan to the keeper cannot disturb
            // it.
            const std::vector<Loan *> loans = duplicate->loans();
            for (Loan *loan : loans)
                loan->setBook(keeper);
            // Free copies never go negative: the keeper owns at least the copies now lent out from it.
            keeper->setQuantity(std::max(keeper->quantity(), qint64(keeper->activeLoans().size())));
            context.remove(*duplicate);
        }
        kept.push_back(keeper);
    }
    return kept;
}

// Trims and lower-cases title and author, so " Dune " on the shelf without an author gives
// "shelf|dune|". A missing author and a blank one give the same key, while a wished-for book never
// matches an owned one.
QString PersonalLibrarySyncService::identity(const QString &title, const std::optional<QString> &author, bool wishlist)
{
    return (wishlist ? QStringLiteral("wish") : QStringLiteral("shelf")) + QLatin1Char('|') +
           TextUtils::trimmedWhitespaceAndNewlines(title).toLower() + QLatin1Char('|') +
           (author ? TextUtils::trimmedWhitespaceAndNewlines(*author).toLower() : QString());
}

QString PersonalLibrarySyncService::identity(const Book &book)
{
    return identity(book.title(), book.author(), book.onWishlist());
}

// One point each for a cover, notes, genre, location and tags, so the score runs from 0 to 5.
int PersonalLibrarySyncService::detailScore(const Book &book)
{
    return int(book.hasCoverImageData()) + int(!isBlank(book.notes())) + int(!isBlank(book.genre())) +
           int(book.effectiveLocation().has_value()) + int(!isBlank(book.tags()));
}

// More detail wins whatever the dates; on equal scores the book added earlier wins.
bool PersonalLibrarySyncService::preferred(const Book &first, const Book &second)
{
    const int a = detailScore(first);
    const int b = detailScore(second);
    if (a != b)
        return a > b;
    return first.dateAdded() < second.dateAdded();
}

// Fills only the keeper's gaps, so a detail it already has is never overwritten. Title, author and
// wishlist flag are left alone because both books share one identity, differing at most in letter
// case and outer spaces.
void PersonalLibrarySyncService::merge(Book &duplicate, Book &keeper)
{
    if (!keeper.hasCoverImageData() && duplicate.hasCoverImageData())
        keeper.setCoverImageData(duplicate.coverImageData());
    if (isBlank(keeper.notes()))
        keeper.setNotes(duplicate.notes());
    if (isBlank(keeper.genre()))
        keeper.setGenre(duplicate.genre());
    if (!keeper.effectiveLocation())
        keeper.setLocation(duplicate.effectiveLocation());
    if (isBlank(keeper.tags()))
        keeper.setTags(duplicate.tags());
    if (isBlank(keeper.rawScanText()))
        keeper.setRawScanText(duplicate.rawScanText());
    // Takes the larger quantity rather than the sum: 2 and 3 give 3, since both records may
    // describe the same copies.
    keeper.setQuantity(std::max(keeper.quantity(), duplicate.quantity()));
    // The merged book keeps the earlier of the two dates.
    if (duplicate.dateAdded() < keeper.dateAdded())
        keeper.setDateAdded(duplicate.dateAdded());
}

// Gives account id, slash, book id and ".image", in lower case. isDownloadableCoverPath accepts
// only this form, so the two must change together.
QString PersonalLibrarySyncService::coverPath(const QUuid &userID, const QUuid &bookID)
{
    return userID.toString(QUuid::WithoutBraces).toLower() + QLatin1Char('/') +
           bookID.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".image");
}

// Accepts a path only when it has the form coverPath builds and lies in this account's folder.
// Upper-case ids, further folders and another account's id are refused. The book id in it may
// differ from the row's.
bool PersonalLibrarySyncService::isDownloadableCoverPath(const QString &path, const QUuid &userID)
{
    // Anchored at both ends of the whole text: a plain "$" would also let a trailing line break through.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral(
        "([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
        "[0-9a-f]{4}-[0-9a-f]{12}\\.image")));
    const QRegularExpressionMatch match = form.match(path);
    return match.hasMatch() && match.captured(1) == userID.toString(QUuid::WithoutBraces).toLower();
}

// Judges by the bytes themselves, as no file name is at hand. A format Qt does not recognise comes
// back empty and, like one missing from the table, is sent as image/jpeg.
QString PersonalLibrarySyncService::coverContentType(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    static const QHash<QByteArray, QString> types{
        {"jpeg", QStringLiteral("image/jpeg")}, {"jpg", QStringLiteral("image/jpeg")},
        {"png", QStringLiteral("image/png")},   {"gif", QStringLiteral("image/gif")},
        {"webp", QStringLiteral("image/webp")}, {"heic", QStringLiteral("image/heic")},
        {"heif", QStringLiteral("image/heif")}, {"tif", QStringLiteral("image/tiff")},
        {"tiff", QStringLiteral("image/tiff")}, {"bmp", QStringLiteral("image/bmp")}};
    return types.value(format, QStringLiteral("image/jpeg"));
}

// Splits at commas, trims each piece and drops empty ones: " sci-fi, ,classic," gives "sci-fi" and
// "classic". Order and repeated tags are kept, and no text gives an empty list.
QStringList PersonalLibrarySyncService::tagList(const std::optional<QString> &tags)
{
    QStringList list;
    if (!tags)
        return list;
    for (const QString &piece : tags->split(QLatin1Char(','))) {
        const QString tag = TextUtils::trimmedWhitespaceAndNewlines(piece);
        if (!tag.isEmpty())
            list.append(tag);
    }
    return list;
}

} // namespace tomekeeper
