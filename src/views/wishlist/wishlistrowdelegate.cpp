/*
 * Paints the wishlist's rows, books and folders, and handles clicks on the two buttons of a book
 * row. The buttons are not widgets: painting, clicks and the tooltip each compute their place with
 * content() and buttonRect(), so what is drawn is what reacts. KindRole picks the path in each
 * method, and anything that is not a book is treated as a folder. A click is reported through
 * m_pressed with the book's key.
 */
#include "views/wishlist/wishlistrowdelegate.h"

#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/wishlist/wishlistitem.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tomekeeper {

WishlistRowDelegate::WishlistRowDelegate(CoverImageCache &covers, Pressed pressed, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_covers(covers)
    , m_pressed(std::move(pressed))
{
}

QRect WishlistRowDelegate::content(const QRect &item, const QModelIndex &index)
{
    // Rows inside a folder are indented on the left only, so the buttons line up at the right edge
    // across the list.
    return item.adjusted(12 + (index.parent().isValid() ? folderIndent : 0), 0, -12, 0);
}

QString WishlistRowDelegate::text(Button button)
{
    return button == Button::GotIt ? WishlistItem::gotItText() : WishlistItem::findOnAmazonText();
}

SubtleButtonStyle WishlistRowDelegate::style(Button button)
{
    return SubtleButtonStyle{button == Button::GotIt ? Theme::emerald() : Theme::amber(), false, false};
}

QRect WishlistRowDelegate::buttonRect(const QRect &row, Button button)
{
    QRect rect;
    int right = row.right() - inset;
    // Works from the right edge leftwards, so the place of Find on Amazon depends on the width of
    // Got It.
    for (Button each : {Button::GotIt, Button::FindOnAmazon}) {
        const QSize size = style(each).size(text(each));
        // A QRect's right edge is its last pixel, hence the + 1: with right at 300 and a width of
        // 60, the button starts at 241 and ends on 300.
        rect = QRect(QPoint(right - size.width() + 1, row.center().y() - size.height() / 2), size);
        if (each == button)
            return rect;
        right = rect.left() - spacing;
    }
    return rect;
}

QSize WishlistRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A folder row follows the view's font: a font 16 high gives a row of 34.
    if (index.data(WishlistItem::KindRole).toInt() != WishlistItem::BookItem)
        return QSize(option.rect.width(), QFontMetrics(option.font).height() + 18);
    // The cover sets the height, with about 4 pixels to spare above and below it.
    return QSize(option.rect.width(), int(coverHeight) + 8);
}

void WishlistRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows, so the pen, font and hints set here must not leak
    // into the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(WishlistItem::KindRole).toInt() == WishlistItem::BookItem)
        paintBook(*painter, option, index);
    else
        paintFolder(*painter, option, index);
    painter->restore();
}

bool WishlistRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Acts on the release, not the press. Other events, and releases outside the buttons, go to
    // the base class.
    if (index.data(WishlistItem::KindRole).toInt() == WishlistItem::BookItem &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        for (Button button : {Button::FindOnAmazon, Button::GotIt}) {
            if (mouse->button() == Qt::LeftButton &&
                buttonRect(content(option.rect, index), button).contains(mouse->position().toPoint())) {
                // Set before the callback, so the flag already stands while that runs. The index
                // is not used after the callback, which may change the model.
                m_buttonClick = true;
                m_pressed(index.data(WishlistItem::KeyRole).toString(), button);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool WishlistRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Only Got It has a tooltip of its own; the rest of the row keeps the default behaviour.
    if (index.data(WishlistItem::KindRole).toInt() == WishlistItem::BookItem &&
        buttonRect(content(option.rect, index), Button::GotIt).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Moves this book into All Books"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void WishlistRowDelegate::paintBook(QPainter &painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const QRect row = content(option.rect, index);
    const QColor highlight = option.palette.color(QPalette::Highlight);
    // The background reaches 4 pixels past the content on each side and stays 1 pixel short of the
    // row's top and bottom, which leaves a gap between neighbouring rows.
    const QPainterPath shape = Painting::roundedRect(QRectF(row).adjusted(-4, 1, 4, -1), 6);
    // Selection wins over hover, so a selected row looks the same with the mouse over it.
    if (option.state & QStyle::State_Selected)
        painter.fillPath(shape, Theme::withOpacity(highlight, 0.25));
    else if (option.state & QStyle::State_MouseOver)
        painter.fillPath(shape, Theme::withOpacity(highlight, 0.08));
    const QRectF frame(row.left() + inset, row.center().y() - coverHeight / 2, coverWidth, coverHeight);
    std::optional<QPixmap> framed;
    // Without a cover, framed stays empty and is passed on that way. The painter's pixel ratio is
    // handed over so that the pixmap suits the screen being drawn on.
    if (const QVariant cover = index.data(WishlistItem::CoverRole); cover.isValid())
        framed = m_covers.framedCover(cover.toByteArray(), frame.size(), painter.device()->devicePixelRatioF(), false);
    CoverThumbnail::paint(painter, frame, framed, option.palette);

    const QRect amazon = buttonRect(row, Button::FindOnAmazon);
    const int left = int(frame.right()) + spacing;
    // Find on Amazon is the leftmost button, so the text must end before it. With a spacing of 8,
    // a cover ending at 50 and the button at 300, the text starts at 58 and is 300 - 8 - 58 = 234
    // wide.
    const int width = amazon.left() - spacing - left;
    const QFont titleFont = Theme::font(Theme::TextStyle::Headline);
    const QFont authorFont = Theme::font(Theme::TextStyle::Subheadline);
    const QString author = index.data(WishlistItem::AuthorRole).toString();
    const int titleHeight = QFontMetrics(titleFont).height();
    // Zero without an author, which centres the title alone. With the row's middle at 50, a title
    // 20 high then starts at 40; with an author line of 15 + 2 the title starts at 32 and the
    // author at 54.
    const int authorHeight = author.isEmpty() ? 0 : QFontMetrics(authorFont).height() + 2;
    int y = row.center().y() - (titleHeight + authorHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(option.palette.color(QPalette::Text));
    painter.drawText(QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    if (!author.isEmpty()) {
        y += titleHeight + 2;
        painter.setFont(authorFont);
        painter.setPen(Theme::secondaryText(option.palette));
        painter.drawText(QRect(left, y, width, authorHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(authorFont).elidedText(author, Qt::ElideRight, width));
    }
    // Uses the same row and the same buttonRect as editorEvent; a change to one placement has to
    // be made in both.
    for (Button button : {Button::FindOnAmazon, Button::GotIt})
        style(button).paint(painter, buttonRect(row, button), text(button));
}

void WishlistRowDelegate::paintFolder(QPainter &painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QRect item = content(option.rect, index);
    const QRectF header = QRectF(item).adjusted(0, 2, 0, -2);
    if (index.data(WishlistItem::HighlightRole).toBool())
        painter.fillPath(Painting::roundedRect(header, 6), Theme::withOpacity(Theme::violet(), 0.22));
    if (option.state & QStyle::State_HasFocus)
        Painting::strokeInside(painter, header, 6, 1.5, option.palette.color(QPalette::Highlight));
    const QColor ink = option.palette.color(QPalette::Text);
    const int symbol = 16;
    // x moves rightwards past each part drawn. From a left edge of 0 the symbol sits at 6 and the
    // name starts at 6 + 16 + 6 = 28.
    int x = item.left() + 6;
    const int middle = item.center().y();
    painter.drawPixmap(QRect(x, middle - symbol / 2, symbol, symbol),
                       Symbols::pixmap(QStringLiteral("folder"), symbol, ink, painter.device()->devicePixelRatioF()));
    x += symbol + 6;
    const int right = item.right() - 6;
    const QFontMetrics nameMetrics(option.font);
    // In a very narrow row right - x drops below zero, so the width is held at zero.
    const QString name =
        nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, right - x));
    painter.setFont(option.font);
    painter.setPen(ink);
    painter.drawText(QRect(x, option.rect.top(), std::max(0, right - x), option.rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    // Measures the name as shortened, so the hint follows what is really drawn. A name from 28
    // that is 100 wide puts the hint at 134, and with right at 200 leaves it 66.
    x += nameMetrics.horizontalAdvance(name) + 6;
    // The hint travels in the header's second column; the header spans both.
    const QString hint = index.siblingAtColumn(1).data(Qt::DisplayRole).toString();
    // A name that fills the row pushes x to the right edge or past it, and the hint is then left
    // out.
    if (hint.isEmpty() || x >= right)
        return;
    const QFont caption = Theme::font(Theme::TextStyle::Caption);
    painter.setFont(caption);
    painter.setPen(Theme::secondaryText(option.palette));
    painter.drawText(QRect(x, option.rect.top(), right - x, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(caption).elidedText(hint, Qt::ElideRight, right - x));
}

} // namespace tomekeeper
