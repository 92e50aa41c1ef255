/*
 * Makes a cover grid a drag source and a drop target for one folder, or for the unfiled books when
 * m_folder is empty. Drops go to WishlistDrop together with that folder, which is fixed at
 * construction, and the answer decides whether the event is accepted. Activation keys call m_open
 * with the current cell's key; other keys go on to BookGridView.
 */
#include "views/wishlist/wishlistfoldergrid.h"

#include "views/common/contextmenukey.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistitem.h"

#include <QDragEnterEvent>
#include <QKeyEvent>

namespace tomekeeper {

WishlistFolderGrid::WishlistFolderGrid(Preferences &preferences, CoverImageCache &covers, WishlistDrop &drop,
                                       std::optional<QString> folder, Open open, QWidget *parent)
    : BookGridView(preferences, covers, parent)
    , m_drop(drop)
    , m_folder(std::move(folder))
    , m_open(std::move(open))
{
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drag events arrive at the viewport, which covers the cells, so it has to accept drops as
    // well as the view.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::CustomContextMenu);
    ContextMenuKey::install(this);
    showEveryCell(nullptr);
}

// Return opens the current book as a click on its cell does.
void WishlistFolderGrid::keyPressEvent(QKeyEvent *event)
{
    if (WishlistItem::isActivationKey(*event) && currentIndex().isValid()) {
        m_open(currentIndex().data(WishlistItem::KeyRole).toString());
        return event->accept();
    }
    BookGridView::keyPressEvent(event);
}

void WishlistFolderGrid::dragEnterEvent(QDragEnterEvent *event)
{
    // An enter event is also a move event in Qt, so one test answers both.
    dragMoveEvent(event);
}

void WishlistFolderGrid::dragMoveEvent(QDragMoveEvent *event)
{
    if (WishlistDrop::canDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void WishlistFolderGrid::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void WishlistFolderGrid::dropEvent(QDropEvent *event)
{
    if (m_drop.dropOnGrid(m_folder, event->mimeData())) {
        // Reported as a copy even if a move was proposed: an item view whose drag ends as a move
        // removes the dragged cells from its model itself.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tomekeeper
