/*
 * Turns wishlist drags into text payloads and turns dropped text back into changes to folders and
 * books. mimeData writes the payloads and droppedStrings reads them back for handleDrop, which
 * either has WishlistFolders move a folder or sets the folder on the books named. Drops on headers
 * and on grids both end in handleDrop. The highlight is shared by the headers, so each change to
 * it goes through setDropHighlight, which tells them to repaint.
 */
#include "views/wishlist/wishlistdrop.h"

#include "models/book.h"
#include "store/uuidtext.h"
#include "views/wishlist/wishlistfolders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QUuid>

#include <algorithm>

namespace tomekeeper {

namespace {

const QString payloadListType = QStringLiteral("application/x-quillory-wishlist-payloads");

// Only the bare 8-4-4-4-12 form names a book, in either letter case; braces do not.
std::optional<QUuid> bookID(const QString &text)
{
    // The length test comes first because QUuid::fromString also reads the 38-character form in
    // braces.
    if (text.size() != 36)
        return std::nullopt;
    // Text that does not parse gives the null identifier, so one isNull check covers both bad text
    // and the null identifier itself.
    const QUuid id = QUuid::fromString(text);
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

} // namespace

WishlistDrop::WishlistDrop(WishlistFolders &folders, QObject *parent)
    : QObject(parent)
    , m_folders(folders)
{
}

QString WishlistDrop::bookPayload(const Book &book)
{
    return uuidText(book.id());
}

QString WishlistDrop::folderPayload(const QString &folder)
{
    return QLatin1String(folderPrefix) + folder;
}

QMimeData *WishlistDrop::mimeData(const QStringList &payloads)
{
    auto *mime = new QMimeData;
    // Two books make one text of 36 + 1 + 36 = 73 characters, which bookID would refuse as a
    // whole. The JSON list below keeps them apart for our own targets.
    mime->setText(payloads.join(QLatin1Char('\n')));
    mime->setData(payloadListType, QJsonDocument(QJsonArray::fromStringList(payloads)).toJson(QJsonDocument::Compact));
    return mime;
}

QStringList WishlistDrop::droppedStrings(const QMimeData &mime)
{
    if (mime.hasFormat(payloadListType)) {
        const QJsonDocument document = QJsonDocument::fromJson(mime.data(payloadListType));
        QStringList strings;
        for (const QJsonValue &value : document.array()) {
            if (value.isString())
                strings << value.toString();
        }
        // A list that does not parse, or holds no strings, falls through to the plain text.
        if (!strings.isEmpty())
            return strings;
    }
    if (mime.hasText())
        return {mime.text()};
    return {};
}

bool WishlistDrop::canDrop(const QMimeData *mime)
{
    // Looks at the formats only. A drag accepted here can still be refused on drop, once its
    // strings turn out to name nothing known.
    return mime && (mime->hasText() || mime->hasFormat(payloadListType));
}

void WishlistDrop::enterHeader(const QString &folder)
{
    setDropHighlight(folder);
}

void WishlistDrop::leaveHeader(const QString &folder)
{
    if (m_dropHighlight == folder)
        setDropHighlight(std::nullopt);
}

bool WishlistDrop::dropOnHeader(const QString &folder, const QMimeData *mime)
{
    // A drop ends the drag over the header without a leave event.
    leaveHeader(folder);
    return mime && handleDrop(droppedStrings(*mime), folder);
}

bool WishlistDrop::dropOnGrid(const std::optional<QString> &folder, const QMimeData *mime)
{
    return mime && handleDrop(droppedStrings(*mime), folder);
}

bool WishlistDrop::handleDrop(const QStringList &strings, const std::optional<QString> &folder)
{
    if (strings.isEmpty())
        return false;
    const QLatin1String prefix(folderPrefix);
    for (const QString &string : strings) {
        if (string.startsWith(prefix)) {
            // The first folder payload settles the drop: "folder:Poetry" loses its 7 leading
            // characters and "Poetry" is moved. The drop counts as taken even when the move
            // changes nothing.
            m_folders.moveFolder(string.mid(prefix.size()), folder);
            return true;
        }
    }

    const std::vector<Book *> books = m_folders.wishlistBooks();
    bool filed = false;
    for (const QString &string : strings) {
        const std::optional<QUuid> id = bookID(string);
        if (!id)
            continue;
        const auto book = std::find_if(books.cbegin(), books.cend(), [&](const Book *b) { return b->id() == *id; });
        // Identifiers of books not on the wishlist are skipped one by one; a single match is
        // enough for the drop to count.
        if (book == books.cend())
            continue;
        (*book)->setWishlistFolder(folder);
        filed = true;
    }
    if (!filed)
        return false;
    if (folder)
        m_folders.registerFolder(*folder);
    return true;
}

void WishlistDrop::setDropHighlight(const std::optional<QString> &folder)
{
    // Clearing twice in a row, as a drop on a header does, therefore emits one signal.
    if (m_dropHighlight == folder)
        return;
    m_dropHighlight = folder;
    emit dropHighlightChanged();
}

} // namespace tomekeeper
