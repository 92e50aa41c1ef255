/*
 * Draws a book cover cropped, rounded and edged for a frame of a given size, or a placeholder when
 * there is no framed cover. A paint event asks the cover cache for the framed pixmap and hands the
 * result to the static paint(), which falls back to placeholder(). render() builds a framed cover
 * from a decoded thumbnail. The mask, the edge and the placeholders are shared through
 * QPixmapCache, so their keys must carry whatever changes the pixels.
 */
#include "views/common/coverthumbnail.h"

#include "views/common/coverimagecache.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace tomekeeper {

CoverThumbnail::CoverThumbnail(CoverImageCache &cache, std::optional<QByteArray> data, qreal width, qreal height,
                               QWidget *parent)
    : QWidget(parent)
    , m_cache(cache)
    , m_data(std::move(data))
{
    setFrameSize(width, height);
}

void CoverThumbnail::setData(std::optional<QByteArray> data)
{
    m_data = std::move(data);
    // The size comes from the frame alone, so new data needs a repaint but no new layout.
    update();
}

void CoverThumbnail::setFrameSize(qreal width, qreal height)
{
    m_frame = QSizeF(width, height);
    // The widget takes whole pixels, rounded up, while m_frame keeps the fraction: a frame 45.5
    // wide gets a widget 46 wide and is still painted 45.5 wide.
    setFixedSize(QSizeF(std::ceil(width), std::ceil(height)).toSize());
    update();
}

bool CoverThumbnail::showsCover() const
{
    // Data alone is not enough: the cache may have no thumbnail for it, and then the placeholder
    // counts as shown.
    return m_data && m_cache.thumbnail(*m_data).has_value();
}

QSize CoverThumbnail::sizeHint() const
{
    return QSizeF(std::ceil(m_frame.width()), std::ceil(m_frame.height())).toSize();
}

qreal CoverThumbnail::placeholderSymbolSize(const QSizeF &frame)
{
    return 0.4 * std::min(frame.width(), frame.height());
}

QRectF CoverThumbnail::fillSourceRect(const QSizeF &image, const QSizeF &frame)
{
    // An empty size would lead to a division by zero below, so the image is returned uncropped.
    if (image.isEmpty() || frame.isEmpty())
        return QRectF(QPointF(0, 0), image);
    // The larger ratio makes the image cover the frame in both directions. A 200 x 200 image in a
    // 100 x 150 frame gives max(0.5, 0.75) = 0.75, so about 133.3 x 200 of it is visible, starting
    // about 33.3 from the left and 0 from the top.
    const qreal scale = std::max(frame.width() / image.width(), frame.height() / image.height());
    const QSizeF visible(frame.width() / scale, frame.height() / scale);
    return QRectF(QPointF((image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2), visible);
}

namespace {
void drawEdge(QPainter &painter, const QRectF &frame)
{
    Painting::strokeInside(painter, frame, CoverThumbnail::cornerRadius, 0.5, Theme::withOpacity(Qt::black, 0.1));
}

QImage blank(const QSizeF &frame, qreal devicePixelRatio)
{
    // The image is sized in device pixels, 91 wide for a frame of 45.5 at ratio 2, and never below
    // 1 x 1, because a painter cannot open on a null image.
    QImage image((frame * devicePixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels, so it has to be cleared before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}
} // namespace

namespace {
// The frame's rounded shape as a mask, and its edge: the same for every cover of one size, so drawn once.
struct FrameParts {
    QPixmap mask;
    QPixmap edge;
};

FrameParts frameParts(const QSizeF &frame, qreal devicePixelRatio)
{
    const QString key =
        QStringLiteral("tomekeeper-cover-frame-%1x%2@%3").arg(frame.width()).arg(frame.height()).arg(devicePixelRatio);
    FrameParts parts;
    // The cache may drop either entry on its own, so both must be found; otherwise both are drawn
    // again.
    if (QPixmapCache::find(key + QStringLiteral("-mask"), &parts.mask) &&
        QPixmapCache::find(key + QStringLiteral("-edge"), &parts.edge))
        return parts;
    const QRectF target(QPointF(0, 0), frame);
    QImage mask = blank(frame, devicePixelRatio);
    QPainter maskPainter(&mask);
    maskPainter.setRenderHint(QPainter::Antialiasing);
    // Only the opacity of the mask counts when render() applies it, so any opaque colour would do.
    maskPainter.fillPath(Painting::roundedRect(target, CoverThumbnail::cornerRadius), Qt::black);
    maskPainter.end();
    QImage edge = blank(frame, devicePixelRatio);
    QPainter edgePainter(&edge);
    drawEdge(edgePainter, target);
    edgePainter.end();
    parts = FrameParts{QPixmap::fromImage(std::move(mask)), QPixmap::fromImage(std::move(edge))};
    QPixmapCache::insert(key + QStringLiteral("-mask"), parts.mask);
    QPixmapCache::insert(key + QStringLiteral("-edge"), parts.edge);
    return parts;
}
} // namespace

QPixmap CoverThumbnail::render(const QImage &thumbnail, const QSizeF &frame, qreal devicePixelRatio)
{
    QImage image = blank(frame, devicePixelRatio);
    // Scaled once here, so drawing it later is a plain copy.
    const QRectF source = fillSourceRect(thumbnail.size(), frame);
    // The crop grows outwards to whole pixels, from 133.3 to 134 wide in the example of
    // fillSourceRect(), so its proportions can be slightly off. Ignoring the aspect ratio makes it
    // fill the image exactly all the same.
    QImage scaled = thumbnail.copy(source.toAlignedRect())
                        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without the ratio the device pixels would be taken for logical ones, and the cover would be
    // drawn too large on a dense screen.
    scaled.setDevicePixelRatio(devicePixelRatio);
    const FrameParts parts = frameParts(frame, devicePixelRatio);
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), scaled);
    // Round the corners by keeping only what lies inside the shape, then lay the edge over it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // This mode multiplies what is already drawn by the mask's opacity, so the antialiased rim of
    // the mask gives soft corners.
    painter.drawPixmap(QPointF(0, 0), parts.mask);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(QPointF(0, 0), parts.edge);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

QPixmap CoverThumbnail::placeholder(const QSizeF &frame, qreal devicePixelRatio, const QPalette &palette)
{
    const QColor secondary = Theme::secondaryText(palette);
    // The palette enters the drawing only through the secondary colour, so having it in the key
    // keeps a changed palette from getting an old placeholder.
    const QString key = QStringLiteral("tomekeeper-cover-placeholder-%1x%2@%3-%4")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(devicePixelRatio)
                            .arg(secondary.rgba(), 0, 16);
    QPixmap found;
    if (QPixmapCache::find(key, &found))
        return found;
    QImage image = blank(frame, devicePixelRatio);
    const QRectF target(QPointF(0, 0), frame);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::roundedRect(target, cornerRadius), Theme::withOpacity(secondary, 0.12));
    const qreal side = placeholderSymbolSize(frame);
    // The symbol is requested in a whole size of at least 1 but drawn at the exact side: a 44 x 66
    // frame gives 17.6, so a symbol of size 18 is fitted into a 17.6 square.
    const QPixmap symbol = Symbols::pixmap(QStringLiteral("book.closed"), std::max(1, int(std::lround(side))),
                                           secondary, devicePixelRatio);
    painter.drawPixmap(QRectF(target.center().x() - side / 2, target.center().y() - side / 2, side, side), symbol,
                       QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    drawEdge(painter, target);
    painter.end();
    QPixmap drawn = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, drawn);
    return drawn;
}

void CoverThumbnail::paint(QPainter &painter, const QRectF &frame, const std::optional<QPixmap> &framed,
                           const QPalette &palette)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap drawn = framed ? *framed : placeholder(frame.size(), ratio, palette);
    // Nothing is scaled here, so a framed cover must have been rendered for this frame size and
    // pixel ratio.
    painter.drawPixmap(frame.topLeft(), drawn);
}

void CoverThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF frame(QPointF(0, 0), m_frame);
    // The cover is requested for the exact frame, not for the rounded-up widget size.
    paint(painter, frame, m_data ? m_cache.framedCover(*m_data, m_frame, devicePixelRatioF(), true) : std::nullopt,
          palette());
}

} // namespace tomekeeper
