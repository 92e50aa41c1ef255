/*
 * Draws layered translucent washes once into a pixmap and copies from that pixmap on later paint
 * events. The painting itself is static and depends on its arguments alone, so it can serve
 * another painter as well as the cached backdrop. A key made from the size, style, pixel ratio and
 * window colour decides when the pixmap is stale. The scroll-area helpers switch off the fills
 * that would cover the backdrop.
 */
#include "views/common/stainedglassbackground.h"

#include "views/common/painting.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>

namespace tomekeeper {

StainedGlassBackground::StainedGlassBackground(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    Theme::repaintOnStyleChange(this, preferences);
}

void StainedGlassBackground::paint(QPainter &painter, const QRectF &rect, Theme::Style style, const QPalette &palette)
{
    using P = Painting;
    // The pen and whatever else changes here belong to the caller's painter, so they are put back
    // at the end.
    painter.save();
    painter.setPen(Qt::NoPen);
    const auto fade = [&](const QPointF &centre, const QColor &colour, qreal opacity, qreal start, qreal end) {
        painter.fillRect(rect, P::radialFade(centre, Theme::withOpacity(colour, opacity), start, end));
    };
    if (style == Theme::Style::Classic) {
        // No opaque base: the window's own background shows through.
        painter.fillRect(rect, P::diagonalGradient(rect, {Theme::withOpacity(Theme::sapphire(), 0.16),
                                                          Theme::withOpacity(Theme::violet(), 0.10),
                                                          Theme::withOpacity(Theme::ruby(), 0.10),
                                                          Theme::withOpacity(Theme::amber(), 0.12)}));
        fade(rect.bottomLeft(), Theme::emerald(), 0.14, 40, 500);
        fade(rect.topRight(), Theme::amber(), 0.12, 20, 420);
    } else {
        // The window colour goes down first, then the material, then the washes; each blends with
        // what lies under it, so the order decides the final colours.
        painter.fillRect(rect, palette.color(QPalette::Window));
        painter.fillRect(rect, Theme::material(Theme::Material::Regular, palette));
        painter.fillRect(rect, P::diagonalGradient(rect, {Theme::withOpacity(Theme::sapphire(), 0.22),
                                                          Theme::withOpacity(Theme::violet(), 0.16),
                                                          Theme::withOpacity(Theme::ruby(), 0.14),
                                                          Theme::withOpacity(Theme::amber(), 0.16),
                                                          Theme::withOpacity(Theme::emerald(), 0.14)}));
        fade(rect.topRight(), Theme::amber(), 0.22, 10, 380);
        fade(rect.bottomLeft(), Theme::emerald(), 0.20, 10, 420);
        fade(QPointF(rect.center().x(), rect.bottom()), Theme::ruby(), 0.16, 10, 460);
        fade(QPointF(rect.center().x(), rect.top()), Theme::sapphire(), 0.16, 10, 340);
    }
    painter.restore();
}

void StainedGlassBackground::clearScrollBackground(QAbstractScrollArea *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    // The viewport is a widget of its own with its own fill, so clearing the area alone would not
    // be enough.
    area->viewport()->setAutoFillBackground(false);
    if (auto *view = qobject_cast<QAbstractItemView *>(area))
        view->setAlternatingRowColors(false);
    // A scroll area fills the page it scrolls; the page itself must stay clear too.
    if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

void StainedGlassBackground::clearScrollBackgrounds(QWidget *root)
{
    // findChildren leaves out the root itself, so a root that is a scroll area is handled here.
    // Areas added under the root later need another call.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(root))
        clearScrollBackground(area);
    for (QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>())
        clearScrollBackground(area);
}

QPixmap StainedGlassBackground::render(const QSize &size, Theme::Style style, const QPalette &palette,
                                       qreal devicePixelRatio)
{
    // Sized in device pixels: 800 by 600 at a ratio of 1.5 gives 1200 by 900. An empty size still
    // yields one pixel, since a painter cannot open on a null image.
    QImage image((QSizeF(size) * devicePixelRatio).toSize().expandedTo(QSize(1, 1)),
                 QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in logical units, so paint below gets the plain size.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new image holds undefined pixels, and the classic style lays no opaque base over them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), style, palette);
    // The painter must let go of the image before it is moved away.
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

void StainedGlassBackground::paintEvent(QPaintEvent *event)
{
    // Drawn again only when the size, the style or the colours change; scrolling copies it.
    const Theme::Style style = Theme::style(m_preferences);
    const QString key = QStringLiteral("%1x%2 %3 %4 %5")
                            .arg(width())
                            .arg(height())
                            .arg(int(style))
                            .arg(devicePixelRatioF())
                            .arg(palette().color(QPalette::Window).rgba(), 0, 16);
    // Anything further that paint comes to depend on has to join the key, or the old pixmap stays
    // on screen.
    if (key != m_drawnKey) {
        m_drawn = render(size(), style, palette(), devicePixelRatioF());
        m_drawnKey = key;
    }
    QPainter painter(this);
    const QRect area = event->rect();
    // The target is in logical units but the source in pixels of the pixmap: at a ratio of 2, an
    // area at 10, 20 sized 100 by 50 is read from 20, 40 sized 200 by 100.
    painter.drawPixmap(
        area, m_drawn,
        QRectF(QPointF(area.topLeft()) * devicePixelRatioF(), QSizeF(area.size()) * devicePixelRatioF()).toRect());
}

} // namespace tomekeeper
