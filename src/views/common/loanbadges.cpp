/*
 * Builds the two loan badges as plain values, measures them and paints them. One font and one set
 * of paddings serve both size() and paint(), so a rectangle of size() fits its symbol and text.
 * The pair functions build the same two badges afresh: pairWidth() tells how much room to reserve
 * and paintPair() places them from the right.
 */
#include "views/common/loanbadges.h"

#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

namespace {

constexpr int horizontalPadding = 8;
constexpr int verticalPadding = 4;
constexpr int symbolSpacing = 4;
constexpr int badgeSpacing = 8;

QFont badgeFont()
{
    return Theme::font(Theme::TextStyle::Caption2, QFont::DemiBold);
}

} // namespace

LoanBadge LoanBadge::synced()
{
    return {QStringLiteral("checkmark.icloud.fill"), Theme::sapphire(), QStringLiteral("Synced"),
            QStringLiteral("Synced with Quillory cloud")};
}

LoanBadge LoanBadge::status(SharedLoanStatus status, const QPalette &palette)
{
    LoanBadge badge;
    switch (status) {
    case SharedLoanStatus::Active:
        badge = {QStringLiteral("clock"), Theme::sapphire(), QStringLiteral("On loan"), {}};
        break;
    case SharedLoanStatus::ReturnRequested:
        badge = {QStringLiteral("exclamationmark.circle.fill"), Theme::ruby(), QStringLiteral("Return requested"), {}};
        break;
    case SharedLoanStatus::Returned:
        badge = {QStringLiteral("checkmark.circle.fill"), Theme::emerald(), QStringLiteral("Returned"), {}};
        break;
    case SharedLoanStatus::Cancelled:
        badge = {QStringLiteral("xmark.circle"), Theme::secondaryText(palette), QStringLiteral("Cancelled"), {}};
        break;
    }
    // The cases leave the label empty because it is derived here from the visible text, giving for
    // example "Cloud loan status: Returned".
    badge.accessibleLabel = QStringLiteral("Cloud loan status: ") + badge.text;
    return badge;
}

QSize LoanBadge::size() const
{
    const QFontMetrics metrics(badgeFont());
    // The symbol is a square as high as the font. With a height of 14 and a text advance of 40,
    // the badge is 8 + 14 + 4 + 40 + 1 + 8 = 75 wide and 4 + 14 + 4 = 22 high; the extra 1 leaves
    // the text a spare pixel.
    const int symbol = metrics.height();
    return {horizontalPadding + symbol + symbolSpacing + metrics.horizontalAdvance(text) + 1 + horizontalPadding,
            verticalPadding + metrics.height() + verticalPadding};
}

void LoanBadge::paint(QPainter &painter, const QRect &rect, const QPalette &palette) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, Theme::withOpacity(colour, 0.14));
    const QFont font = badgeFont();
    const QFontMetrics metrics(font);
    const int symbolSize = metrics.height();
    const QRect inner = rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    // The symbol is requested at the device's pixel ratio so it stays sharp on scaled screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(QRect(inner.left(), inner.top() + (inner.height() - symbolSize) / 2, symbolSize, symbolSize),
                       Symbols::pixmap(symbol, symbolSize, colour, ratio));
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(inner.adjusted(symbolSize + symbolSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.restore();
}

QList<AccessibleRows::Button> LoanBadge::pairAccessibleElements(SharedLoanStatus status, const QRect &line)
{
    QList<AccessibleRows::Button> elements;
    // A default palette will do here, since the colour is dropped and only the label is used.
    for (const LoanBadge &badge : {synced(), LoanBadge::status(status, {})})
        elements.append({badge.accessibleLabel, {}, line, true, QAccessible::StaticText});
    return elements;
}

int LoanBadge::pairWidth(SharedLoanStatus status, const QPalette &palette)
{
    return synced().size().width() + badgeSpacing + LoanBadge::status(status, palette).size().width();
}

int LoanBadge::paintPair(QPainter &painter, const QRect &line, SharedLoanStatus status, const QPalette &palette)
{
    const LoanBadge first = synced();
    const LoanBadge second = LoanBadge::status(status, palette);
    const QSize secondSize = second.size();
    const QSize firstSize = first.size();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. For a line from 0 of
    // width 200 that is 200; a second badge 75 wide starts at 125, and a first one 60 wide at 125
    // - 8 - 60 = 57, the value returned.
    const int right = line.right() + 1;
    const QRect secondRect(right - secondSize.width(), line.center().y() - secondSize.height() / 2, secondSize.width(),
                           secondSize.height());
    const QRect firstRect(secondRect.left() - badgeSpacing - firstSize.width(),
                          line.center().y() - firstSize.height() / 2, firstSize.width(), firstSize.height());
    first.paint(painter, firstRect, palette);
    second.paint(painter, secondRect, palette);
    return firstRect.left();
}

} // namespace tomekeeper
