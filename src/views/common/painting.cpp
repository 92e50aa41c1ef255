/*
 * Geometry and brush helpers for painting. Most shapes go through roundedRect(), which keeps the
 * radius drawable, so callers may pass one too large or negative. The functions that draw save and
 * restore the painter, while the others only return a path or gradient.
 */
#include "views/common/painting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tomekeeper {

namespace {
void spread(QGradient &gradient, std::initializer_list<QColor> colours)
{
    const qsizetype count = qsizetype(colours.size());
    qsizetype index = 0;
    for (const QColor &colour : colours) {
        // Three colours land at 0, 0.5 and 1; a single colour goes to 0, which avoids dividing by
        // zero.
        gradient.setColorAt(count > 1 ? qreal(index) / qreal(count - 1) : 0.0, colour);
        ++index;
    }
}
} // namespace

QPainterPath Painting::roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    // A radius of 16 on a 100 by 20 rectangle becomes 10. The inner maximum keeps the clamp's
    // bounds in order when an inset has made the rectangle's size negative.
    const qreal r = std::clamp(radius, 0.0, std::max(limit, 0.0));
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath Painting::capsule(const QRectF &rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

void Painting::strokeInside(QPainter &painter, const QRectF &rect, qreal radius, qreal width, const QBrush &brush)
{
    // A pen straddles its path, so the path moves in by half the width. For width 2 and radius 12,
    // the path lies 1 inside with radius 11, and the stroke covers the outer 2.
    const qreal half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width));
    painter.drawPath(roundedRect(rect.adjusted(half, half, -half, -half), radius - half));
    painter.restore();
}

void Painting::strokeCapsuleInside(QPainter &painter, const QRectF &rect, qreal width, const QBrush &brush)
{
    strokeInside(painter, rect, std::min(rect.width(), rect.height()) / 2, width, brush);
}

QLinearGradient Painting::diagonalGradient(const QRectF &rect, std::initializer_list<QColor> colours)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    spread(gradient, colours);
    return gradient;
}

QLinearGradient Painting::horizontalGradient(const QRectF &rect, std::initializer_list<QColor> colours)
{
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    spread(gradient, colours);
    return gradient;
}

QRadialGradient Painting::radialFade(const QPointF &centre, const QColor &colour, qreal startRadius, qreal endRadius)
{
    QRadialGradient gradient(centre, endRadius);
    QColor clear = colour;
    clear.setAlpha(0);
    gradient.setColorAt(0, colour);
    // Stops are fractions of the end radius: a start of 20 and an end of 80 hold the full colour
    // up to 0.25.
    gradient.setColorAt(std::clamp(startRadius / endRadius, 0.0, 1.0), colour);
    gradient.setColorAt(1, clear);
    return gradient;
}

void Painting::softShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour, qreal blurRadius,
                          const QPointF &offset)
{
    if (colour.alpha() == 0 || blurRadius <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Only around the shape: a translucent shape must not show its own shadow through itself.
    const qreal reach = blurRadius + std::max(std::abs(offset.x()), std::abs(offset.y()));
    QPainterPath around;
    around.addRect(rect.adjusted(-reach, -reach, reach, reach));
    // Intersecting keeps the clip the caller has already set.
    painter.setClipPath(around.subtracted(roundedRect(rect, radius)), Qt::IntersectClip);
    // Rings growing outwards, each faint, add up to a falloff close to a blur.
    constexpr int steps = 6;
    QColor ring = colour;
    // Each ring has about 0.27 of the colour's alpha, so 0.3 gives 0.08. With a blur of 10 the
    // rings grow by 6 down to 1, and more of them overlap nearer the shape, making it darkest
    // there.
    ring.setAlphaF(colour.alphaF() / float(steps) * 1.6f);
    for (int step = steps; step >= 1; --step) {
        const qreal grow = blurRadius * qreal(step) / steps * 0.6;
        painter.setBrush(ring);
        painter.drawPath(roundedRect(rect.translated(offset).adjusted(-grow, -grow, grow, grow), radius + grow));
    }
    painter.restore();
}

} // namespace tomekeeper
