#pragma once

#include "views/common/bookviewmode.h"

#include <QString>

#include <optional>

namespace tomekeeper {

class Book;

// What All Books shows and allows, worded as it shows it: which page, which toolbar items, the delete
// questions and what screen readers hear of a book. The screen draws and forwards.
class InventoryRules {
public:
    InventoryRules() = delete;

    enum class Page { NoBooks, NoMatches, List, Grid, Select };

    // No owned books wins over everything; the select mode over an empty search.
    static Page page(qsizetype ownedCount, qsizetype shownCount, bool selecting, BookViewMode mode);
    // The select mode needs a book to select.
    static bool canSelect(qsizetype ownedCount) { return ownedCount > 0; }
    static bool canDeleteSelected(qsizetype selectedCount) { return selectedCount > 0; }
    // Lending needs a copy on the shelf.
    static bool canLend(const Book &book);

    static QString navigationTitle(qsizetype ownedCount);
    static QString searchPrompt();
    static QString selectHint();
    static QString deleteSelectedText(qsizetype selectedCount);

    static QString singleDeleteTitle(const Book &book);
    static QString singleDeleteMessage();
    static QString singleDeleteButtonText();
    static QString bulkDeleteTitle(qsizetype count);
    static QString bulkDeleteMessage();
    static QString bulkDeleteButtonText(qsizetype count);

    static QString lendMenuText();
    static QString deleteMenuText(const Book &book);

    // A row names its painted Lend capsule; absent when the row draws none.
    static std::optional<QString> rowDescription(const Book &book);
    // A cover cell: title, author when there is one, and the status below the cover.
    static QString gridSpokenText(const Book &book);
    // A row of the select mode says whether it is checked.
    static QString checkDescription(bool checked);
};

} // namespace tomekeeper
