#pragma once

#include "views/common/theme.h"

#include <QPixmap>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace tomekeeper {

class Preferences;

// A translucent card behind its content, in the look of the chosen visual style. Item delegates draw the
// same card with paint().
class GlassCard : public QWidget {
    Q_OBJECT

public:
    GlassCard(Preferences &preferences, qreal cornerRadius, QWidget *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    // A card that floats over other content (an overlay) gets a solid backing under its material, since
    // nothing here blurs what lies beneath.
    void setFloating(bool floating);
    bool isFloating() const { return m_floating; }

    // The parts of the card behind the content.
    static void paintBackground(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style,
                                const QPalette &palette);
    // The borders, which lie over the content.
    static void paintBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style);
    // The whole card, drawn once per size and look and then copied from the pixmap cache; content inside
    // the card never reaches its border, so the border may go down first.
    static void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style,
                      const QPalette &palette);
    static QPixmap pixmap(const QSizeF &size, qreal cornerRadius, Theme::Style style, const QPalette &palette,
                          qreal devicePixelRatio);
    // The light inner edge of the stained-glass card runs this far inside the outer edge.
    static constexpr qreal hairlineInset = 1.5;
    static qreal hairlineRadius(qreal cornerRadius) { return cornerRadius - hairlineInset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Preferences &m_preferences;
    qreal m_cornerRadius;
    bool m_floating = false;
};

} // namespace tomekeeper
