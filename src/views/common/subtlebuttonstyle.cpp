/*
 * Works out a button's colour, font, padding and outer size from its tint and two flags, and
 * paints it without a widget. size() measures with the same font that paint() draws with, so a
 * rect of that size leaves the padding free around the label.
 */
#include "views/common/subtlebuttonstyle.h"

#include "views/common/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

QColor SubtleButtonStyle::colour(bool destructive) const
{
    return destructive ? Theme::ruby() : tint;
}

QFont SubtleButtonStyle::font() const
{
    return Theme::font(large ? Theme::TextStyle::Body : Theme::TextStyle::Callout,
                       prominent ? QFont::DemiBold : QFont::Normal);
}

QMargins SubtleButtonStyle::padding() const
{
    return large ? QMargins(18, 11, 18, 11) : QMargins(14, 6, 14, 6);
}

QSize SubtleButtonStyle::size(const QString &text) const
{
    const QFontMetrics metrics(font());
    const QMargins margins = padding();
    return QSize(metrics.horizontalAdvance(text) + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

void SubtleButtonStyle::paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint,
                              const QColor &label) const
{
    QPainterPath capsule;
    // The half-pixel inset puts the one-pixel border inside the rect, on whole pixels. The radius
    // is then slightly more than half the inset height, and Qt caps it there, which gives full
    // half-circle ends.
    capsule.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0, rect.height() / 2.0);
    painter.fillPath(capsule, Theme::withOpacity(tint, fillOpacity()));
    painter.setPen(QPen(Theme::withOpacity(tint, borderOpacity(false)), 1));
    painter.drawPath(capsule);
    painter.setFont(font());
    painter.setPen(label);
    painter.drawText(rect, Qt::AlignCenter, text);
}

} // namespace tomekeeper
