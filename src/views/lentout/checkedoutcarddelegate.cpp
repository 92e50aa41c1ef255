/*
 * Paints each loan as a card inside an item view and turns clicks and hovers on the painted parts
 * into signals and tooltips, with no widget per card. The loan comes from the index, its action
 * row from the CheckedOutModel behind it. paint(), editorEvent() and helpEvent() each work out the
 * rectangles anew with geometry(), from the same cell and row, so what is drawn and what reacts
 * stay in the same place. Any change to the layout therefore belongs in geometry() and, for the
 * height, in cardHeight().
 */
#include "views/lentout/checkedoutcarddelegate.h"

#include "models/book.h"
#include "models/loan.h"
#include "views/common/busyindicator.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/glasscard.h"
#include "views/common/loanbadges.h"
#include "views/common/subtlebuttonstyle.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/lentout/checkedoutgridview.h"
#include "views/lentout/checkedoutmodel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tomekeeper {

namespace {

using CardAction = CheckedOutRules::CardAction;

const QSizeF coverSize(34, 50);
constexpr int lineSpacing = 4;
constexpr int buttonSpacing = 8;
constexpr int progressSize = 16;

// The role must hold the loan as a void pointer, since the cast checks nothing. An index without
// one gives null, which the callers test for.
Loan *loanOf(const QModelIndex &index)
{
    return static_cast<Loan *>(index.data(CheckedOutModel::LoanRole).value<void *>());
}

// The index must belong to the CheckedOutModel itself. With any other model, a proxy included, the
// card simply has no action row.
std::optional<CheckedOutRules::ActionRow> actionRowOf(const QModelIndex &index, const Loan &loan)
{
    if (const auto *model = qobject_cast<const CheckedOutModel *>(index.model()))
        return model->actionRow(loan);
    return std::nullopt;
}

int lineHeight(Theme::TextStyle style)
{
    return QFontMetrics(Theme::font(style)).height();
}

int bookRowHeight()
{
    // One headline and two subheadline lines with a gap between each, the lines paint() draws
    // beside the cover. With line heights of 20 and 17 that is 20 + 4 + 34 + 4 = 62, more than the
    // cover's 50, so the text decides.
    const int text = lineHeight(Theme::TextStyle::Headline) + lineSpacing +
                     2 * lineHeight(Theme::TextStyle::Subheadline) + lineSpacing;
    return std::max(int(coverSize.height()), text);
}

SubtleButtonStyle styleOf(const CheckedOutRules::ActionButton &button)
{
    switch (button.action) {
    case CardAction::SendToFriend:
        return {Theme::sapphire(), button.prominent, false};
    case CardAction::AskForItBack:
        return {Theme::amber(), button.prominent, false};
    // Both kinds of return share the emerald style below the switch.
    case CardAction::Return:
    case CardAction::MarkReturned:
        break;
    }
    return {Theme::emerald(), button.prominent, false};
}

// The action row's buttons (and progress indicator) side by side at the trailing edge when they fit after
// the least leading gap, else stacked at the leading edge. Rects start at the row's top left.
struct RowLayout {
    std::vector<QRect> buttons;
    QRect progress;
    int height = 0;
};

// Gives one rect per button, in the row's order; paint() and the hit tests rely on this to pair
// buttons and rects by index.
RowLayout layoutRow(const CheckedOutRules::ActionRow &row, int width)
{
    std::vector<QSize> sizes;
    for (const CheckedOutRules::ActionButton &button : row.buttons)
        sizes.push_back(styleOf(button).size(button.label));
    // Without progress this is Qt's invalid size of -1 by -1, so the height of any button replaces
    // it as the row height.
    const QSize progress = row.showsProgress ? QSize(progressSize, progressSize) : QSize();
    int rowWidth = 0;
    int rowHeight = progress.height();
    for (const QSize &size : sizes) {
        // The gap is added before each item except the first, which a width of still 0 gives away.
        rowWidth += size.width() + (rowWidth > 0 ? buttonSpacing : 0);
        rowHeight = std::max(rowHeight, size.height());
    }
    if (row.showsProgress)
        rowWidth += progress.width() + (rowWidth > 0 ? buttonSpacing : 0);

    RowLayout layout;
    // The leading gap must be at least buttonSpacing. Buttons 80 and 100 wide need 80 + 8 + 100 +
    // 8 = 196: in a width of 240 they start at 52 and 140 and end flush at 240, while in 190 they
    // are stacked.
    if (rowWidth + buttonSpacing <= width) {
        int x = width - rowWidth;
        for (const QSize &size : sizes) {
            // Lower items are centred on the tallest one.
            layout.buttons.emplace_back(QPoint(x, (rowHeight - size.height()) / 2), size);
            x += size.width() + buttonSpacing;
        }
        if (row.showsProgress)
            layout.progress = QRect(QPoint(x, (rowHeight - progress.height()) / 2), progress);
        layout.height = rowHeight;
        return layout;
    }
    int y = 0;
    for (const QSize &size : sizes) {
        layout.buttons.emplace_back(QPoint(0, y), size);
        y += size.height() + buttonSpacing;
    }
    if (row.showsProgress) {
        layout.progress = QRect(QPoint(0, y), progress);
        y += progress.height() + buttonSpacing;
    }
    // y has run one gap past the last item. Two buttons 28 high leave it at 72, so the height is
    // 64; with nothing stacked, the lower bound keeps it at 0.
    layout.height = std::max(0, y - buttonSpacing);
    return layout;
}

} // namespace

CheckedOutCardDelegate::CheckedOutCardDelegate(Preferences &preferences, CoverImageCache &covers, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_preferences(preferences)
    , m_covers(covers)
{
}

CheckedOutCardDelegate::Geometry CheckedOutCardDelegate::geometry(const QRect &cell,
                                                                  const std::optional<CheckedOutRules::ActionRow> &row)
{
    Geometry geometry;
    // The cell includes the gap to its neighbours, so the card is narrower by that spacing and
    // sits at the cell's top left. Its height follows from its content, even if the cell is
    // taller.
    const int cardWidth = cell.width() - CheckedOutGridView::spacing;
    geometry.card = QRect(cell.topLeft(), QSize(cardWidth, cardHeight(cardWidth, row)));
    const QRect inner = geometry.card.adjusted(padding, padding, -padding, -padding);
    geometry.book = QRect(inner.left(), inner.top(), inner.width(), bookRowHeight());
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a book row with top 12
    // and height 62 has its bottom at 73, and the gap starts at 74.
    geometry.lendLine = QRect(inner.left(), geometry.book.bottom() + 1 + partSpacing, inner.width(),
                              lineHeight(Theme::TextStyle::Caption));
    if (row) {
        // layoutRow() counts from the row's own top left, so its rects are moved to where the row
        // starts on the card.
        const QPoint origin(inner.left(), geometry.lendLine.bottom() + 1 + partSpacing);
        const RowLayout layout = layoutRow(*row, inner.width());
        for (const QRect &button : layout.buttons)
            geometry.buttons.push_back(button.translated(origin));
        // Without progress the rect stays empty, which is how paint() knows to draw none.
        if (!layout.progress.isEmpty())
            geometry.progress = layout.progress.translated(origin);
    }
    return geometry;
}

// Must add up the same parts as geometry() lays out. The row gets the card's width less both
// paddings, as it does there, so both choose the same side-by-side or stacked form.
int CheckedOutCardDelegate::cardHeight(int cardWidth, const std::optional<CheckedOutRules::ActionRow> &row)
{
    int height = padding + bookRowHeight() + partSpacing + lineHeight(Theme::TextStyle::Caption) + padding;
    if (row)
        height += partSpacing + layoutRow(*row, cardWidth - 2 * padding).height;
    return height;
}

QRect CheckedOutCardDelegate::returnButtonRect(const QRect &cell)
{
    // The rect holds for a card whose only action is Return; further buttons or progress would
    // shift it. back() is valid because the row has one button.
    const CheckedOutRules::ActionRow row{{{CardAction::Return, QStringLiteral("Return"), true, true}}};
    return geometry(cell, row).buttons.back();
}

QSize CheckedOutCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A grid size set on the view overrides the card's own measure, giving all cells the same
    // size.
    if (const auto *list = qobject_cast<const QListView *>(option.widget); list && list->gridSize().isValid())
        return list->gridSize();
    const Loan *loan = loanOf(index);
    // Keeps the hint usable when the option's rect is empty or very narrow.
    const int width = std::max(option.rect.width(), 330);
    return {width, cardHeight(width, loan ? actionRowOf(index, *loan) : std::nullopt) + CheckedOutGridView::spacing};
}

void CheckedOutCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Loan *loan = loanOf(index);
    if (!loan)
        return;
    const std::optional<CheckedOutRules::ActionRow> row = actionRowOf(index, *loan);
    const Geometry parts = geometry(option.rect, row);
    const QPalette &palette = option.palette;
    // Covers and symbols are requested for this ratio so that they stay sharp on high-density
    // screens.
    const qreal ratio = painter->device()->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    GlassCard::paint(*painter, parts.card, cornerRadius, Theme::style(m_preferences), palette);
    // The focus ring runs 2 inside the card's edge, and its radius is smaller by the same 2 so
    // that its corners follow the card's.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::withOpacity(Theme::sapphire(), 0.6), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(parts.card).adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
    }

    // The book button: cover, then title, borrower and due line.
    const QRectF cover(parts.book.topLeft(), coverSize);
    // Stays empty when the loan has no book or the book no cover; the thumbnail is painted in
    // either case.
    std::optional<QPixmap> framed;
    if (loan->book()) {
        if (const std::optional<QByteArray> data = loan->book()->coverImageData())
            framed = m_covers.framedCover(*data, coverSize, ratio, false);
    }
    CoverThumbnail::paint(*painter, cover, framed, palette);

    const QColor secondary = Theme::secondaryText(palette);
    // QRectF::right() is the left edge plus the width, without QRect's off-by-one, so no 1 is
    // added here, unlike for the book row's right edge below. A cover starting at 12 ends at 46
    // and the text starts at 58.
    const int textLeft = int(cover.right()) + 12;
    QRect line(textLeft, parts.book.top(), parts.book.right() + 1 - textLeft, 0);
    // Draws at the current line and then moves it down, so the order of the calls is the order on
    // the card. A symbol pushes the text right: at a line height of 17 it is 15 wide and the text
    // starts 20 in.
    auto drawLine = [&](const QString &text, const QFont &font, const QColor &colour, const QString &symbol = {}) {
        const QFontMetrics metrics(font);
        line.setHeight(metrics.height());
        QRect textRect = line;
        if (!symbol.isEmpty()) {
            const int size = metrics.height() - 2;
            painter->drawPixmap(QRect(line.left(), line.top() + 1, size, size),
                                Symbols::pixmap(symbol, size, colour, ratio));
            textRect.setLeft(line.left() + size + 5);
        }
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        line.translate(0, metrics.height() + lineSpacing);
    };
    drawLine(CheckedOutRules::bookTitle(*loan), Theme::font(Theme::TextStyle::Headline), palette.color(QPalette::Text));
    drawLine(CheckedOutRules::borrowedByLine(*loan), Theme::font(Theme::TextStyle::Subheadline), secondary);
    const CheckedOutRules::DueStatus due = CheckedOutRules::dueStatus(*loan);
    // The kind picks font and colour only; the words and the symbol come with the status.
    switch (due.kind) {
    case CheckedOutRules::DueStatus::Kind::Overdue:
        drawLine(due.text, Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold), Theme::ruby(), due.symbol);
        break;
    case CheckedOutRules::DueStatus::Kind::Due:
        drawLine(due.text, Theme::font(Theme::TextStyle::Subheadline), secondary, due.symbol);
        break;
    case CheckedOutRules::DueStatus::Kind::NoDueDate:
        drawLine(due.text, Theme::font(Theme::TextStyle::Caption), secondary, due.symbol);
        break;
    }

    // The lend line: the lend date and the days out, 8 apart.
    const QFont caption = Theme::font(Theme::TextStyle::Caption);
    const QFontMetrics captionMetrics(caption);
    painter->setFont(caption);
    painter->setPen(secondary);
    const QString lent = CheckedOutRules::lentLine(*loan);
    // A pixel over the measured advance, so a text that fits is never elided by rounding.
    QRect lendLine = parts.lendLine;
    // Null for any other model, in which case the card shows no badges.
    const auto *cards = qobject_cast<const CheckedOutModel *>(index.model());
    if (const std::optional<SharedLoanStatus> status = cards ? cards->sharedStatus(*loan) : std::nullopt) {
        // The badges sit at the end of the lend line, and the line's texts give way to them.
        if (LoanBadge::pairWidth(*status, palette) + buttonSpacing < lendLine.width())
            lendLine.setRight(LoanBadge::paintPair(*painter, lendLine, *status, palette) - buttonSpacing - 1);
    }
    // Limited to what the badges have left of the line, so a long lend text is elided instead of
    // running under them.
    const int lentWidth = std::min(captionMetrics.horizontalAdvance(lent) + 1, lendLine.width());
    painter->drawText(QRect(lendLine.topLeft(), QSize(lentWidth, lendLine.height())), Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(lent, Qt::ElideRight, lentWidth));
    // The lend text takes its width first and the days out get the rest, so when space is short
    // the days out give way first.
    const QRect daysOut = lendLine.adjusted(lentWidth + buttonSpacing, 0, 0, 0);
    painter->drawText(daysOut, Qt::AlignLeft | Qt::AlignVCenter,
                      captionMetrics.elidedText(CheckedOutRules::daysOutText(*loan), Qt::ElideRight, daysOut.width()));

    if (row) {
        for (size_t i = 0; i < row->buttons.size(); ++i) {
            const CheckedOutRules::ActionButton &button = row->buttons[i];
            const SubtleButtonStyle style = styleOf(button);
            const QColor tint = style.colour(false);
            // The painter keeps its opacity, so it is set for each button and put back to full
            // before the progress indicator is drawn.
            painter->setOpacity(button.enabled ? 1.0 : SubtleButtonStyle::disabledOpacity);
            style.paint(*painter, parts.buttons[i], button.label, tint,
                        Theme::readableOn(tint, palette.color(QPalette::Base)));
        }
        painter->setOpacity(1.0);
        if (!parts.progress.isEmpty())
            BusyIndicator::paintStill(*painter, parts.progress, secondary);
    }
    painter->restore();
}

// Acts on the release of the left button alone; where the press began is not looked at. Releases
// outside the buttons and the book row, like all other events, go on to the base class.
bool CheckedOutCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        Loan *loan = loanOf(index);
        if (mouse->button() != Qt::LeftButton || !loan)
            return false;
        const std::optional<CheckedOutRules::ActionRow> row = actionRowOf(index, *loan);
        const Geometry parts = geometry(option.rect, row);
        const QPoint at = mouse->position().toPoint();
        // Testing row in the condition keeps an empty optional from being read when the card has
        // no action row.
        for (size_t i = 0; row && i < row->buttons.size(); ++i) {
            if (parts.buttons[i].contains(at)) {
                // A disabled button emits nothing but still counts as handled, so the click goes
                // no further. The loan is not touched after the signal, as a receiver may have
                // changed or removed it.
                if (row->buttons[i].enabled)
                    emit actionActivated(loan, row->buttons[i].action);
                return true;
            }
        }
        if (parts.book.contains(at)) {
            emit bookActivated(loan);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool CheckedOutCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    Loan *loan = loanOf(index);
    if (!loan || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const std::optional<CheckedOutRules::ActionRow> row = actionRowOf(index, *loan);
    const Geometry parts = geometry(option.rect, row);
    QString tip;
    QRect area;
    if (parts.book.contains(event->pos())) {
        tip = CheckedOutRules::detailsHelp();
        area = parts.book;
    }
    // Only MarkReturned has a tip of its own, and it shows even while the button is disabled.
    for (size_t i = 0; row && i < row->buttons.size(); ++i) {
        if (row->buttons[i].action == CardAction::MarkReturned && parts.buttons[i].contains(event->pos())) {
            tip = CheckedOutRules::markReturnedHelp();
            area = parts.buttons[i];
        }
    }
    // Over any other part an earlier tip is taken down, and returning true keeps the base class
    // from showing one of its own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // The area is in viewport coordinates, like the event's position, and the tip disappears once
    // the pointer leaves it.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

} // namespace tomekeeper
