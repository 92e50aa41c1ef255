/*
 * Paints a symbol over a rounded wash into one pixmap and hands it out in a fixed-size label owned
 * by the parent. The parent must not be null, as its pixel ratio sets the resolution.
 */
#include "views/common/symboltile.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace tomekeeper {

QLabel *SymbolTile::make(const QString &symbol, const QColor &tint, int size, qreal cornerRadius, int symbolSize,
                         QWidget *parent)
{
    const qreal ratio = parent->devicePixelRatioF();
    // The pixmap is allocated in device pixels but painted in logical ones: size 40 at ratio 2
    // gives 80 × 80 pixels, still addressed as 40 × 40.
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::roundedRect(QRectF(0, 0, size, size), cornerRadius), Theme::withOpacity(tint, 0.12));
    painter.drawPixmap(QPointF((size - symbolSize) / 2.0, (size - symbolSize) / 2.0),
                       Symbols::pixmap(symbol, symbolSize, tint, ratio));
    painter.end();
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setPixmap(tile);
    label->setFixedSize(size, size);
    return label;
}

} // namespace tomekeeper
