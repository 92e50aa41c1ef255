#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>

#include <initializer_list>

class QPainter;

namespace tomekeeper {

// Drawing vocabulary the styled pieces share: rounded shapes, borders that lie inside a shape, gradients.
class Painting {
public:
    Painting() = delete;

    static QPainterPath roundedRect(const QRectF &rect, qreal radius);
    static QPainterPath capsule(const QRectF &rect);
    // A stroke of the given width lying wholly inside the rounded rectangle's outline.
    static void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, qreal width, const QBrush &brush);
    static void strokeCapsuleInside(QPainter &painter, const QRectF &rect, qreal width, const QBrush &brush);

    // Colours spread evenly from the top-leading to the bottom-trailing corner.
    static QLinearGradient diagonalGradient(const QRectF &rect, std::initializer_list<QColor> colours);
    // Colours spread evenly from the leading to the trailing edge.
    static QLinearGradient horizontalGradient(const QRectF &rect, std::initializer_list<QColor> colours);
    // The colour fills the disc up to the start radius and fades to clear at the end radius.
    static QRadialGradient radialFade(const QPointF &centre, const QColor &colour, qreal startRadius, qreal endRadius);

    // A soft shadow under a rounded rectangle, drawn as stacked translucent outlines.
    static void softShadow(QPainter &painter, const QRectF &rect, qreal radius, const QColor &colour, qreal blurRadius,
                           const QPointF &offset);
};

} // namespace tomekeeper
