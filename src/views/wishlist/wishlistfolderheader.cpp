/*
 * Shows a folder's name as a row that can be dragged, dropped on and reached by keyboard. A press
 * stores its position, and a later move far enough from it starts a drag carrying the folder.
 * Incoming drags are passed to WishlistDrop, which holds the highlight; its signal brings the tint
 * back here through paintEvent. The widget itself keeps no state for the tint.
 */
#include "views/wishlist/wishlistfolderheader.h"

#include "views/common/contextmenukey.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistitem.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

WishlistFolderHeader::WishlistFolderHeader(const QString &folder, bool empty, WishlistDrop &drop, QWidget *parent)
    : QWidget(parent)
    , m_folder(folder)
    , m_drop(drop)
{
    setObjectName(QStringLiteral("wishlistFolderHeader"));
    setAccessibleName(folder);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Its menu holds the folder's actions; Tab reaches it and the menu key opens that menu.
    setFocusPolicy(Qt::TabFocus);
    ContextMenuKey::install(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(
        Symbols::pixmap(QStringLiteral("folder"), 16, palette().color(QPalette::WindowText), devicePixelRatioF()));
    layout->addWidget(icon);
    auto *name = new QLabel(folder, this);
    name->setFont(Theme::font(Theme::TextStyle::Headline));
    layout->addWidget(name);
    // Decided once, at construction; the hint does not follow later changes to the folder.
    if (empty) {
        layout->addWidget(TextLabel::make(WishlistItem::emptyFolderHint(), Theme::TextStyle::Caption,
                                          TextLabel::Tone::Secondary, this));
    }
    layout->addStretch();
    // The signal does not say which folder changed, so each header repaints: the one losing the
    // tint as well as the one gaining it.
    connect(&m_drop, &WishlistDrop::dropHighlightChanged, this, qOverload<>(&QWidget::update));
}

void WishlistFolderHeader::paintEvent(QPaintEvent *)
{
    // With no highlight set this is false for any name, even an empty one.
    const bool lit = m_drop.dropHighlight() == m_folder;
    if (!lit && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (lit)
        painter.fillPath(Painting::roundedRect(QRectF(rect()), 6), Theme::withOpacity(Theme::violet(), 0.22));
    // Drawn after the tint, so a focused header under a drag shows both.
    if (hasFocus())
        Painting::strokeInside(painter, QRectF(rect()), 6, 1.5, palette().color(QPalette::Highlight));
}

void WishlistFolderHeader::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void WishlistFolderHeader::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void WishlistFolderHeader::mousePressEvent(QMouseEvent *event)
{
    // Not passing the press to QWidget leaves it accepted, so the moves that follow come to this
    // widget.
    m_pressAt = event->position().toPoint();
}

void WishlistFolderHeader::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the horizontal plus the vertical travel. With a start distance of 10, a move
    // of 6 and 3 is still a click, while 6 and 4 starts the drag.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // The drag takes ownership of the mime data, and Qt deletes the drag after exec, so neither is
    // deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(WishlistDrop::mimeData({WishlistDrop::folderPayload(m_folder)}));
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void WishlistFolderHeader::dragEnterEvent(QDragEnterEvent *event)
{
    // Refused before enterHeader, so a drag that cannot be dropped never tints the header.
    if (!WishlistDrop::canDrop(event->mimeData()))
        return event->ignore();
    m_drop.enterHeader(m_folder);
    event->acceptProposedAction();
}

void WishlistFolderHeader::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_drop.leaveHeader(m_folder);
    event->accept();
}

void WishlistFolderHeader::dropEvent(QDropEvent *event)
{
    // Clears the tint before the drop is handled. dropOnHeader does so again, which then finds
    // nothing to clear.
    m_drop.leaveHeader(m_folder);
    if (m_drop.dropOnHeader(m_folder, event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tomekeeper
