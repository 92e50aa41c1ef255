/*
 * Paints a lent-out book as a fixed-height card and turns left clicks on it into signals, without
 * creating a widget per row. Painting and hit testing share cardRect() and returnButtonRect(), so
 * the button reacts exactly where it is drawn; a layout change belongs in those functions. The
 * loan comes from the model as a raw pointer on each call and its texts from CheckedOutRules, so
 * the delegate keeps no state per row.
 */
#include "views/checkedoutcarddelegate.h"

#include "models/book.h"
#include "models/loan.h"
#include "views/checkedoutmodel.h"
#include "views/checkedoutrules.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/glasscard.h"
#include "views/common/subtlebuttonstyle.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

namespace {

// Used for the card's inner margin and for the button's distance from the corner, which keeps the
// two aligned.
constexpr int padding = 14;
const QSizeF coverSize(34, 50);

Loan *loanOf(const QModelIndex &index)
{
    // The pointer travels through the variant as void*, so the model has to store exactly a Loan
    // pointer under this role. An index without such data gives null, which both callers check.
    return static_cast<Loan *>(index.data(CheckedOutModel::LoanRole).value<void *>());
}

// Measuring and painting both take the style from here; with two separate styles the clickable
// area could differ from the drawn button.
SubtleButtonStyle returnStyle()
{
    return {Theme::emerald(), true, false};
}

} // namespace

CheckedOutCardDelegate::CheckedOutCardDelegate(Preferences &preferences, CoverImageCache &covers, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_preferences(preferences)
    , m_covers(covers)
{
}

QRect CheckedOutCardDelegate::cardRect(const QRect &row)
{
    // The gap between cards is part of the row and is taken from its bottom: a row 164 high holds
    // a card of 150 and 14 of empty space.
    return row.adjusted(0, 0, 0, -rowSpacing);
}

QRect CheckedOutCardDelegate::returnButtonRect(const QRect &row)
{
    const SubtleButtonStyle style = returnStyle();
    const QFontMetrics metrics(style.font());
    const QMargins margins = style.padding();
    const QSize size(metrics.horizontalAdvance(QStringLiteral("Return")) + margins.left() + margins.right(),
                     metrics.height() + margins.top() + margins.bottom());
    const QRect card = cardRect(row);
    // QRect's right() and bottom() are the last pixel inside, hence the + 1. For a row of 330 by
    // 164 the card ends at 329 and 149; a button of 80 by 30 then starts at 236 and 106 and ends
    // at 315 and 135, 14 short of both edges.
    return QRect(QPoint(card.right() - padding - size.width() + 1, card.bottom() - padding - size.height() + 1), size);
}

QSize CheckedOutCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Before the view has been laid out the option may have no width, so 330 stands in. The height
    // is always 150 + 14 = 164.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 330, cardHeight + rowSpacing);
}

void CheckedOutCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Loan *loan = loanOf(index);
    if (!loan)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = cardRect(option.rect);
    const QPalette &palette = option.palette;
    GlassCard::paint(*painter, card, 15, Theme::style(m_preferences), palette);
    // The focus ring is inset by 2, and its radius is 2 less than the card's 15, so it runs
    // parallel to the card's edge.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::withOpacity(Theme::sapphire(), 0.6), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(card).adjusted(2, 2, -2, -2), 13, 13);
    }

    const QRect inner = card.adjusted(padding, padding, -padding, -padding);
    const QRectF cover(inner.topLeft(), coverSize);
    // Stays empty when the loan has no book or the book has no cover data; the thumbnail is
    // painted either way, so the text keeps its place.
    std::optional<QPixmap> framed;
    if (loan->book()) {
        if (const std::optional<QByteArray> data = loan->book()->coverImageData())
            framed = m_covers.framedCover(*data, coverSize, painter->device()->devicePixelRatioF(), false);
    }
    CoverThumbnail::paint(*painter, cover, framed, palette);

    const QColor secondary = Theme::secondaryText(palette);
    const int textLeft = int(cover.right()) + 12;
    QRect line(textLeft, inner.top(), inner.right() - textLeft, 0);
    // Draws one line, cut with an ellipsis if too wide, and moves the shared rectangle down by the
    // font height plus 4, so the calls below must stay in reading order. With a font height of 17
    // a symbol is 15 wide and its text starts 20 further right, which also narrows the space for
    // eliding.
    auto drawLine = [&](const QString &text, const QFont &font, const QColor &colour, const QString &symbol = {}) {
        const QFontMetrics metrics(font);
        line.setHeight(metrics.height());
        QRect textRect = line;
        if (!symbol.isEmpty()) {
            const int size = metrics.height() - 2;
            painter->drawPixmap(QRect(line.left(), line.top() + 1, size, size),
                                Symbols::pixmap(symbol, size, colour, painter->device()->devicePixelRatioF()));
            textRect.setLeft(line.left() + size + 5);
        }
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, textRect.width()));
        line.translate(0, metrics.height() + 4);
    };
    drawLine(CheckedOutRules::bookTitle(*loan), Theme::font(Theme::TextStyle::Headline), palette.color(QPalette::Text));
    drawLine(CheckedOutRules::borrowedByLine(*loan), Theme::font(Theme::TextStyle::Subheadline), secondary);
    const CheckedOutRules::DueStatus due = CheckedOutRules::dueStatus(*loan);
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

    // The lend line sits under the cover row.
    const QFont captionFont = Theme::font(Theme::TextStyle::Caption);
    // Starts 12 below whichever ends lower, cover or text; the - 4 removes the gap left after the
    // last line. With the cover ending at 64 and line.top() at 80, the result is max(64, 76) + 12
    // = 88.
    const int lendTop = std::max(int(cover.bottom()), line.top() - 4) + 12;
    painter->setFont(captionFont);
    painter->setPen(secondary);
    const QString lendText =
        CheckedOutRules::lentLine(*loan) + QStringLiteral("   ") + CheckedOutRules::daysOutText(*loan);
    painter->drawText(QRect(inner.left(), lendTop, inner.width(), QFontMetrics(captionFont).height()),
                      Qt::AlignLeft | Qt::AlignVCenter, lendText);

    // Return, drawn as a subtle prominent button at the trailing foot of the card.
    const SubtleButtonStyle style = returnStyle();
    const QRectF button = returnButtonRect(option.rect);
    const QColor tint = style.colour(false);
    style.paint(*painter, button, QStringLiteral("Return"), tint,
                Theme::readableOn(tint, palette.color(QPalette::Base)));
    painter->restore();
}

bool CheckedOutCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    // Acts on release of the left button. Returning true marks the click as handled; other event
    // types, and releases in the gap below the card, go to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        Loan *loan = loanOf(index);
        if (!loan)
            return false;
        const QPoint at = mouse->position().toPoint();
        // The button lies inside the card, so it has to be tested first; otherwise each click on
        // Return would open the book.
        if (returnButtonRect(option.rect).contains(at)) {
            emit returnActivated(loan);
            return true;
        }
        if (cardRect(option.rect).contains(at)) {
            emit bookActivated(loan);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace tomekeeper
