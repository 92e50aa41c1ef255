/*
 * Derives the shown books in three steps: take the owned books in title order, drop those that
 * fail a filter or the search, then reorder the rest by the stored sort. Each setter stores one
 * input and calls the base class's refresh(), for which evaluate() supplies the records. Two
 * caches outlast an evaluation: the joined search texts, emptied by the store observer, and the
 * author sort keys, which are checked against the locale before use. Since the later sorts are
 * stable, books that tie stay in title order.
 */
#include "views/allbooks/inventoryquery.h"

#include "models/book.h"
#include "models/booktitleorder.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace tomekeeper {

namespace {

QStringList distinctSorted(QStringList values)
{
    // Duplicates are compared case-sensitively, so "Fantasy" and "fantasy" are both kept;
    // sameText() ignores case, so choosing either finds the books of both.
    values.removeDuplicates();
    std::sort(values.begin(), values.end(), TextUtils::plainTextLess);
    return values;
}

bool sameText(const std::optional<QString> &value, const QString &wanted)
{
    // An absent value matches no wanted text, not even an empty one.
    return value && TextUtils::localizedCaseInsensitiveCompare(*value, wanted) == 0;
}

// What a search looks at, and what changes which books are searched.
bool isSearchedField(int property)
{
    // OnWishlist is not searched itself but decides whether a book is owned. A field added to
    // searchableTexts() needs its property here too, or edits to it would leave the old text in
    // the cache.
    switch (property) {
    case Book::Title:
    case Book::Author:
    case Book::Genre:
    case Book::Location:
    case Book::StorageLocation:
    case Book::Tags:
    case Book::OnWishlist:
        return true;
    default:
        return false;
    }
}

// Never typed into a search field, so a match cannot run from one field into the next.
constexpr QChar fieldSeparator = QChar(0);

bool contains(const std::optional<QString> &field, const QString &text)
{
    return field && TextUtils::localizedCaseInsensitiveContains(*field, text);
}

} // namespace

InventoryQuery::InventoryQuery(ModelContext &context, Preferences &preferences, QObject *parent)
    : LiveQueryBase(context, Book::entityDescription(), parent)
    , m_preferences(preferences)
{
    // A Reset skips both tests, so event.record is read only for the other kinds. For a book, a
    // kind other than Changed drops the cache without looking at the property.
    m_observer = context.addObserver([this](const RecordEvent &event) {
        if (event.kind != RecordEvent::Kind::Reset) {
            if (&event.record->entity() != &Book::entityDescription())
                return;
            if (event.kind == RecordEvent::Kind::Changed && !isSearchedField(event.property))
                return;
        }
        // The entries hold plain Book pointers, so they are dropped along with the flag instead of
        // lingering until the next search.
        m_searchableValid = false;
        m_searchable.clear();
    });
    refresh();
}

InventoryQuery::~InventoryQuery()
{
    // The observer's lambda captures this, so it has to be gone before the query is.
    context().removeObserver(m_observer);
}

Book *InventoryQuery::at(qsizetype index) const
{
    // evaluate() returns only books, which is what makes the downcast valid. The caller keeps
    // index in range; nothing here checks it.
    return static_cast<Book *>(records()[size_t(index)]);
}

BookSort InventoryQuery::sortOrder() const
{
    // A stored text that names no case falls back to title order.
    return BookSortCases::fromRawValue(m_preferences.bookSort()).value_or(BookSort::Title);
}

void InventoryQuery::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    refresh();
}

void InventoryQuery::setSelectedGenre(const std::optional<QString> &genre)
{
    m_genre = genre;
    refresh();
}

void InventoryQuery::setSelectedLocation(const std::optional<QString> &location)
{
    m_location = location;
    refresh();
}

void InventoryQuery::setAvailability(AvailabilityFilter availability)
{
    m_availability = availability;
    refresh();
}

void InventoryQuery::setSortOrder(BookSort sort)
{
    // The sort has no member of its own: sortOrder() parses the preference again on each call. The
    // value must therefore be written before refresh(), or evaluate() would still sort the old
    // way.
    m_preferences.setValue(Preferences::bookSortKey, BookSortCases::rawValue(sort));
    refresh();
}

QDateTime InventoryQuery::mostRecentLoanDate(const Book &book)
{
    std::optional<QDateTime> latest;
    for (const Loan *loan : book.loans()) {
        if (!latest || loan->checkoutDate() > *latest)
            latest = loan->checkoutDate();
    }
    // A valid, extremely early date instead of a null one, so books never lent compare like the
    // others and come last under Recently Lent.
    return latest ? *latest : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
}

std::vector<Book *> InventoryQuery::ownedBooks(bool inTitleOrder) const
{
    // genres() and locations() sort their own output, so they pass false and accept the order of
    // the fetch. evaluate() passes true because its later steps build on the title order.
    if (!inTitleOrder)
        return context().fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    return context().attachment<BookTitleOrder>().ownedBooks();
}

QStringList InventoryQuery::genres() const
{
    QStringList values;
    for (Book *book : ownedBooks(false)) {
        if (book->genre()) {
            const QString trimmed = TextUtils::trimmedSpacesAndTabs(*book->genre());
            if (!trimmed.isEmpty())
                values << trimmed;
        }
    }
    return distinctSorted(values);
}

QStringList InventoryQuery::locations() const
{
    QStringList values;
    for (Book *book : ownedBooks(false)) {
        if (const std::optional<QString> location = book->effectiveLocation())
            values << *location;
    }
    return distinctSorted(values);
}

bool InventoryQuery::matchesSearch(const Book &book) const
{
    return TextUtils::localizedCaseInsensitiveContains(book.title(), m_searchText) ||
           contains(book.author(), m_searchText) || contains(book.genre(), m_searchText) ||
           contains(book.effectiveLocation(), m_searchText) || contains(book.tags(), m_searchText);
}

// The result refers to the member cache and holds only until the next rebuild or observed change,
// so evaluate() uses it at once. The cache is reused only if it lists the same books in the same
// order as owned; equal length alone would miss a book that moved or was replaced.
const std::vector<std::pair<Book *, QString>> &InventoryQuery::searchableTexts(const std::vector<Book *> &owned) const
{
    // The title order also follows the locale, so the list is checked against it too.
    if (m_searchableValid && m_searchable.size() == owned.size() &&
        std::equal(owned.begin(), owned.end(), m_searchable.begin(),
                   [](const Book *book, const auto &entry) { return entry.first == book; }))
        return m_searchable;
    m_searchable.clear();
    m_searchable.reserve(owned.size());
    for (Book *book : owned) {
        QString text = book->title();
        for (const std::optional<QString> &field :
             {book->author(), book->genre(), book->effectiveLocation(), book->tags()}) {
            // Added for absent fields as well, so the positions stay fixed: title "Dune" with only
            // the tag "sf" becomes "Dune", four separators, "sf".
            text += fieldSeparator;
            if (field)
                text += *field;
        }
        m_searchable.emplace_back(book, std::move(text));
    }
    m_searchableValid = true;
    return m_searchable;
}

std::vector<Record *> InventoryQuery::evaluate() const
{
    const std::vector<Book *> owned = ownedBooks(true);
    m_ownedCount = qsizetype(owned.size());

    std::vector<Book *> shown;
    shown.reserve(owned.size());
    const auto passesFilters = [this](const Book &book) {
        if (m_genre && !sameText(book.genre(), *m_genre))
            return false;
        if (m_location && !sameText(book.effectiveLocation(), *m_location))
            return false;
        // The two availability filters overlap: a book with one copy free and another on loan
        // passes both.
        if (m_availability == AvailabilityFilter::Available && book.freeCopies() <= 0)
            return false;
        if (m_availability == AvailabilityFilter::LentOut && book.activeLoans().empty())
            return false;
        return true;
    };
    // Search text that holds the separator could match across two joined fields, so it is tested
    // field by field. An empty search takes this branch too and builds no joined texts.
    if (m_searchText.isEmpty() || m_searchText.contains(fieldSeparator)) {
        for (Book *book : owned) {
            if (passesFilters(*book) && (m_searchText.isEmpty() || matchesSearch(*book)))
                shown.push_back(book);
        }
    } else {
        for (const auto &[book, text] : searchableTexts(owned)) {
            if (passesFilters(*book) && TextUtils::localizedCaseInsensitiveContains(text, m_searchText))
                shown.push_back(book);
        }
    }

    switch (sortOrder()) {
    case BookSort::Title:
        break; // already in title order
    case BookSort::Author: {
        // Keys first, so the sort itself compares keys only.
        m_keys.forgetIfLocaleChanged();
        // Each entry points to a key owned by m_keys, so the cache must not be emptied until the
        // sort is done. That is why the locale check comes before the first key() call.
        std::vector<std::pair<const QCollatorSortKey *, Book *>> keyed;
        keyed.reserve(shown.size());
        for (Book *book : shown)
            keyed.emplace_back(&m_keys.key(book->author().value_or(QString())), book);
        // Being stable, the sort keeps the books of one author in title order. A book without an
        // author is sorted by the empty string.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
        for (size_t i = 0; i < keyed.size(); ++i)
            shown[i] = keyed[i].second;
        break;
    }
    case BookSort::RecentlyAdded:
        std::stable_sort(shown.begin(), shown.end(),
                         [](const Book *a, const Book *b) { return a->dateAdded() > b->dateAdded(); });
        break;
    case BookSort::RecentlyLent: {
        // Finding the date walks all loans of a book, so it is done once per book and not in every
        // comparison.
        std::vector<std::pair<QDateTime, Book *>> keyed;
        keyed.reserve(shown.size());
        for (Book *book : shown)
            keyed.emplace_back(mostRecentLoanDate(*book), book);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            shown[i] = keyed[i].second;
        break;
    }
    }
    // A vector of Book pointers does not convert to one of Record pointers, so the elements are
    // converted one by one into a new vector.
    return std::vector<Record *>(shown.begin(), shown.end());
}

} // namespace tomekeeper
