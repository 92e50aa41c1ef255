#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

namespace tomekeeper {

class Book;

// What the wishlist's list rows and grid cells carry, and the texts they show.
class WishlistItem {
public:
    WishlistItem() = delete;

    enum Role { KindRole = Qt::UserRole + 1, KeyRole, AuthorRole, CoverRole, HighlightRole };
    enum Kind { BookItem = 1, FolderItem = 2 };

    static QString emptyFolderHint();
    static QString findOnAmazonText();
    static QString gotItText();
    static QString folderPrompt();

    // What a screen reader hears for a book's row or cell: the texts it shows.
    static QString spokenText(const Book &book);
    // Return and the keypad's Enter open the current book as a click does.
    static bool isActivationKey(const QKeyEvent &event);
};

} // namespace tomekeeper
