/*
 * Treats the wishlist as a state of ordinary books: a flag puts a book on the list and a folder
 * name files it. Adding a book and moving one into the library set these fields, while removal
 * goes to BookDeletionService. The search address is built in one place and handed to the desktop
 * to open, and the remaining functions word the titles, labels and messages.
 */
#include "views/wishlist/wishlistrules.h"

#include "buildconfig.h"
#include "models/book.h"
#include "models/bookdeletionservice.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace tomekeeper {

namespace {

// QUrlQuery leaves '+' (read as a space by the bookstore) and valid %XX sequences as they are, so the
// value goes in already encoded and arrives exactly as typed.
QString queryValue(const QString &text)
{
    // “C++ & Co” becomes C%2B%2B%20%26%20Co, so its & cannot start another query item.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

FetchDescriptor<Book> WishlistRules::wishlistBooks()
{
    return {[](const Book &book) { return book.onWishlist(); },
            [](const Book &a, const Book &b) { return TextUtils::plainTextLess(a.title(), b.title()); },
            {}};
}

Book *WishlistRules::addBook(ModelContext &context, const QString &title, const std::optional<QString> &author,
                             const std::optional<QString> &genre, const std::optional<QByteArray> &coverImageData)
{
    auto book = std::make_unique<Book>(title);
    book->setAuthor(author);
    book->setGenre(genre);
    book->setCoverImageData(coverImageData);
    book->setOnWishlist(true);
    // The fields are set first, so the book enters the context complete. Its ownership moves into
    // insert, and the caller gets a plain pointer.
    return context.insert(std::move(book));
}

void WishlistRules::gotIt(Book &book)
{
    book.setOnWishlist(false);
    // Without this the book would carry its old folder name into the library.
    book.setWishlistFolder(std::nullopt);
}

void WishlistRules::removeFromWishlist(Book &book, ModelContext &context)
{
    BookDeletionService::deleteBook(book, context);
}

std::optional<QUrl> WishlistRules::bookstoreSearchUrl(const Book &book)
{
    // A missing author leaves “Emma ” with a space at its end, and trimming makes it “Emma”.
    const QString text =
        TextUtils::trimmedSpacesAndTabs(book.title() + QLatin1Char(' ') + book.author().value_or(QString()));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(buildconfig::bookstoreHost));
    url.setPath(QStringLiteral("/s"));
    QUrlQuery query;
    query.setQueryItems({{QStringLiteral("k"), queryValue(text)}, {QStringLiteral("i"), QStringLiteral("stripbooks")}});
    url.setQuery(query);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void WishlistRules::openOnAmazon(const Book &book)
{
    if (const std::optional<QUrl> url = bookstoreSearchUrl(book))
        QDesktopServices::openUrl(*url);
}

QString WishlistRules::navigationTitle(qsizetype bookCount)
{
    return QStringLiteral("Wishlist (%1)").arg(bookCount);
}

QString WishlistRules::newFolderMessage(const Book *waiting)
{
    if (waiting)
        return QStringLiteral("“%1” will move into the new folder.").arg(waiting->title());
    return QStringLiteral("Drag books into the new folder, or use a book's “Move to Folder” menu.");
}

QString WishlistRules::removeConfirmationTitle(const Book &book)
{
    return QStringLiteral("Remove \"%1\" from the wishlist?").arg(book.title());
}

QString WishlistRules::folderMenuLabel(const Book &book)
{
    return book.wishlistFolder().value_or(QStringLiteral("No Folder"));
}

} // namespace tomekeeper
