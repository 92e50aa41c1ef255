/*
 * Maps each sort order and availability filter to its text and back. The way back runs through the
 * case array and asks rawValue() for each entry, so the wording stands in one place and the two
 * directions cannot disagree.
 */
#include "views/allbooks/booksort.h"

namespace tomekeeper {

QString BookSortCases::rawValue(BookSort sort)
{
    switch (sort) {
    case BookSort::Title:
        return QStringLiteral("Title");
    case BookSort::Author:
        return QStringLiteral("Author");
    case BookSort::RecentlyAdded:
        return QStringLiteral("Recently Added");
    case BookSort::RecentlyLent:
        return QStringLiteral("Recently Lent");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

std::optional<BookSort> BookSortCases::fromRawValue(const QString &text)
{
    for (BookSort sort : all) {
        // The comparison is case-sensitive: "recently added" names no case and ends in nullopt.
        if (rawValue(sort) == text)
            return sort;
    }
    return std::nullopt;
}

QString AvailabilityFilterCases::rawValue(AvailabilityFilter filter)
{
    switch (filter) {
    case AvailabilityFilter::All:
        return QStringLiteral("All");
    case AvailabilityFilter::Available:
        return QStringLiteral("Available");
    case AvailabilityFilter::LentOut:
        return QStringLiteral("Lent Out");
    }
    return {};
}

std::optional<AvailabilityFilter> AvailabilityFilterCases::fromRawValue(const QString &text)
{
    for (AvailabilityFilter filter : all) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

} // namespace tomekeeper
