#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tomekeeper {

// The sort orders of All Books; the raw value is both the stored preference and the label.
enum class BookSort { Title, Author, RecentlyAdded, RecentlyLent };

// Which books All Books shows by availability; the raw value is the label.
enum class AvailabilityFilter { All, Available, LentOut };

struct BookSortCases {
    static constexpr std::array<BookSort, 4> all{BookSort::Title, BookSort::Author, BookSort::RecentlyAdded,
                                                 BookSort::RecentlyLent};
    static QString rawValue(BookSort sort);
    // Only an exact raw value names a case.
    static std::optional<BookSort> fromRawValue(const QString &text);
};

struct AvailabilityFilterCases {
    static constexpr std::array<AvailabilityFilter, 3> all{AvailabilityFilter::All, AvailabilityFilter::Available,
                                                           AvailabilityFilter::LentOut};
    static QString rawValue(AvailabilityFilter filter);
    static std::optional<AvailabilityFilter> fromRawValue(const QString &text);
};

} // namespace tomekeeper
