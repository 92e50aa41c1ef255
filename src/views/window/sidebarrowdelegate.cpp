/*
 * Paints a sidebar row from the model's roles and the state flags in the style option. The layers
 * go from back to front: selection or hover fill, focus ring, symbol, badge, title. The badge is
 * placed before the title because its left edge decides how much width the title may use.
 */
#include "views/window/sidebarrowdelegate.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/window/sidebarmodel.h"

#include <QPainter>

#include <cmath>

namespace tomekeeper {

namespace {
constexpr int horizontalInset = 8;
constexpr int contentInset = 10;
constexpr int symbolSpacing = 8;
} // namespace

QFont SidebarRowDelegate::badgeFont()
{
    return Theme::font(Theme::TextStyle::Caption2, QFont::Bold);
}

QSizeF SidebarRowDelegate::badgeSize(const QString &text)
{
    const QFontMetricsF metrics(badgeFont());
    // The width never falls below the height, so a short number gets a round badge instead of a
    // narrow one. With a text 6 wide and 13 high, the width is max(16, 17) = 17 and the height 17.
    return QSizeF(std::max(metrics.horizontalAdvance(text) + 10, metrics.height() + 4), metrics.height() + 4);
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // An item rectangle of 200 by 30 at the origin leaves a row from 8 to 192 across and 1 to 29
    // down, so the fills of neighbouring rows stay 2 apart.
    const QRectF row = QRectF(option.rect).adjusted(horizontalInset, 1, -horizontalInset, -1);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Selection is tested first, so a selected row under the mouse gets no hover fill on top.
    if (selected) {
        painter->fillPath(Painting::roundedRect(row, 6), Theme::withOpacity(Theme::sapphire(), 0.22));
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        painter->fillPath(Painting::roundedRect(row, 6),
                          Theme::withOpacity(option.palette.color(QPalette::WindowText), 0.05));
    }
    // The ring needs both flags: focus gained by a mouse click alone does not draw it.
    if (option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_KeyboardFocusChange)) {
        Painting::strokeInside(*painter, row, 6, 1.5, Theme::withOpacity(Theme::sapphire(), 0.7));
    }

    const QColor tint = index.data(SidebarModel::TintRole).value<QColor>();
    const QString symbol = index.data(SidebarModel::SymbolRole).toString();
    const QRectF symbolRect(row.left() + contentInset, row.center().y() - symbolSize / 2.0, symbolSize, symbolSize);
    painter->drawPixmap(symbolRect.toRect(),
                        Symbols::pixmap(symbol, symbolSize, tint, painter->device()->devicePixelRatioF()));

    // The title's right limit, moved inwards when there is a badge. For the row from 8 to 192 it
    // starts at 182; a badge 17 wide begins at 165 and lowers it to 159. The title starts at 8 +
    // 10 + 17 + 8 = 43, which leaves it 116.
    qreal right = row.right() - contentInset;
    const QVariant badge = index.data(SidebarModel::BadgeTextRole);
    if (badge.isValid()) {
        const QString text = badge.toString();
        const QSizeF size = badgeSize(text);
        const QRectF capsule(right - size.width(), row.center().y() - size.height() / 2, size.width(), size.height());
        const QColor colour = index.data(SidebarModel::BadgeColorRole).value<QColor>();
        painter->fillPath(Painting::capsule(capsule), Theme::withOpacity(colour, 0.24));
        painter->setFont(badgeFont());
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(capsule, Qt::AlignCenter, text);
        right = capsule.left() - 6;
    }

    const qreal textLeft = symbolRect.right() + symbolSpacing;
    const QFont font = Theme::font(Theme::TextStyle::Body, selected ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::WindowText));
    const QRectF textRect(textLeft, row.top(), right - textLeft, row.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Measured in the heavier weight that paint uses for a selected row, so the hint does not
    // depend on the selection.
    const QFontMetrics metrics(Theme::font(Theme::TextStyle::Body, QFont::DemiBold));
    const int text = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    return QSize(2 * horizontalInset + 2 * contentInset + symbolSize + symbolSpacing + text, rowHeight);
}

} // namespace tomekeeper
