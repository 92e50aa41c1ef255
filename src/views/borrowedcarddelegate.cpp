/*
 * Paints the heading rows and book cards of a list and turns left clicks on a card into signals.
 * The buttons are not widgets: paint() draws them and editorEvent() tests clicks against the same
 * rectangle functions, so position, visibility and enabled state must agree in both. The record
 * comes from the index through BookRole, the shared loan from the BorrowedRowsModel behind it. The
 * delegate changes no record itself; it only emits which book was meant.
 */
#include "views/borrowedcarddelegate.h"

#include "models/borrowedbook.h"
#include "services/sharedloan.h"
#include "views/borrowedlistrules.h"
#include "views/borrowedrowsmodel.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/glasscard.h"
#include "views/common/subtlebuttonstyle.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/datetext.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

namespace {
constexpr int padding = 14;
constexpr int buttonHeight = 28;
constexpr QSize coverSize{34, 50};

// Null for a heading row, whose BookRole value is invalid and so converts to 0. Both callers check
// for that.
BorrowedBook *bookOf(const QModelIndex &index)
{
    return reinterpret_cast<BorrowedBook *>(index.data(BorrowedRowsModel::BookRole).value<quintptr>());
}

int textWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}
} // namespace

BorrowedCardDelegate::BorrowedCardDelegate(Preferences &preferences, CoverImageCache &covers,
                                           ReturnEnabled returnEnabled, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_preferences(preferences)
    , m_covers(covers)
    , m_returnEnabled(std::move(returnEnabled))
{
}

// Takes the whole row and gives the card within it. The width is clamped, so in a very narrow view
// the card keeps its minimum width and can reach beyond the row.
QRect BorrowedCardDelegate::cardRect(const QRect &row)
{
    const int width = std::clamp(row.width() - 2 * outerPadding, minimumCardWidth, maximumCardWidth);
    return QRect(row.left() + outerPadding, row.top(), width, cardHeight);
}

QRect BorrowedCardDelegate::deleteButtonRect(const QRect &row)
{
    const QRect card = cardRect(row);
    // QRect::bottom() is the last pixel inside, hence the + 1. For a card at top 0 with height
    // 200, bottom() is 199 and the button starts at 158, ends at 186 and leaves exactly the
    // padding of 14 below.
    return QRect(card.left() + padding, card.bottom() - padding - buttonHeight + 1, 76, buttonHeight);
}

QRect BorrowedCardDelegate::returnButtonRect(const QRect &row)
{
    const QRect card = cardRect(row);
    // The same correction applies to right(): in a card from 0 with width 400 the button spans 266
    // to 386, which leaves 14 on the right.
    return QRect(card.right() - padding - 120 + 1, card.bottom() - padding - buttonHeight + 1, 120, buttonHeight);
}

QSize BorrowedCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Without a widget the fallback adds the margins that cardRect() takes off again, so the card
    // comes out at its maximum width.
    const int width = option.widget ? option.widget->width() : maximumCardWidth + 2 * outerPadding;
    if (index.data(BorrowedRowsModel::HeadingRole).toBool())
        return QSize(width, headingHeight);
    // cardRect() uses only cardHeight from the top of the row, so rowSpacing remains as the gap
    // below the card.
    return QSize(width, cardHeight + rowSpacing);
}

void BorrowedCardDelegate::paintButton(QPainter &painter, const QRect &rect, const QString &text, const QColor &tint,
                                       bool prominent, bool enabled) const
{
    painter.save();
    // The opacity dims fill, border and text together, and restore() ends it.
    if (!enabled)
        painter.setOpacity(0.45);
    QPainterPath path;
    // Inset by half a pixel, so that the border, one pixel wide and centred on the path, stays
    // inside the rectangle.
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    QColor fill = tint;
    fill.setAlphaF(prominent ? 0.85f : 0.12f);
    painter.fillPath(path, fill);
    QColor border = tint;
    border.setAlphaF(float(SubtleButtonStyle::borderOpacity(false)));
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    painter.setFont(Theme::font(Theme::TextStyle::Callout, QFont::DemiBold));
    painter.setPen(prominent ? QColor(Qt::white) : tint);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

void BorrowedCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Headings come first, since they have no book to paint. Each early return restores the
    // painter to match the save() above.
    if (index.data(BorrowedRowsModel::HeadingRole).toBool()) {
        painter->setFont(Theme::font(Theme::TextStyle::Headline));
        painter->setPen(palette.color(QPalette::Text));
        const QRect text = option.rect.adjusted(outerPadding, 0, -outerPadding, -6);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
        return;
    }
    BorrowedBook *book = bookOf(index);
    if (!book) {
        painter->restore();
        return;
    }
    // The loan is not offered as a role, so the model itself is asked. With another model, such as
    // a proxy in between, the card is painted without due date and return request.
    const auto *model = qobject_cast<const BorrowedRowsModel *>(index.model());
    const std::optional<SharedLoan> shared = model ? model->loanOf(*book) : std::nullopt;

    const QRect card = cardRect(option.rect);
    GlassCard::paint(*painter, card, cornerRadius, Theme::style(m_preferences), palette);

    const QRectF cover(card.left() + padding, card.top() + padding, coverSize.width(), coverSize.height());
    // Stays empty for a record without cover data; the thumbnail is painted in either case.
    std::optional<QPixmap> framed;
    if (auto bytes = book->coverImageData())
        framed = m_covers.framedCover(*bytes, cover.size(), painter->device()->devicePixelRatioF(), false);
    CoverThumbnail::paint(*painter, cover, framed, palette);

    const QColor secondary = palette.color(QPalette::PlaceholderText);
    int x = int(cover.right()) + 12;
    const int textRight = card.right() - padding;
    int y = card.top() + padding;
    // Draws one line at x and y, elided at the right padding, and moves y below it. The order of
    // the calls is therefore the order on the card, and a missing author closes up instead of
    // leaving a gap.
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
    // Starts below the text or the cover, whichever reaches lower. With the card at top 0 the
    // cover ends at 64: text ending at 60 gives 72, text ending at 90 gives 94.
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
    // The icon follows from the first word of the text, so it depends on the wording of
    // BorrowedListRules::dateText().
    if (auto date = BorrowedListRules::dateText(*book, shared)) {
        const QString symbol =
            date->startsWith(QStringLiteral("Due")) ? QStringLiteral("calendar") : QStringLiteral("checkmark.circle");
        const QPixmap icon =
            Symbols::pixmap(symbol, detailsHeight - 2, secondary, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QPoint(x, y + 1), icon);
        // The icon is requested 2 smaller than the line height, so this leaves a gap of 4: at
        // height 16 it is 14 wide and the text starts 18 further on.
        x += detailsHeight + 2;
        painter->setFont(caption);
        painter->setPen(secondary);
        painter->drawText(QRect(x, y, textRight - x, detailsHeight), Qt::AlignVCenter, *date);
    }
    // Moves on even if neither copies nor date were drawn, so the request line doesn't slide up
    // into the details row.
    y += detailsHeight + 6;
    // The condition and the text are the same as in BorrowedListRules::returnRequestNotice(),
    // which the accessible text uses; change them together.
    if (shared && shared->status == SharedLoanStatus::ReturnRequested && book->isStillOut()) {
        painter->setFont(captionBold);
        painter->setPen(Theme::ruby());
        painter->drawText(QRect(card.left() + padding, y, card.width() - 2 * padding, detailsHeight), Qt::AlignVCenter,
                          QStringLiteral("Return requested — please mark it returned when it is back."));
    }

    // A linked record has no Delete: it stays until it is returned.
    if (!book->cloudLoanID())
        paintButton(*painter, deleteButtonRect(option.rect), QStringLiteral("Delete"), Theme::ruby(), false, true);
    // A missing m_returnEnabled counts as enabled. A disabled button is still drawn, only dimmed.
    if (book->isStillOut())
        paintButton(*painter, returnButtonRect(option.rect), QStringLiteral("I Returned It"), Theme::emerald(), true,
                    !m_returnEnabled || m_returnEnabled(*book));
    painter->restore();
}

bool BorrowedCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Acts on release only; other events keep the base class's handling.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto *mouse = static_cast<QMouseEvent *>(event);
    BorrowedBook *book = bookOf(index);
    if (mouse->button() != Qt::LeftButton || !book)
        return false;
    const QPoint point = mouse->position().toPoint();
    // The margins beside the card and the gap below it belong to the row but do nothing.
    if (!cardRect(option.rect).contains(point))
        return false;
    // The same condition as in paint(). On a linked record no Delete is drawn, and a click at that
    // spot opens the details.
    if (!book->cloudLoanID() && deleteButtonRect(option.rect).contains(point)) {
        emit deleteRequested(book);
        return true;
    }
    // A click on a disabled return button is consumed without a signal, so it doesn't fall through
    // and open the details.
    if (book->isStillOut() && returnButtonRect(option.rect).contains(point)) {
        if (!m_returnEnabled || m_returnEnabled(*book))
            emit returnRequested(book);
        return true;
    }
    emit detailsRequested(book);
    return true;
}

} // namespace tomekeeper
