#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QRectF>
#include <QSize>

class QPainter;
class QString;

namespace tomekeeper {

// The shared button look: a capsule of thin material over a wash of the tint, with the label in the
// tint. The same in both visual styles. The rules are here; SubtleButton draws them.
struct SubtleButtonStyle {
    QColor tint;
    bool prominent = false;
    bool large = false;

    // A destructive button is drawn in ruby, whatever its tint.
    QColor colour(bool destructive) const;
    QFont font() const;
    QMargins padding() const;
    // The capsule around a label: the label's width and the font's height, padded.
    QSize size(const QString &text) const;
    qreal fillOpacity() const { return prominent ? 0.16 : 0.05; }
    static qreal borderOpacity(bool pressed) { return pressed ? 0.60 : 0.32; }
    static qreal opacity(bool pressed) { return pressed ? 0.75 : 1.0; }
    static qreal scale(bool pressed) { return pressed ? 0.97 : 1.0; }
    // A button that cannot be pressed now is drawn faded.
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr int pressAnimationMilliseconds = 120;

    // The button as a list delegate paints it in place of a widget: capsule, border and label.
    void paint(QPainter &painter, const QRectF &rect, const QString &text) const
    {
        paint(painter, rect, text, colour(false), colour(false));
    }
    void paint(QPainter &painter, const QRectF &rect, const QString &text, const QColor &tint,
               const QColor &label) const;
};

} // namespace tomekeeper
