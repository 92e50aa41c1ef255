/*
 * Works out which owned books the inventory lists and in what order. The setters store a filter,
 * or write the sort order to the preferences, and then refresh; evaluate() takes the owned books
 * in title order, drops those that fail a filter and reorders the rest. genres() and locations()
 * collect the values found among all owned books, whatever filters are set.
 */
#include "views/inventoryquery.h"

#include "models/book.h"
#include "models/booktitleorder.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "platform/preferences.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace tomekeeper {

namespace {

// Foundation's whitespace set: spaces of every kind and the tab, not line breaks.
QString trimmedWhitespace(const QString &text)
{
    return TextUtils::trimmedSpacesAndTabs(text);
}

// Duplicates go by exact text, so values that differ only in case both stay.
QStringList distinctSorted(QStringList values)
{
    values.removeDuplicates();
    std::sort(values.begin(), values.end(), TextUtils::plainTextLess);
    return values;
}

// A missing value equals nothing, not even an empty wanted text.
bool sameText(const std::optional<QString> &value, const QString &wanted)
{
    return value && TextUtils::localizedCaseInsensitiveCompare(*value, wanted) == 0;
}

bool contains(const std::optional<QString> &field, const QString &text)
{
    return field && TextUtils::localizedCaseInsensitiveContains(*field, text);
}

} // namespace

InventoryQuery::InventoryQuery(ModelContext &context, Preferences &preferences, QObject *parent)
    : LiveQueryBase(context, Book::entityDescription(), parent)
    , m_preferences(preferences)
{
    // m_preferences must be bound before this, because evaluate() reads the sort order through it.
    refresh();
}

InventoryQuery::~InventoryQuery() = default;

Book *InventoryQuery::at(qsizetype index) const
{
    // The cast holds because evaluate() puts nothing but books into the records. The index is not
    // checked, so it must be within their range.
    return static_cast<Book *>(records()[size_t(index)]);
}

BookSort InventoryQuery::sortOrder() const
{
    // A stored value that names no known order falls back to Title.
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
    // Must be written before the refresh, which reads the order back through sortOrder().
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
    // A book never lent gets a date far before any real loan, so it comes last when the newest
    // loans come first.
    return latest ? *latest : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
}

std::vector<Book *> InventoryQuery::ownedBooks(bool inTitleOrder) const
{
    // The plain fetch promises no order, which is enough for callers that sort what they collect.
    if (!inTitleOrder)
        return context().fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    return context().attachment<BookTitleOrder>().ownedBooks();
}

QStringList InventoryQuery::genres() const
{
    QStringList values;
    for (Book *book : ownedBooks(false)) {
        if (book->genre()) {
            // Trimming comes before the duplicates are removed, so " Fantasy" and "Fantasy" become
            // one entry, and a genre of spaces alone is left out.
            const QString trimmed = trimmedWhitespace(*book->genre());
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

std::vector<Record *> InventoryQuery::evaluate() const
{
    const std::vector<Book *> owned = ownedBooks(true);
    // Counted before the filters, so this is the number of books owned, not of those shown.
    m_ownedCount = qsizetype(owned.size());

    std::vector<Book *> shown;
    shown.reserve(owned.size());
    for (Book *book : owned) {
        // A book must pass every filter that is set; with a genre chosen, books without one drop
        // out.
        if (m_genre && !sameText(book->genre(), *m_genre))
            continue;
        if (m_location && !sameText(book->effectiveLocation(), *m_location))
            continue;
        if (m_availability == AvailabilityFilter::Available && book->freeCopies() <= 0)
            continue;
        if (m_availability == AvailabilityFilter::LentOut && book->activeLoans().empty())
            continue;
        if (!m_searchText.isEmpty() &&
            !(TextUtils::localizedCaseInsensitiveContains(book->title(), m_searchText) ||
              contains(book->author(), m_searchText) || contains(book->genre(), m_searchText) ||
              contains(book->effectiveLocation(), m_searchText) || contains(book->tags(), m_searchText)))
            continue;
        shown.push_back(book);
    }

    // The books arrive in title order and each sort below is stable, so books with equal keys stay
    // ordered by title.
    switch (sortOrder()) {
    case BookSort::Title:
        break; // already in title order
    case BookSort::Author: {
        // Keys first, so the sort itself compares keys only.
        m_keys.forgetIfLocaleChanged();
        // These point at the cached keys, so a key must not move while later ones are added. Old
        // keys are forgotten before the first pointer is taken, never in between.
        std::vector<std::pair<const QCollatorSortKey *, Book *>> keyed;
        keyed.reserve(shown.size());
        for (Book *book : shown)
            keyed.emplace_back(&m_keys.key(book->author().value_or(QString())), book);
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
        // Each date is worked out once per book, as finding it walks all the book's loans. Books
        // last lent on 3 May, never and on 9 May come out as 9 May, 3 May, never.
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
    return std::vector<Record *>(shown.begin(), shown.end());
}

} // namespace tomekeeper
