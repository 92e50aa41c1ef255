/*
 * Draws a rounded glass card in one of two styles and keeps the result in QPixmapCache. The
 * widget's paint event and outside callers go through paint(), which fetches the card from
 * pixmap(); on a miss that draws the background and then the border into an image. The style is
 * read from the preferences at each paint event and is not stored in the widget.
 */
#include "views/common/glasscard.h"

#include "views/common/painting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

namespace tomekeeper {

GlassCard::GlassCard(Preferences &preferences, qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_cornerRadius(cornerRadius)
{
    Theme::repaintOnStyleChange(this, preferences);
}

void GlassCard::paintBackground(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style,
                                const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = Painting::roundedRect(rect, cornerRadius);
    if (style == Theme::Style::Classic) {
        painter.fillPath(shape, Theme::material(Theme::Material::UltraThin, palette));
    } else {
        // The tint lies behind the material and shows through it.
        painter.fillPath(shape, Painting::diagonalGradient(rect, {Theme::withOpacity(Theme::violet(), 0.20),
                                                                  Theme::withOpacity(Theme::sapphire(), 0.14),
                                                                  Theme::withOpacity(Theme::amber(), 0.16)}));
        painter.fillPath(shape, Theme::material(Theme::Material::Thick, palette));
    }
    painter.restore();
}

void GlassCard::paintBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (style == Theme::Style::Classic) {
        const QLinearGradient edge = Painting::diagonalGradient(
            rect, {Theme::withOpacity(Qt::white, 0.35), Theme::withOpacity(Qt::white, 0.06)});
        Painting::strokeInside(painter, rect, cornerRadius, 1.0, QBrush(edge));
    } else {
        Painting::strokeInside(painter, rect, cornerRadius, 1.4, Theme::withOpacity(Theme::lead(), 0.60));
        const QRectF inner = rect.adjusted(hairlineInset, hairlineInset, -hairlineInset, -hairlineInset);
        // The inner line needs a corner radius of its own: with the outer one, its distance from
        // the edge would change around the corners.
        Painting::strokeInside(painter, inner, hairlineRadius(cornerRadius), 0.6, Theme::withOpacity(Qt::white, 0.22));
    }
    painter.restore();
}

QPixmap GlassCard::pixmap(const QSizeF &size, qreal cornerRadius, Theme::Style style, const QPalette &palette,
                          qreal devicePixelRatio)
{
    // Size, radius, style and pixel ratio each change the pixels and so belong in the key. Of the
    // palette only the base colour is in it, so palettes that share a base colour share a pixmap.
    const QString key = QStringLiteral("tomekeeper-glass-card-%1x%2r%3s%4@%5-%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(int(style))
                            .arg(devicePixelRatio)
                            .arg(palette.color(QPalette::Base).rgba(), 0, 16);
    QPixmap found;
    if (QPixmapCache::find(key, &found))
        return found;
    // Sized in device pixels, 450 x 180 for a 300 x 120 card at ratio 1.5, and at least 1 x 1,
    // since a painter cannot open on a null image.
    QImage image((size * devicePixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF rect(QPointF(0, 0), size);
    paintBackground(painter, rect, cornerRadius, style, palette);
    paintBorder(painter, rect, cornerRadius, style);
    // The painter has to let go of the image before it is moved into the pixmap.
    painter.end();
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, drawn);
    return drawn;
}

void GlassCard::paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, Theme::Style style,
                      const QPalette &palette)
{
    // The ratio of the device being painted on is used, so that the pixmap matches its pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(rect.topLeft(), pixmap(rect.size(), cornerRadius, style, palette, ratio));
}

void GlassCard::setFloating(bool floating)
{
    m_floating = floating;
    update();
}

void GlassCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The nearly opaque window colour goes under the translucent card, so that less of what lies
    // behind a floating card shows through. It is painted outside the cached pixmap, which is why
    // the key needs no floating flag.
    if (m_floating) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Painting::roundedRect(QRectF(rect()), m_cornerRadius),
                         Theme::withOpacity(palette().color(QPalette::Window), 0.88));
    }
    paint(painter, QRectF(rect()), m_cornerRadius, Theme::style(m_preferences), palette());
}

} // namespace tomekeeper
