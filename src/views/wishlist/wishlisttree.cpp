/*
 * Turns key presses and drag events into calls on the callback and the drop object the tree was
 * given. A drag carries the keys stored in the rows, and m_over remembers between events which
 * header the pointer is on. That header is left again when the drag moves off it, leaves the tree
 * or ends in a drop, so no highlight stays behind.
 */
#include "views/wishlist/wishlisttree.h"

#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistitem.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace tomekeeper {

WishlistTree::WishlistTree(WishlistDrop &drop, Open open, QWidget *parent)
    : QTreeWidget(parent)
    , m_drop(drop)
    , m_open(std::move(open))
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// Return opens the current book as a click on its row does; its buttons are in its context menu.
void WishlistTree::keyPressEvent(QKeyEvent *event)
{
    const QTreeWidgetItem *item = currentItem();
    if (WishlistItem::isActivationKey(*event) && item &&
        item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::BookItem) {
        m_open(item->data(0, WishlistItem::KeyRole).toString());
        return event->accept();
    }
    QTreeWidget::keyPressEvent(event);
}

QStringList WishlistTree::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *WishlistTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    QStringList payloads;
    for (const QTreeWidgetItem *item : items) {
        const QString key = item->data(0, WishlistItem::KeyRole).toString();
        // Folder names go through folderPayload, while a book's key is already its payload.
        payloads << (item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::FolderItem
                         ? WishlistDrop::folderPayload(key)
                         : key);
    }
    return WishlistDrop::mimeData(payloads);
}

void WishlistTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted anywhere in the tree: Qt sends move events only after an accepted enter, and those
    // look for a header.
    if (WishlistDrop::canDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void WishlistTree::dragMoveEvent(QDragMoveEvent *event)
{
    const std::optional<QString> folder = folderAt(event->position().toPoint());
    // The old header is left before the new one is entered: from “Poetry” to “Travel”,
    // leaveHeader(“Poetry”) comes first.
    if (m_over && m_over != folder)
        m_drop.leaveHeader(*m_over);
    m_over = folder;
    if (folder && WishlistDrop::canDrop(event->mimeData())) {
        m_drop.enterHeader(*folder);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void WishlistTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_over)
        m_drop.leaveHeader(*m_over);
    m_over.reset();
    event->accept();
}

void WishlistTree::dropEvent(QDropEvent *event)
{
    const std::optional<QString> folder = folderAt(event->position().toPoint());
    // Qt sends no leave event after a drop, so the header is left here, even if the drop is then
    // refused.
    if (m_over)
        m_drop.leaveHeader(*m_over);
    m_over.reset();
    if (folder && m_drop.dropOnHeader(*folder, event->mimeData())) {
        // After a drag that ends as a move, the source view removes the dragged rows itself;
        // reporting a copy prevents that.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

std::optional<QString> WishlistTree::folderAt(const QPoint &point) const
{
    const QTreeWidgetItem *item = itemAt(point);
    if (item && item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::FolderItem)
        return item->data(0, WishlistItem::KeyRole).toString();
    return std::nullopt;
}

} // namespace tomekeeper
