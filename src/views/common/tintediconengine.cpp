/*
 * Draws an icon as a flat silhouette in one colour. paint() asks pixmap() for an image in device
 * pixels, which comes from a small cache or from render(), where the source's shape becomes an
 * opacity mask and is filled. The colour is worked out on every request and is part of the cache
 * key, so a changed text colour leads to a new rendering.
 */
#include "views/common/tintediconengine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace tomekeeper {

namespace {
// A handful of sizes and modes per icon; enough to keep repaints from rendering again.
constexpr qsizetype renderedLimit = 16;
} // namespace

TintedIconEngine::TintedIconEngine(QIcon source, Source kind, std::optional<QColor> tint)
    : m_source(std::move(source))
    , m_kind(kind)
    , m_tint(std::move(tint))
{
}

QColor TintedIconEngine::colourFor(QIcon::Mode mode) const
{
    QColor colour = m_tint.value_or(QGuiApplication::palette().color(QPalette::WindowText));
    if (mode == QIcon::Disabled)
        colour.setAlphaF(colour.alphaF() * 0.4f);
    return colour;
}

void TintedIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 16 × 16 rect at ratio 2 asks for 32 × 32 pixels, so the symbol stays sharp.
    QPixmap drawn = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
}

QPixmap TintedIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State)
{
    const QColor colour = colourFor(mode);
    const QString key = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(colour.rgba(), 0, 16);
    const auto found = m_rendered.constFind(key);
    if (found != m_rendered.cend())
        return *found;
    QPixmap drawn = render(m_source, m_kind, size, colour);
    // The whole cache is emptied when full, which keeps it at sixteen entries or fewer without
    // tracking their use.
    if (m_rendered.size() >= renderedLimit)
        m_rendered.clear();
    m_rendered.insert(key, drawn);
    return drawn;
}

QSize TintedIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

// The copy starts with an empty cache and renders anew when needed.
QIconEngine *TintedIconEngine::clone() const
{
    return new TintedIconEngine(m_source, m_kind, m_tint);
}

QPixmap TintedIconEngine::render(const QIcon &source, Source kind, const QSize &size, const QColor &colour)
{
    if (source.isNull() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixels are edited directly and a second
        // painter opens on the same image.
        QPainter painter(&image);
        source.paint(&painter, QRect(QPoint(0, 0), size));
    }
    if (kind == Source::InkDrawing) {
        // Ink coverage is darkness times opacity: black stays, white becomes a hole.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                const int alpha = qAlpha(pixel);
                if (alpha == 0)
                    continue;
                // Premultiplied: the channels already carry the opacity.
                const int lightness = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
                // The weights add up to 32, so opaque white gives 255 - 255 = 0, opaque black 255,
                // and black at alpha 128 stays 128.
                const int coverage = qBound(0, alpha - lightness, 255);
                line[x] = qRgba(0, 0, 0, coverage);
            }
        }
    }
    QPainter painter(&image);
    // SourceIn keeps the fill only in proportion to the opacity already there, so the source's own
    // colours vanish and its soft edges remain.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

} // namespace tomekeeper
