/*
 * Encodes images to bytes in memory and paints two simple pictures. The pictures depend only on
 * the requested size, because the noise comes from a constant seed, so repeated runs work on the
 * same pixels.
 */
#include "support/testimages.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

namespace tomekeeper {

QByteArray TestImages::encoded(const QImage &image, const char *format, QImageIOHandler::Transformations transformation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    writer.write(image);
    return bytes;
}

QImage TestImages::halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    // The right half takes whatever the rounded-down left half leaves, so an odd width has no
    // unpainted column: width 5 gives 2 red and 3 blue.
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return image;
}

QImage TestImages::stripesAndNoise(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba((x / 3) % 2 ? 0 : 255, 0, 0, int(random.bounded(256)));
    }
    return image;
}

} // namespace tomekeeper
