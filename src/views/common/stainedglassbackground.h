#pragma once

#include "views/common/theme.h"

#include <QPixmap>
#include <QWidget>

class QAbstractScrollArea;
class QPainter;

namespace tomekeeper {

class Preferences;

// The window's backdrop behind the screens: soft washes of the theme colours, in the chosen style.
class StainedGlassBackground : public QWidget {
    Q_OBJECT

public:
    explicit StainedGlassBackground(Preferences &preferences, QWidget *parent = nullptr);

    static void paint(QPainter &painter, const QRectF &rect, Theme::Style style, const QPalette &palette);
    // The backdrop for a size, for keeping: its washes are costly to draw on every scroll frame.
    static QPixmap render(const QSize &size, Theme::Style style, const QPalette &palette, qreal devicePixelRatio);
    // Lists and forms let the backdrop show through: their own backgrounds are hidden.
    static void clearScrollBackgrounds(QWidget *root);
    static void clearScrollBackground(QAbstractScrollArea *area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Preferences &m_preferences;
    QPixmap m_drawn;
    QString m_drawnKey;
};

} // namespace tomekeeper
