#pragma once

#include "store/fetchdescriptor.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tomekeeper {

class Book;
class ModelContext;

// The wishlist's books: which are listed, adding one, moving one into the library, removing one, and the
// bookstore search for one. Nothing here saves; the store's automatic saving keeps every change.
class WishlistRules {
public:
    // Books on the wishlist, by title in plain text order (capital letters before small ones).
    static FetchDescriptor<Book> wishlistBooks();

    // A new unfiled wishlist book with one copy, added now; no duplicate check.
    static Book *addBook(ModelContext &context, const QString &title, const std::optional<QString> &author = {},
                         const std::optional<QString> &genre = {},
                         const std::optional<QByteArray> &coverImageData = {});
    // Into the library as it is (copies included), out of its folder; no merge with owned books.
    static void gotIt(Book &book);
    // Leaves a Recently Deleted snapshot behind.
    static void removeFromWishlist(Book &book, ModelContext &context);

    // https://<bookstore>/s?k=<title and author>&i=stripbooks; absent when no address can be built.
    static std::optional<QUrl> bookstoreSearchUrl(const Book &book);
    static void openOnAmazon(const Book &book);

    static QString navigationTitle(qsizetype bookCount);
    // The New Folder alert's message, naming the book that will move into the folder, if any.
    static QString newFolderMessage(const Book *waiting);
    static QString removeConfirmationTitle(const Book &book);
    // The detail sheet's folder menu: the name as stored, or "No Folder".
    static QString folderMenuLabel(const Book &book);
};

} // namespace tomekeeper
