#include "views/profile/duplicatebookmerge.h"

#include "models/book.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

#include <QHash>

#include <algorithm>

namespace tomekeeper {

namespace {

struct Candidate {
    Book *book;
    QStringList sortedAuthorWords;
    bool mergedAway = false;
};

bool sameAuthor(const QStringList &a, const QStringList &b)
{
    return a.isEmpty() || b.isEmpty() || a == b;
}

void fold(Book &kept, Book &duplicate)
{
    // Copy the list: moving a loan takes it out of the duplicate's list.
    const std::vector<Loan *> loans = duplicate.loans();
    for (Loan *loan : loans)
        loan->setBook(&kept);
    // Every copy lent out from either record is one the kept book still owns.
    const qint64 openLoans = qint64(kept.activeLoans().size());
    kept.setQuantity(std::max({kept.quantity(), duplicate.quantity(), openLoans}));
    if (!kept.author())
        kept.setAuthor(duplicate.author());
    if (!kept.genre())
        kept.setGenre(duplicate.genre());
    if (!kept.effectiveLocation())
        kept.setLocation(duplicate.effectiveLocation());
    if (!kept.tags())
        kept.setTags(duplicate.tags());
    if (!kept.notes())
        kept.setNotes(duplicate.notes());
}

} // namespace

qsizetype DuplicateBookMerge::mergeDuplicates(ModelContext &context)
{
    FetchDescriptor<Book> owned;
    owned.predicate = [](const Book &book) { return !book.onWishlist(); };
    const std::vector<Book *> books = context.tryFetch(owned).value_or(std::vector<Book *>{});

    // Books with the same title words share a bucket, in store order; only they can be the same book, so
    // each book is compared with its bucket alone.
    std::vector<Candidate> candidates;
    candidates.reserve(books.size());
    QHash<QString, std::vector<qsizetype>> buckets;
    for (Book *book : books) {
        const QStringList titleWords = TextUtils::canonicalWords(book->title());
        QStringList authorWords = TextUtils::canonicalWords(book->author());
        authorWords.sort();
        const qsizetype index = qsizetype(candidates.size());
        candidates.push_back({book, std::move(authorWords)});
        // A title without any letter or digit is never merged.
        if (!titleWords.isEmpty())
            buckets[titleWords.join(QChar(u' '))].push_back(index);
    }

    qsizetype merged = 0;
    for (const auto &bucket : std::as_const(buckets)) {
        for (std::size_t first = 0; first < bucket.size(); ++first) {
            Candidate &head = candidates[std::size_t(bucket[first])];
            if (head.mergedAway)
                continue;
            // The group: later books matching the head itself, never another member.
            std::vector<Candidate *> group{&head};
            for (std::size_t later = first + 1; later < bucket.size(); ++later) {
                Candidate &other = candidates[std::size_t(bucket[later])];
                if (!other.mergedAway && sameAuthor(head.sortedAuthorWords, other.sortedAuthorWords))
                    group.push_back(&other);
            }
            if (group.size() < 2)
                continue;
            auto withCover = std::find_if(group.begin(), group.end(),
                                          [](const Candidate *each) { return each->book->hasCoverImageData(); });
            Candidate *kept = withCover != group.end() ? *withCover : group.front();
            for (Candidate *duplicate : group) {
                if (duplicate == kept)
                    continue;
                fold(*kept->book, *duplicate->book);
                duplicate->mergedAway = true;
                context.remove(*duplicate->book);
                ++merged;
            }
        }
    }
    return merged;
}

QString DuplicateBookMerge::statusText(qsizetype merged)
{
    if (merged == 0)
        return QStringLiteral("No duplicates found \u2014 your library is already tidy.");
    return QStringLiteral("Merged ") + TextUtils::counted(merged, QStringLiteral("duplicate")) + QLatin1Char('.');
}

} // namespace tomekeeper
