#include "views/addbooks/photodecoder.h"

#include "platform/recognition/plainpngdecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrentRun>
#include <QThreadPool>

#include <algorithm>
#include <optional>

namespace tomekeeper {

namespace {

// The reader refuses a decoded image larger than its allocation limit, counted at four bytes a pixel.
std::optional<qint64> pixelsWithinAllocationLimit()
{
    const int megabytes = QImageReader::allocationLimit();
    if (megabytes <= 0)
        return std::nullopt;
    return qint64(megabytes) * 1024 * 1024 / 4;
}

// The most pixels the quick PNG path may decode: beyond them the reader decides (and refuses or scales).
qint64 quickPathPixels()
{
    return std::min(PhotoDecoder::largestPhotoPixels,
                    pixelsWithinAllocationLimit().value_or(PhotoDecoder::largestPhotoPixels));
}

} // namespace

QImage PhotoDecoder::decode(QIODevice &device)
{
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // Camera photos are stored as the sensor saw them, with the turn to make them upright in EXIF.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > largestPhotoPixels)
            return {};
        const std::optional<qint64> allowed = pixelsWithinAllocationLimit();
        if (allowed && pixels > *allowed) {
            // Halved as often as needed: a JPEG decoder scales only by powers of two and reads any other
            // size at the next such step above it, which would hit the limit itself. The extra row and
            // column leave room for its rounding up.
            int divisor = 2;
            while (qint64(size.width() / divisor + 1) * (size.height() / divisor + 1) > *allowed)
                divisor *= 2;
            reader.setScaledSize(QSize(std::max(1, size.width() / divisor), std::max(1, size.height() / divisor)));
        }
    }
    return reader.read();
}

QImage PhotoDecoder::decodeFile(const QString &path)
{
    // Only regular files: a pipe or a device would block the read or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > 0) {
        if (const uchar *bytes = file.map(0, file.size())) {
            std::optional<QImage> image = PlainPngDecoder::decode(bytes, file.size(), quickPathPixels());
            file.unmap(const_cast<uchar *>(bytes));
            if (image)
                return std::move(*image);
        }
    }
    return decode(file);
}

QImage PhotoDecoder::decodeData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    if (std::optional<QImage> image =
            PlainPngDecoder::decode(reinterpret_cast<const uchar *>(data.constData()), data.size(), quickPathPixels()))
        return std::move(*image);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer);
}

QFuture<QImage> PhotoDecoder::decodeFileInBackground(QString path)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [path = std::move(path)] { return decodeFile(path); });
}

QFuture<QImage> PhotoDecoder::decodeDataInBackground(QByteArray data)
{
    return QtConcurrent::run(QThreadPool::globalInstance(), [data = std::move(data)] { return decodeData(data); });
}

void PhotoDecoder::deliver(QFuture<QImage> decoding, QObject *context, std::function<void(const QImage &)> onImage,
                           std::function<void()> onNothing)
{
    // The watcher goes with the context, so a screen closed while the photo decodes hears nothing. The
    // image is handed on from an event of the context's own, never from inside the watcher's signal, so
    // whatever the callback does to the context cannot pull the watcher away under itself.
    auto *watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context,
        [watcher, onImage = std::move(onImage), onNothing = std::move(onNothing)] {
            const QImage image = watcher->result();
            watcher->deleteLater();
            if (image.isNull()) {
                if (onNothing) {
                    const std::function<void()> call = onNothing;
                    call();
                }
                return;
            }
            const std::function<void(const QImage &)> call = onImage;
            call(image);
        },
        Qt::QueuedConnection);
    watcher->setFuture(std::move(decoding));
}

} // namespace tomekeeper
