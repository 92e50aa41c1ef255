/*
 * Maps a book's members to stored fields and works out its lending state and location from them. A
 * loan counts as out while it has no return date. Added copies pass through insertOrIncrement(),
 * which asks the context's BookTitleIndex for an owned match before it creates a record.
 */
#include "models/book.h"

#include "models/booktitleindex.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "models/saturating.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

namespace tomekeeper {

Book::Book(QString title)
    : m_id(QUuid::createUuid())
    , m_title(std::move(title))
    , m_dateAdded(DayCalendar::current().now())
{
}

const EntityDescription &Book::entityDescription()
{
    // Built once on first use. Its address serves as the entity's identity in
    // changesOwnedTitles(), so it must stay a single object.
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("Book");
        // The FromStore constructor skips the fresh identifier and date; being private, it is out
        // of reach of make_unique.
        d.create = [] { return std::unique_ptr<Book>(new Book(FromStore())); };
        d.fields = {
            storedField(QStringLiteral("id"), &Book::m_id),
            storedField(QStringLiteral("title"), &Book::m_title),
            storedField(QStringLiteral("author"), &Book::m_author),
            storedField(QStringLiteral("notes"), &Book::m_notes),
            storedField(QStringLiteral("rawScanText"), &Book::m_rawScanText),
            storedField(QStringLiteral("dateAdded"), &Book::m_dateAdded),
            externalField(QStringLiteral("coverImageData"), &Book::m_coverImageData),
            storedField(QStringLiteral("onWishlist"), &Book::m_onWishlist),
            storedField(QStringLiteral("wishlistFolder"), &Book::m_wishlistFolder),
            storedField(QStringLiteral("genre"), &Book::m_genre),
            storedField(QStringLiteral("quantity"), &Book::m_quantity),
            storedField(QStringLiteral("location"), &Book::m_location),
            storedField(QStringLiteral("storageLocation"), &Book::m_storageLocation),
            storedField(QStringLiteral("tags"), &Book::m_tags),
        };
        d.toManys = {toManyRelationship(QStringLiteral("loans"), &Book::m_loans)};
        return d;
    }();
    return description;
}

std::vector<Loan *> Book::activeLoans() const
{
    std::vector<Loan *> active;
    for (Loan *loan : m_loans) {
        if (!loan->returnDate())
            active.push_back(loan);
    }
    return active;
}

qint64 Book::freeCopies() const
{
    qint64 out = 0;
    for (Loan *loan : m_loans) {
        if (!loan->returnDate())
            ++out;
    }
    // With 1 copy owned and 2 loans out this gives 1 + (-2) = -1.
    return saturatingAdd(m_quantity, -out);
}

std::optional<QString> Book::effectiveLocation() const
{
    // The first field that is not blank wins: a location of "  " and a storage location of " Shelf
    // 2 " give "Shelf 2".
    for (const std::optional<QString> *candidate : {&m_location, &m_storageLocation}) {
        if (*candidate) {
            QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(**candidate);
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

void Book::setLocation(const std::optional<QString> &location)
{
    std::optional<QString> value;
    if (location) {
        QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(*location);
        if (!trimmed.isEmpty())
            value = std::move(trimmed);
    }
    setRawLocation(value);
    // Both fields are written, or an old storage location would show through effectiveLocation()
    // after the location is cleared.
    setStorageLocation(value);
}

bool Book::changesOwnedTitles(const RecordEvent &event)
{
    // Answered before event.record is dereferenced, so a reset needs no record.
    if (event.kind == RecordEvent::Kind::Reset)
        return true;
    if (&event.record->entity() != &entityDescription())
        return false;
    // Any event kind other than Changed counts; among changes, a new quantity does not, while
    // OnWishlist moves a book in or out of the owned ones.
    return event.kind != RecordEvent::Kind::Changed || event.property == Title || event.property == OnWishlist;
}

Book *Book::insertOrIncrement(ModelContext &context, const QString &title, const AddedFields &fields)
{
    if (Book *existing = context.attachment<BookTitleIndex>().firstOwnedMatch(title, fields.author)) {
        existing->setQuantity(saturatingAdd(existing->quantity(), 1));
        if (!existing->hasCoverImageData())
            existing->setCoverImageData(fields.coverImageData);
        if (!existing->genre())
            existing->setGenre(fields.genre);
        // Tests both location fields, so a book placed only by its storage location is not
        // overwritten.
        if (!existing->effectiveLocation())
            existing->setLocation(fields.location);
        if (!existing->tags())
            existing->setTags(fields.tags);
        return existing;
    }

    auto book = std::make_unique<Book>(title);
    // Members are set directly because the book belongs to no context until insert() below, which
    // takes ownership; the returned pointer does not own it.
    book->m_author = fields.author;
    book->m_genre = fields.genre;
    book->m_rawScanText = fields.rawScanText;
    book->m_coverImageData.assign(fields.coverImageData);
    book->m_location = fields.location;
    book->m_storageLocation = fields.location;
    book->m_tags = fields.tags;
    return context.insert(std::move(book));
}

} // namespace tomekeeper
