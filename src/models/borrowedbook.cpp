/*
 * Describes borrowed books to the store and keeps copies of one book from one owner together by
 * counting them in a record's quantity. record() either raises the count of an open record or
 * inserts a new one, and notes which in a RecordedCopy; takeBack() needs that note and the same
 * record to undo the call. insertReported() tells loans apart by their shared id instead of by
 * text, and mergeLocalActiveDuplicates() folds together duplicates that already exist.
 */
#include "models/borrowedbook.h"

#include "models/daycalendar.h"
#include "models/saturating.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

#include <QHash>

namespace tomekeeper {

// Gives each new record its own random id. Records made through the FromStore constructor skip
// this and start with a null id.
BorrowedBook::BorrowedBook(QString title, std::optional<QString> author, QString ownerName, QDateTime dateBorrowed,
                           std::optional<QDateTime> dateReturned, std::optional<QString> notes,
                           std::optional<QUuid> cloudLoanID, qint64 quantity, std::optional<QByteArray> coverImageData)
    : m_id(QUuid::createUuid())
    , m_title(std::move(title))
    , m_author(std::move(author))
    , m_ownerName(std::move(ownerName))
    , m_dateBorrowed(std::move(dateBorrowed))
    , m_dateReturned(std::move(dateReturned))
    , m_notes(std::move(notes))
    , m_cloudLoanID(std::move(cloudLoanID))
    , m_quantity(quantity)
    , m_coverImageData(std::move(coverImageData))
{
}

const EntityDescription &BorrowedBook::entityDescription()
{
    // Built once, on the first call, so every record returns the same object and its address can
    // identify the type.
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("BorrowedBook");
        // Uses new because the FromStore constructor is private and std::make_unique could not
        // reach it.
        d.create = [] { return std::unique_ptr<BorrowedBook>(new BorrowedBook(FromStore())); };
        // The fields stand in the same order as the Property enum, whose values the setters pass
        // on; keep the two in step when adding one.
        d.fields = {
            storedField(QStringLiteral("id"), &BorrowedBook::m_id),
            storedField(QStringLiteral("title"), &BorrowedBook::m_title),
            storedField(QStringLiteral("author"), &BorrowedBook::m_author),
            storedField(QStringLiteral("ownerName"), &BorrowedBook::m_ownerName),
            storedField(QStringLiteral("dateBorrowed"), &BorrowedBook::m_dateBorrowed),
            storedField(QStringLiteral("dateReturned"), &BorrowedBook::m_dateReturned),
            storedField(QStringLiteral("notes"), &BorrowedBook::m_notes),
            storedField(QStringLiteral("cloudLoanID"), &BorrowedBook::m_cloudLoanID),
            storedField(QStringLiteral("quantity"), &BorrowedBook::m_quantity),
            externalField(QStringLiteral("coverImageData"), &BorrowedBook::m_coverImageData),
        };
        return d;
    }();
    return description;
}

qint64 BorrowedBook::daysOut() const
{
    const DayCalendar &calendar = DayCalendar::current();
    // The count stops at the return. Borrowed on 1 March at 18:00 and returned on 4 March at 17:00
    // gives 2 days, as the third would only be full at 18:00.
    return calendar.wholeDaysBetween(m_dateBorrowed, m_dateReturned ? *m_dateReturned : calendar.now());
}

BorrowedBook *BorrowedBook::record(ModelContext &context, const QString &title, const std::optional<QString> &author,
                                   const QString &ownerName, const QDateTime &dateBorrowed,
                                   const std::optional<QByteArray> &coverImageData, RecordedCopy *recorded)
{
    RecordedCopy ignored;
    // Lets the code below fill in the result without checking whether the caller asked for it.
    RecordedCopy &what = recorded ? *recorded : ignored;
    const QString wantedTitle = TextUtils::normalizedForMatching(title);
    const QString wantedOwner = TextUtils::normalizedForMatching(ownerName);
    for (BorrowedBook *book : context.fetch<BorrowedBook>()) {
        // The author is not compared, and a matching record keeps its own author and borrowing
        // date.
        if (book->dateReturned() || TextUtils::normalizedForMatching(book->title()) != wantedTitle ||
            TextUtils::normalizedForMatching(book->ownerName()) != wantedOwner)
            continue;
        book->setQuantity(saturatingAdd(book->quantity(), 1));
        // Must be worked out before the cover is set, because afterwards hasCoverImageData() no
        // longer tells whether this call brought it.
        what = {false, !book->hasCoverImageData() && coverImageData.has_value()};
        if (!book->hasCoverImageData())
            book->setCoverImageData(coverImageData);
        return book;
    }
    what = {true, coverImageData.has_value()};
    return context.insert(std::make_unique<BorrowedBook>(title, author, ownerName, dateBorrowed, std::nullopt,
                                                         std::nullopt, std::nullopt, 1, coverImageData));
}

void BorrowedBook::takeBack(ModelContext &context, BorrowedBook &book, const RecordedCopy &recorded)
{
    // An inserted record held nothing before the call, so it goes as a whole and coverAdded does
    // not matter.
    if (recorded.inserted)
        return context.remove(book);
    book.setQuantity(book.quantity() - 1);
    // A cover that was there before the call stays; only one that record() added is cleared.
    if (recorded.coverAdded)
        book.setCoverImageData(std::nullopt);
}

BorrowedBook *BorrowedBook::insertReported(ModelContext &context, const QUuid &sharedLoanID, const QString &title,
                                           const std::optional<QString> &author, const QString &ownerName,
                                           const QDateTime &dateBorrowed,
                                           const std::optional<QByteArray> &coverImageData)
{
    FetchDescriptor<BorrowedBook> linked;
    // A record without a cloud loan has an empty optional, which never equals an id. Returned
    // records do count, so a loan already given back is not inserted again.
    linked.predicate = [&sharedLoanID](const BorrowedBook &book) { return book.cloudLoanID() == sharedLoanID; };
    linked.limit = 1;
    if (!context.fetch(linked).empty())
        return nullptr;
    return context.insert(std::make_unique<BorrowedBook>(title, author, ownerName, dateBorrowed, std::nullopt,
                                                         std::nullopt, sharedLoanID, 1, coverImageData));
}

void BorrowedBook::mergeLocalActiveDuplicates(const std::vector<BorrowedBook *> &books, ModelContext &context)
{
    QHash<QString, BorrowedBook *> survivors;
    for (BorrowedBook *book : books) {
        // Records linked to a cloud loan are left out, so each keeps standing for its own loan.
        // The list should name each record once, as a survivor met again would be taken for its
        // own duplicate.
        if (book->dateReturned() || book->cloudLoanID() || !book->isLive())
            continue;
        const QString key = TextUtils::normalizedForMatching(book->title()) + QLatin1Char('|') +
                            TextUtils::normalizedForMatching(book->ownerName());
        // A new key starts with a null pointer, and assigning through the reference stores the
        // survivor in the hash. Nothing else is inserted while the reference is in use.
        BorrowedBook *&survivor = survivors[key];
        if (!survivor) {
            survivor = book;
            continue;
        }
        // Three records with quantities 1, 2 and 1 leave the first one with 4.
        survivor->setQuantity(saturatingAdd(survivor->quantity(), book->quantity()));
        // The cover has to be copied before the duplicate is removed below. The first cover found
        // in list order wins.
        if (!survivor->hasCoverImageData())
            survivor->setCoverImageData(book->coverImageData());
        context.remove(*book);
    }
}

} // namespace tomekeeper
