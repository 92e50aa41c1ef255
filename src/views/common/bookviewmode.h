#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tomekeeper {

class Preferences;

// How a screen shows its books: detailed rows or a wall of covers. Every screen that offers the choice
// shares the one "bookViewMode" setting.
enum class BookViewMode { List, Covers };

struct BookViewModeCases {
    static constexpr std::array<BookViewMode, 2> all{BookViewMode::List, BookViewMode::Covers};
    static QString rawValue(BookViewMode mode);
    // Only "list" and "covers" name a mode.
    static std::optional<BookViewMode> fromRawValue(const QString &text);
    static QString label(BookViewMode mode);
    static QString symbol(BookViewMode mode);

    // The stored choice; list while unset or naming neither mode.
    static BookViewMode current(const Preferences &preferences);
    static void store(Preferences &preferences, BookViewMode mode);
};

} // namespace tomekeeper
