/*
 * Translates the book view choice between the enum, the text kept in the preferences, and the
 * label and symbol shown for it; store() writes through rawValue() and current() reads back
 * through fromRawValue(), so both use the same spelling.
 */
#include "views/common/bookviewmode.h"

#include "platform/desktop/preferences.h"

#include <QCoreApplication>

namespace tomekeeper {

QString BookViewModeCases::rawValue(BookViewMode mode)
{
    return mode == BookViewMode::Covers ? QStringLiteral("covers") : QStringLiteral("list");
}

std::optional<BookViewMode> BookViewModeCases::fromRawValue(const QString &text)
{
    // Comparing against rawValue() keeps the spellings in one place. The match is exact: "Covers"
    // with a capital gives nothing, and current() then falls back to List.
    for (const BookViewMode mode : all) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

QString BookViewModeCases::label(BookViewMode mode)
{
    return mode == BookViewMode::Covers ? QCoreApplication::translate("BookViewMode", "Covers")
                                        : QCoreApplication::translate("BookViewMode", "List");
}

QString BookViewModeCases::symbol(BookViewMode mode)
{
    return mode == BookViewMode::Covers ? QStringLiteral("square.grid.2x2") : QStringLiteral("list.bullet");
}

BookViewMode BookViewModeCases::current(const Preferences &preferences)
{
    return fromRawValue(preferences.bookViewMode()).value_or(BookViewMode::List);
}

void BookViewModeCases::store(Preferences &preferences, BookViewMode mode)
{
    preferences.setValue(Preferences::bookViewModeKey, rawValue(mode));
}

} // namespace tomekeeper
