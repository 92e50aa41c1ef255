/*
 * Packs the keys of the dragged cells, in the order of their indexes, into the mime data that
 * WishlistDrop reads back on a drop.
 */
#include "views/wishlist/wishlistgridmodel.h"

#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistitem.h"

namespace tomekeeper {

QStringList WishlistGridModel::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *WishlistGridModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList payloads;
    for (const QModelIndex &index : indexes)
        payloads << index.data(WishlistItem::KeyRole).toString();
    return WishlistDrop::mimeData(payloads);
}

} // namespace tomekeeper
