/*
 * Supplies the fixed wording, the spoken text and the activation-key test used by the wishlist's
 * views, so that they agree with one another.
 */
#include "views/wishlist/wishlistitem.h"

#include "models/book.h"

#include <QKeyEvent>

namespace tomekeeper {

QString WishlistItem::emptyFolderHint()
{
    return QStringLiteral("(empty — drag books here)");
}

QString WishlistItem::findOnAmazonText()
{
    return QStringLiteral("Find on Amazon");
}

QString WishlistItem::gotItText()
{
    return QStringLiteral("Got It");
}

QString WishlistItem::folderPrompt()
{
    return QStringLiteral("Folder name");
}

QString WishlistItem::spokenText(const Book &book)
{
    // A missing author and an empty one are treated alike: the title stands alone, without a
    // trailing comma.
    if (book.author() && !book.author()->isEmpty())
        return book.title() + QStringLiteral(", ") + *book.author();
    return book.title();
}

bool WishlistItem::isActivationKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace tomekeeper
