#pragma once

#include "services/cloud/syncoutcome.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class BackendClient;
class Book;
class CoverUploadLedger;
class ModelContext;

// The user's own books (owned and wished for) in step with the backend table `books`, their covers with the
// bucket "book-covers". This computer's library leads: a row whose id is a local book is overwritten by
// it; rows come in only as new books. One run pushes recent deletions, reads every row of the account,
// folds local duplicates, adopts new rows, uploads every local book and changed cover, deletes rows that
// duplicate a local book under another id, and saves.
class PersonalLibrarySyncService {
public:
    PersonalLibrarySyncService() = delete;

    static constexpr const char *bucket = "book-covers";
    // Deletions are sent again on every run for this long after the book was deleted.
    static constexpr qint64 deletionResendSeconds = 2592000;

    // Calls `done` once. `ledger` may be null (every cover is uploaded). After every answer the run asks
    // `stillCurrent` and stops, changing nothing more, once it says no.
    static void sync(BackendClient &client, const QUuid &userID, ModelContext &context, CoverUploadLedger *ledger,
                     StillCurrent stillCurrent, SyncDone done, SyncOptions options = {});

    // Folds books that are one book by identity into the one with the most details: the others are merged
    // into it, hand their loans over and are deleted (with no Recently Deleted snapshot). Does not save.
    // Returns the books that remain.
    static std::vector<Book *> deduplicatedLocalBooks(const std::vector<Book *> &books, ModelContext &context);
    // "wish" or "shelf", "|", the trimmed lower-cased title, "|", the trimmed lower-cased author.
    static QString identity(const QString &title, const std::optional<QString> &author, bool wishlist);
    static QString identity(const Book &book);
    // 0 to 5: a cover, notes, a genre, a location, tags.
    static int detailScore(const Book &book);
    // More details first; then the earlier date added.
    static bool preferred(const Book &first, const Book &second);
    static void merge(Book &duplicate, Book &keeper);

    // "<user id>/<book id>.image", lower-case.
    static QString coverPath(const QUuid &userID, const QUuid &bookID);
    // Only the account's own objects, named as this program names them, are downloaded.
    static bool isDownloadableCoverPath(const QString &path, const QUuid &userID);
    // The image type the bytes hold; image/jpeg when they are none the bucket knows.
    static QString coverContentType(const QByteArray &bytes);
    // The tags text as the list the backend keeps: split at commas, trimmed, empty pieces dropped.
    static QStringList tagList(const std::optional<QString> &tags);
};

} // namespace tomekeeper
