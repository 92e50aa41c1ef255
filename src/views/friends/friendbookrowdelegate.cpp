/*
 * Paints a row for a friend's book and handles clicks and tooltips on buttons that are only
 * painted, not widgets. Painting, clicking and tooltips all take their rectangles from buttonRect,
 * so what is seen and what reacts stay in the same place. The row fills from the right edge
 * inwards with buttons and then a mark, and the text gets the space left beside the cover. The
 * model's roles decide which buttons appear; a callback, asked at each paint and click, decides
 * whether borrowing is enabled.
 */
#include "views/friends/friendbookrowdelegate.h"

#include "views/common/bookgridcell.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/friends/friendbooksmodel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tomekeeper {

namespace {
constexpr int markSymbolSize = 11;

struct Mark {
    QString text;
    QString symbol;
    QColor colour;
};

// Borrowed is tested first, so a book that is both requested and borrowed shows only the borrowed
// mark. Neither role set means no mark.
std::optional<Mark> markOf(const QModelIndex &index)
{
    if (index.data(FriendBooksModel::BorrowedRole).toBool())
        return Mark{QStringLiteral("In Borrowed by Me"), QStringLiteral("checkmark"), Theme::systemGreen()};
    if (index.data(FriendBooksModel::RequestedRole).toBool())
        return Mark{QStringLiteral("Requested"), QStringLiteral("paperplane.fill"), Theme::amber()};
    return std::nullopt;
}

// Symbol, a gap of 4 and the text: a 60 pixel text gives 11 + 4 + 60 = 75. The gap must match the
// one used when the mark is painted.
int markWidth(const Mark &mark)
{
    return markSymbolSize + 4 + QFontMetrics(Theme::font(Theme::TextStyle::Caption)).horizontalAdvance(mark.text);
}
} // namespace

FriendBookRowDelegate::FriendBookRowDelegate(CoverImageCache &covers, Pressed pressed, BorrowEnabled borrowEnabled,
                                             QObject *parent)
    : QStyledItemDelegate(parent)
    , m_covers(covers)
    , m_pressed(std::move(pressed))
    , m_borrowEnabled(std::move(borrowEnabled))
{
}

QString FriendBookRowDelegate::text(Button button)
{
    return button == Button::AskToBorrow ? QStringLiteral("Ask to Borrow") : QStringLiteral("I Borrowed It");
}

SubtleButtonStyle FriendBookRowDelegate::style(Button button)
{
    return SubtleButtonStyle{button == Button::AskToBorrow ? Theme::sapphire() : Theme::emerald(), false, false};
}

QString FriendBookRowDelegate::borrowToolTip()
{
    return QStringLiteral("Adds it to your Borrowed by Me list so you remember to return it");
}

QRect FriendBookRowDelegate::content(const QRect &item)
{
    return item.adjusted(sideMargin, 0, -sideMargin, 0);
}

// Walks the offered buttons from the right edge until it reaches the wanted one, because each
// position depends on the widths before it. A button that is not offered takes no space, and
// asking for it gives nullopt.
std::optional<QRect> FriendBookRowDelegate::buttonRect(const QRect &item, const QModelIndex &index, Button button)
{
    const QRect row = content(item);
    int right = row.right() - inset;
    for (Button each : {Button::IBorrowedIt, Button::AskToBorrow}) {
        const int offered =
            each == Button::IBorrowedIt ? FriendBooksModel::OffersBorrowRole : FriendBooksModel::OffersAskRole;
        if (!index.data(offered).toBool())
            continue;
        const QSize size = style(each).size(text(each));
        // QRect counts its right edge as part of the rectangle, hence the + 1: with right at 500
        // and a width of 100, the button covers 401 to 500.
        const QRect rect(QPoint(right - size.width() + 1, row.center().y() - size.height() / 2), size);
        if (each == button)
            return rect;
        right = rect.left() - spacing;
    }
    return std::nullopt;
}

QSize FriendBookRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Only the height matters here; the width is passed back as it came.
    return QSize(option.rect.width(), rowHeight());
}

void FriendBookRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Font, pen, opacity and render hints change below; the matching restore hands the painter
    // back as it was for the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = content(option.rect);
    const QColor highlight = option.palette.color(QPalette::Highlight);
    const QPainterPath shape = Painting::roundedRect(QRectF(row).adjusted(-4, 1, 4, -1), 6);
    // Selection wins over hover, so a selected row under the mouse keeps the stronger tint.
    if (option.state & QStyle::State_Selected)
        painter->fillPath(shape, Theme::withOpacity(highlight, 0.25));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillPath(shape, Theme::withOpacity(highlight, 0.08));

    const QRectF frame(row.left() + inset, row.center().y() - coverHeight / 2, coverWidth, coverHeight);
    // Stays empty when the model has no cover, and CoverThumbnail then paints without a picture.
    std::optional<QPixmap> framed;
    if (const QVariant cover = index.data(BookGridCell::CoverDataRole); cover.isValid())
        framed = m_covers.framedCover(cover.toByteArray(), frame.size(), painter->device()->devicePixelRatioF(), false);
    CoverThumbnail::paint(*painter, frame, framed, option.palette);

    // Right to left: the buttons, then the mark.
    int right = row.right() - inset;
    // An unset callback means borrowing is enabled; editorEvent applies the same rule to clicks.
    const bool borrowEnabled = !m_borrowEnabled || m_borrowEnabled();
    // The same order as in buttonRect, so right ends up left of the last button painted, which is
    // where the mark may begin.
    for (Button button : {Button::IBorrowedIt, Button::AskToBorrow}) {
        const std::optional<QRect> rect = buttonRect(option.rect, index, button);
        if (!rect)
            continue;
        const bool enabled = button == Button::AskToBorrow || borrowEnabled;
        painter->setOpacity(enabled ? 1.0 : SubtleButtonStyle::disabledOpacity);
        style(button).paint(*painter, *rect, text(button));
        // Reset at once, or a dimmed borrow button would fade the next button, the mark and the
        // text too.
        painter->setOpacity(1.0);
        right = rect->left() - spacing;
    }
    if (const std::optional<Mark> mark = markOf(index)) {
        const QFont caption = Theme::font(Theme::TextStyle::Caption);
        const int width = markWidth(*mark);
        // Without buttons, right is still the inset row edge, so the mark moves out to that edge.
        const int left = right - width;
        const int middle = row.center().y();
        const QColor ink = Theme::readableOn(mark->colour, option.palette.color(QPalette::Base), 3.0);
        painter->drawPixmap(QRect(left, middle - markSymbolSize / 2, markSymbolSize, markSymbolSize),
                            Symbols::pixmap(mark->symbol, markSymbolSize, ink, painter->device()->devicePixelRatioF()));
        painter->setFont(caption);
        painter->setPen(ink);
        painter->drawText(QRect(left + markSymbolSize + 4, row.top(), width - markSymbolSize - 4, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, mark->text);
        right = left - spacing;
    }

    const int left = int(frame.right()) + spacing;
    // Buttons and mark can use up a narrow row; the width then stops at 0 instead of going
    // negative.
    const int width = std::max(0, right - left);
    const QFont titleFont = Theme::font(Theme::TextStyle::Headline);
    const QFont authorFont = Theme::font(Theme::TextStyle::Subheadline);
    const QFont captionFont = Theme::font(Theme::TextStyle::Caption);
    const QString author = index.data(FriendBooksModel::AuthorRole).toString();
    const bool lentOut = !index.data(FriendBooksModel::WasAvailableRole).toBool();
    const int titleHeight = QFontMetrics(titleFont).height();
    // The 2 pixel gap above a line is counted in that line's height, so an absent line adds
    // neither text nor gap.
    const int authorHeight = author.isEmpty() ? 0 : QFontMetrics(authorFont).height() + 2;
    const int noteHeight = lentOut ? QFontMetrics(captionFont).height() + 2 : 0;
    // Centres the text block on the row. With font heights of 20, 14 and 12 the block is 20 + 16 +
    // 14 = 50; around a centre of 40 the title starts at 15, the author at 37 and the note at 53.
    int y = row.center().y() - (titleHeight + authorHeight + noteHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(
        QRect(left, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += titleHeight + 2;
    if (!author.isEmpty()) {
        painter->setFont(authorFont);
        painter->setPen(Theme::secondaryText(option.palette));
        painter->drawText(QRect(left, y, width, authorHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(authorFont).elidedText(author, Qt::ElideRight, width));
        y += authorHeight;
    }
    if (lentOut) {
        painter->setFont(captionFont);
        painter->setPen(Theme::readableOn(Theme::systemOrange(), option.palette.color(QPalette::Base), 3.0));
        painter->drawText(
            QRect(left, y, width, noteHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(captionFont)
                .elidedText(QStringLiteral("Was lent out when this list was shared"), Qt::ElideRight, width));
    }
    painter->restore();
}

bool FriendBookRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The order does not matter here, since buttonRect never lets the two rectangles overlap.
        for (Button button : {Button::AskToBorrow, Button::IBorrowedIt}) {
            const std::optional<QRect> rect = buttonRect(option.rect, index, button);
            if (mouse->button() != Qt::LeftButton || !rect || !rect->contains(mouse->position().toPoint()))
                continue;
            // A click on the disabled borrow button is swallowed: nothing is reported, and the
            // base class does not see the event either.
            if (button == Button::IBorrowedIt && m_borrowEnabled && !m_borrowEnabled())
                return true;
            // Called without a test for an empty function, so the constructor has to be given a
            // callable one.
            m_pressed(index, button);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool FriendBookRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // Does not ask whether borrowing is enabled, so the tooltip also appears over a dimmed button.
    const std::optional<QRect> borrow = buttonRect(option.rect, index, Button::IBorrowedIt);
    if (borrow && borrow->contains(event->pos())) {
        QToolTip::showText(event->globalPos(), borrowToolTip(), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace tomekeeper
