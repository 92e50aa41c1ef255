/*
 * Serves a friend's listed books to the row list and the cover grid from one vector of entries.
 * setBooks() replaces that vector, and data() looks entries up by row but reads titles, authors
 * and covers from the book record at each call. A record may go away before the next setBooks(),
 * so data() checks that it is live first.
 */
#include "views/friends/friendbooksmodel.h"

#include "models/friendbook.h"
#include "views/common/bookgridcell.h"

namespace tomekeeper {

FriendBooksModel::FriendBooksModel(const FriendLibrary &library, QObject *parent)
    : QAbstractListModel(parent)
    , m_library(library)
{
}

// Sends the lightest signal that fits. Equal entries give only dataChanged, so the views keep
// their selection and current row; a different list resets the model and loses both. An unchanged
// empty list sends nothing, as it has no first and last row.
void FriendBooksModel::setBooks(std::vector<FriendDisplayBook> books)
{
    if (books == m_books) {
        // The same books may still show changed texts or covers.
        if (!m_books.empty())
            emit dataChanged(index(0), index(int(m_books.size()) - 1));
        return;
    }
    beginResetModel();
    m_books = std::move(books);
    endResetModel();
}

// Null for an invalid index or a row past the end. The pointer leads into m_books and holds only
// until setBooks() replaces the list.
const FriendDisplayBook *FriendBooksModel::entryAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_books.size())
        return nullptr;
    return &m_books[size_t(index.row())];
}

// A valid parent is itself a row, and rows have no children.
int FriendBooksModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_books.size());
}

// Reads the book without a check, so the caller must pass a live one, as data() does. A book with
// an author and a request reads "Title, Author, Requested".
QString FriendBooksModel::spokenText(const FriendDisplayBook &entry)
{
    QStringList parts{entry.book->title()};
    if (entry.book->author() && !entry.book->author()->isEmpty())
        parts.append(*entry.book->author());
    if (!entry.book->wasAvailable())
        parts.append(QStringLiteral("Was lent out when this list was shared"));
    if (entry.borrowed)
        parts.append(QStringLiteral("In Borrowed by Me"));
    if (entry.requested)
        parts.append(QStringLiteral("Requested"));
    return parts.join(QStringLiteral(", "));
}

QVariant FriendBooksModel::data(const QModelIndex &index, int role) const
{
    const FriendDisplayBook *entry = entryAt(index);
    if (!entry || !entry->book->isLive())
        return {};
    const FriendBook &book = *entry->book;
    switch (role) {
    case Qt::DisplayRole:
        return book.title();
    case Qt::AccessibleTextRole:
        return spokenText(*entry);
    case AuthorRole:
        return book.author() && !book.author()->isEmpty() ? QVariant(*book.author()) : QVariant();
    case BookGridCell::CoverDataRole:
        if (book.hasCoverImageData()) {
            if (std::optional<QByteArray> bytes = book.coverImageData())
                return *bytes;
        }
        return {};
    // Unlike AuthorRole, this passes an empty author on as an empty string and not as no value.
    case BookGridCell::SubtitleRole:
        return book.author() ? QVariant(*book.author()) : QVariant();
    case BookGridCell::StatusTextRole:
        if (const std::optional<QString> text = FriendLibraryRules::gridStatus(*entry).text)
            return *text;
        return {};
    case BookGridCell::StatusColorRole:
        return FriendLibraryRules::gridStatus(*entry).colour;
    case WasAvailableRole:
        return book.wasAvailable();
    case BorrowedRole:
        return entry->borrowed;
    case RequestedRole:
        return entry->requested;
    case OffersAskRole:
        return FriendLibraryRules::offersAskToBorrow(m_library, *entry);
    case OffersBorrowRole:
        return FriendLibraryRules::rowOffersBorrow(*entry);
    default:
        return {};
    }
}

} // namespace tomekeeper
