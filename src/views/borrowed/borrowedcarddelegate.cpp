/*
 * Draws each row of the borrowed list as either a section heading or a book card, and turns mouse
 * releases on a card into signals. Painting and hit testing take their button positions from the
 * same rectangle functions, so what is drawn and what can be clicked stay in step as long as both
 * keep using them. The buttons are painted, not real widgets, and the delegate changes no record
 * itself: it emits a request with the book and leaves the work to whoever is connected. Whether a
 * return is allowed or in progress is asked through two callbacks on each paint, so a change
 * becomes visible only with a repaint.
 */
#include "views/borrowed/borrowedcarddelegate.h"

#include "models/borrowedbook.h"
#include "services/cloud/sharedloan.h"
#include "views/borrowed/borrowedlistrules.h"
#include "views/borrowed/borrowedrowsmodel.h"
#include "views/common/busyindicator.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/datetext.h"
#include "views/common/glasscard.h"
#include "views/common/loanbadges.h"
#include "views/common/subtlebuttonstyle.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace tomekeeper {

namespace {
constexpr int padding = 14;
constexpr QSize coverSize{34, 50};

// Size and paint both come from this one style, so the measured button matches the drawn one; the
// same holds for the return style.
SubtleButtonStyle deleteStyle()
{
    return {Theme::ruby(), false, false};
}

SubtleButtonStyle returnStyle()
{
    return {Theme::emerald(), true, false};
}

// The model passes the record's address as an integer. A row without one, such as a heading,
// yields 0 and therefore a null pointer, which callers must check.
BorrowedBook *bookOf(const QModelIndex &index)
{
    return reinterpret_cast<BorrowedBook *>(index.data(BorrowedRowsModel::BookRole).value<quintptr>());
}

int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}
} // namespace

// Both callbacks may be empty: returns then count as enabled and no progress mark is painted.
BorrowedCardDelegate::BorrowedCardDelegate(Preferences &preferences, CoverImageCache &covers,
                                           ReturnEnabled returnEnabled, Marking marking, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_preferences(preferences)
    , m_covers(covers)
    , m_returnEnabled(std::move(returnEnabled))
    , m_marking(std::move(marking))
{
}

// Takes the whole cell and gives the card inside it, with half the column spacing on the left and
// the row spacing left free below. In a cell too narrow for the minimum width the card keeps that
// minimum and reaches past the cell's right edge.
QRect BorrowedCardDelegate::cardRect(const QRect &row)
{
    const int width = std::clamp(row.width() - columnSpacing, minimumCardWidth, maximumCardWidth);
    return QRect(row.left() + columnSpacing / 2, row.top(), width, cardHeight);
}

QRect BorrowedCardDelegate::deleteButtonRect(const QRect &row)
{
    const QRect card = cardRect(row);
    const QSize size = deleteStyle().size(BorrowedListRules::actionText(BorrowedListRules::RowAction::Delete));
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a card from 0 to
    // 99 and a button 24 high, the top is 99 - 14 - 24 + 1 = 62, so the button ends at 85 and
    // exactly 14 rows stay free.
    return QRect(QPoint(card.left() + padding, card.bottom() - padding - size.height() + 1), size);
}

QRect BorrowedCardDelegate::returnButtonRect(const QRect &row)
{
    const QRect card = cardRect(row);
    const QSize size = returnStyle().size(BorrowedListRules::actionText(BorrowedListRules::RowAction::Return));
    // The same correction applies to right(): a card from 0 to 199 and a button 60 wide give a
    // left edge of 126, leaving 14 columns after the button.
    return QRect(QPoint(card.right() - padding - size.width() + 1, card.bottom() - padding - size.height() + 1), size);
}

QRect BorrowedCardDelegate::progressRect(const QRect &row)
{
    const QRect button = returnButtonRect(row);
    constexpr int size = 16;
    // Sits 8 pixels left of the return button. The + 1 makes up for center() rounding down: a
    // button from 62 to 85 has its centre at 73, so the mark covers 66 to 81, with 4 rows free
    // above and below.
    return QRect(button.left() - 8 - size, button.center().y() - size / 2 + 1, size, size);
}

// The size depends on the view's width, so the view has to lay its items out again when it is
// resized. Without a scroll area to measure, one card of maximum width is assumed.
QSize BorrowedCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(option.widget);
    const int viewport = area ? area->viewport()->width() : maximumCardWidth + columnSpacing;
    // A heading fills its line, so each section starts on a line of its own; a pixel less keeps the
    // list from wrapping it onto a second one.
    if (index.data(BorrowedRowsModel::HeadingRole).toBool())
        return QSize(std::max(1, viewport - 1), headingHeight);
    // The row spacing is part of the cell but not of the card, which is why clicks have to be
    // tested against cardRect() and not the cell.
    return QSize(cellWidth(viewport), cardHeight + rowSpacing);
}

int BorrowedCardDelegate::cellWidth(int viewportWidth)
{
    // A pixel less keeps the list from wrapping a full row.
    return CardColumns::fit(viewportWidth - 1).cardWidth + columnSpacing;
}

// Every early return must restore the painter first, or its font, pen and render hint would leak
// into the next row. Content is laid out from the top with a running x and y, while the buttons
// are anchored to the bottom of the card.
void BorrowedCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headings are handled before the book lookup because they have no record to draw.
    if (index.data(BorrowedRowsModel::HeadingRole).toBool()) {
        painter->setFont(Theme::font(Theme::TextStyle::Headline));
        painter->setPen(palette.color(QPalette::Text));
        const QRect text = option.rect.adjusted(columnSpacing / 2, 0, -columnSpacing / 2, -6);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
        return;
    }
    BorrowedBook *book = bookOf(index);
    if (!book) {
        painter->restore();
        return;
    }
    // The cast gives null if the view shows some other model, a proxy for instance; cards are then
    // drawn as if no shared loan were cached.
    const auto *model = qobject_cast<const BorrowedRowsModel *>(index.model());
    const std::optional<SharedLoan> shared = model ? model->loanOf(*book) : std::nullopt;

    const QRect card = cardRect(option.rect);
    GlassCard::paint(*painter, card, cornerRadius, Theme::style(m_preferences), palette);
    // The card the keyboard is on; Return opens it and the menu key offers its buttons.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        // The 2 pixel pen is centred on its path, so moving the path in by 1 keeps the whole ring
        // inside the card.
        painter->drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
        painter->restore();
    }

    const QRectF cover(card.left() + padding, card.top() + padding, coverSize.width(), coverSize.height());
    std::optional<QPixmap> framed;
    // The device pixel ratio is passed along so that the cover is sharp on high-density screens.
    // Without image data the optional stays empty and CoverThumbnail paints what it has for that
    // case.
    if (auto bytes = book->coverImageData())
        framed = m_covers.framedCover(*bytes, cover.size(), painter->device()->devicePixelRatioF(), false);
    CoverThumbnail::paint(*painter, cover, framed, palette);

    const QColor secondary = palette.color(QPalette::PlaceholderText);
    // QRectF::right() is left plus width, unlike QRect's. For a card at 0 the text starts at 14 +
    // 34 + 12 = 60.
    int x = int(cover.right()) + 12;
    const int textRight = card.right() - padding;
    int y = card.top() + padding;
    // Draws one elided line and moves y past it plus a gap of 4, so a skipped author closes up
    // instead of leaving a hole.
    const auto line = [&](const QString &text, const QFont &font, const QColor &colour) {
        painter->setFont(font);
        painter->setPen(colour);
        const QFontMetrics metrics(font);
        painter->drawText(QRect(x, y, textRight - x, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, textRight - x));
        y += metrics.height() + 4;
    };
    line(book->title(), Theme::font(Theme::TextStyle::Headline), palette.color(QPalette::Text));
    if (book->author() && !book->author()->isEmpty())
        line(*book->author(), Theme::font(Theme::TextStyle::Subheadline), secondary);
    line(QStringLiteral("From ") + book->ownerName(), Theme::font(Theme::TextStyle::Subheadline),
         palette.color(QPalette::Text));
    line(QStringLiteral("Borrowed ") + DateText::abbreviated(book->dateBorrowed()),
         Theme::font(Theme::TextStyle::Caption), secondary);

    // Details row: copies, then the due or return date.
    x = card.left() + padding;
    // The row starts below whichever is lower, the text or the cover. The cover ends 64 below the
    // card's top, so short text gives 64 + 4 + 4 = 72, while text that has moved y to 90 gives 94.
    y = std::max(y, int(cover.bottom()) + 4) + 4;
    const QFont caption = Theme::font(Theme::TextStyle::Caption);
    const QFont captionBold = Theme::font(Theme::TextStyle::Caption, QFont::DemiBold);
    const int detailsHeight = QFontMetrics(caption).height();
    if (auto copies = BorrowedListRules::copiesText(*book)) {
        painter->setFont(captionBold);
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(QRect(x, y, textWidth(captionBold, *copies) + 1, detailsHeight), Qt::AlignVCenter, *copies);
        x += textWidth(captionBold, *copies) + 8;
    }
    if (auto date = BorrowedListRules::dateText(*book, shared)) {
        // The icon follows the wording of dateText(): a text starting with "Due" gets the
        // calendar, anything else the tick. Changing that prefix in the rules would change the
        // icon here.
        const QString symbol =
            date->startsWith(QStringLiteral("Due")) ? QStringLiteral("calendar") : QStringLiteral("checkmark.circle");
        const QPixmap icon =
            Symbols::pixmap(symbol, detailsHeight - 2, secondary, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(x, y + 1), icon);
        // The icon is detailsHeight - 2 wide, so this step leaves a gap of 4 before the date.
        x += detailsHeight + 2;
        painter->setFont(caption);
        painter->setPen(secondary);
        const int dateWidth = std::min(textWidth(caption, *date) + 1, textRight - x);
        painter->drawText(QRect(x, y, dateWidth, detailsHeight), Qt::AlignVCenter, *date);
        x += dateWidth + 8;
    }
    // A record linked to a cached shared loan shows its badges at the end of the row, where they fit.
    if (book->cloudLoanID() && shared && LoanBadge::pairWidth(shared->status, palette) <= textRight - x)
        LoanBadge::paintPair(*painter, QRect(x, y, textRight - x, detailsHeight), shared->status, palette);
    // Advances even when the details row came out empty, which keeps the notice at the same
    // distance below it.
    y += detailsHeight + 6;
    if (auto notice = BorrowedListRules::returnRequestNotice(*book, shared)) {
        const QRect noticeLine(card.left() + padding, y, card.width() - 2 * padding, detailsHeight);
        const QPixmap icon = Symbols::pixmap(QStringLiteral("exclamationmark.circle.fill"), detailsHeight - 2,
                                             Theme::ruby(), painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(noticeLine.left(), noticeLine.top() + 1), icon);
        painter->setFont(captionBold);
        painter->setPen(Theme::ruby());
        const QRect text = noticeLine.adjusted(detailsHeight + 2, 0, 0, 0);
        painter->drawText(text, Qt::AlignVCenter,
                          QFontMetrics(captionBold).elidedText(*notice, Qt::ElideRight, text.width()));
    }

    for (BorrowedListRules::RowAction action : BorrowedListRules::rowActions(*book)) {
        const bool returning = action == BorrowedListRules::RowAction::Return;
        const SubtleButtonStyle style = returning ? returnStyle() : deleteStyle();
        const QRect button = returning ? returnButtonRect(option.rect) : deleteButtonRect(option.rect);
        // Saved per button so that the dimming of a disabled return does not carry over to the
        // progress mark or the next button.
        painter->save();
        if (returning && m_returnEnabled && !m_returnEnabled(*book))
            painter->setOpacity(SubtleButtonStyle::disabledOpacity);
        const QColor tint = style.colour(false);
        style.paint(*painter, button, BorrowedListRules::actionText(action), tint,
                    Theme::readableOn(tint, palette.color(QPalette::Base)));
        painter->restore();
        if (returning && m_marking && m_marking(*book))
            BusyIndicator::paintStill(*painter, progressRect(option.rect), secondary);
    }
    painter->restore();
}

// Only a left-button release on the card itself counts. The buttons are tried first, and a release
// anywhere else on the card asks for the details.
bool BorrowedCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    BorrowedBook *book = bookOf(index);
    // Headings have no book, so clicks on them end here.
    if (mouse->button() != Qt::LeftButton || !book)
        return false;
    const QPoint point = mouse->position().toPoint();
    if (!cardRect(option.rect).contains(point))
        return false;
    for (BorrowedListRules::RowAction action : BorrowedListRules::rowActions(*book)) {
        if (action == BorrowedListRules::RowAction::Delete && deleteButtonRect(option.rect).contains(point)) {
            emit deleteRequested(book);
            return true;
        }
        if (action == BorrowedListRules::RowAction::Return && returnButtonRect(option.rect).contains(point)) {
            // Asked again at click time, since the painted state may be out of date. A disabled
            // button still swallows the click; otherwise it would fall through and open the
            // details.
            if (!m_returnEnabled || m_returnEnabled(*book))
                emit returnRequested(book);
            return true;
        }
    }
    emit detailsRequested(book);
    return true;
}

} // namespace tomekeeper
