#pragma once

#include <QString>

#include <optional>

namespace tomekeeper {

// One title with an optional author: what every book-list reader produces.
struct ParsedBookEntry {
    QString title;
    std::optional<QString> author;

    // Trims an author, turns "Last, First" into "First Last" (unless "First" is a suffix such as "Jr."),
    // and makes a blank author absent.
    static std::optional<QString> normalizedAuthor(const std::optional<QString> &author);
};

} // namespace tomekeeper
