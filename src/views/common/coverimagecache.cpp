/*
 * Turns cover bytes into thumbnails and framed pixmaps and keeps both in caches limited by count.
 * thumbnail() decodes on the caller's thread; cachedThumbnail() hands the work to the pool, and a
 * queued call brings the result back to this object's thread, where it is stored and announced.
 * The caches and the pending set have no lock, so they must be used on that thread only; a worker
 * just runs the static decode() and posts its result. framedCover() builds on either path.
 */
#include "views/common/coverimagecache.h"

#include "views/common/coverthumbnail.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tomekeeper {

namespace {
struct Seeds {
    size_t first;
    size_t second;
};

const Seeds &seeds()
{
    // Chosen once per process: with other seeds, keys made earlier would no longer match the same
    // bytes.
    static const Seeds chosen{size_t(QRandomGenerator::system()->generate64()),
                              size_t(QRandomGenerator::system()->generate64())};
    return chosen;
}
} // namespace

size_t qHash(const CoverImageCache::Key &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.size, key.first, key.second);
}

size_t qHash(const CoverImageCache::FrameKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.cover, key.pixels.width(), key.pixels.height());
}

// Two hashes with different seeds plus the length stand for the bytes, so the caches need not hold
// them. Every lookup reads the whole cover once per hash.
CoverImageCache::Key CoverImageCache::keyOf(const QByteArray &bytes)
{
    return Key{bytes.size(), qHashBits(bytes.constData(), size_t(bytes.size()), seeds().first),
               qHashBits(bytes.constData(), size_t(bytes.size()), seeds().second)};
}

CoverImageCache::CoverImageCache(QObject *parent)
    : QObject(parent)
    , m_cache(countLimit)
    , m_framed(framedLimit)
{
    // Leave a core for the window.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

CoverImageCache::~CoverImageCache()
{
    // Results posted after this point are dropped with the object's pending events.
    m_pool.clear();
    // Running decodes still use this object to post their results, so they must end before it
    // goes.
    m_pool.waitForDone();
}

std::optional<QImage> CoverImageCache::thumbnail(const QByteArray &bytes)
{
    const Key key = keyOf(bytes);
    if (const QImage *found = m_cache.object(key))
        return *found;
    std::optional<QImage> decoded = decode(bytes);
    if (decoded)
        store(key, *decoded);
    return decoded;
}

std::optional<QImage> CoverImageCache::cachedThumbnail(const QByteArray &bytes)
{
    const Key key = keyOf(bytes);
    if (const QImage *found = m_cache.object(key))
        return *found;
    // A pending key means a decode is already under way, so repeated paints of one cover do not
    // queue it again.
    if (bytes.isEmpty() || m_pending.contains(key))
        return std::nullopt;
    m_pending.insert(key);
    // The captured byte array shares its data with the caller's and keeps it alive until the
    // worker is done.
    m_pool.start([this, bytes, key] {
        std::optional<QImage> decoded = decode(bytes);
        QMetaObject::invokeMethod(
            this,
            [this, key, decoded = std::move(decoded)] {
                // Removed after a failure too; otherwise the cover would count as under way for
                // good and waitForPendingDecodes() would never end.
                m_pending.remove(key);
                // A failed decode stores nothing and is tried again the next time the cover is drawn.
                if (!decoded)
                    return;
                store(key, *decoded);
                // Emitted after storing, so a repaint it sets off finds the thumbnail.
                emit thumbnailReady();
            },
            Qt::QueuedConnection);
    });
    return std::nullopt;
}

std::optional<QPixmap> CoverImageCache::framedCover(const QByteArray &bytes, const QSizeF &frame,
                                                    qreal devicePixelRatio, bool decodeNow)
{
    const Key key = keyOf(bytes);
    // The size is in device pixels: a frame of 40 x 60 at a ratio of 2 is kept as 80 x 120.
    const FrameKey framedKey{key, (frame * devicePixelRatio).toSize()};
    if (const QPixmap *found = m_framed.object(framedKey))
        return *found;
    const QImage *thumbnail = m_cache.object(key);
    std::optional<QImage> decoded;
    if (!thumbnail) {
        decoded = decodeNow ? this->thumbnail(bytes) : cachedThumbnail(bytes);
        if (!decoded)
            return std::nullopt;
        thumbnail = &*decoded;
    }
    QPixmap drawn = CoverThumbnail::render(*thumbnail, frame, devicePixelRatio);
    // The cache owns its copy and may drop it at a later insertion, so the caller gets `drawn`
    // instead. The cost of 1 makes the limit a number of covers.
    m_framed.insert(framedKey, new QPixmap(drawn), 1);
    return drawn;
}

bool CoverImageCache::contains(const QByteArray &bytes) const
{
    return m_cache.contains(keyOf(bytes));
}

void CoverImageCache::waitForPendingDecodes()
{
    // Once the workers have finished, their results wait as posted events. The loop delivers them
    // without an event loop, and each delivery takes its key out of m_pending.
    m_pool.waitForDone();
    while (!m_pending.isEmpty())
        QCoreApplication::sendPostedEvents(this);
}

void CoverImageCache::store(const Key &key, const QImage &image)
{
    m_cache.insert(key, new QImage(image), 1);
}

QSize CoverImageCache::jpegDecodeSize(const QSize &source, const QSize &target)
{
    // The decoder picks eighths: M/8 with M the smallest that keeps the target size or more. Rounding the
    // request down keeps its own choice of M the same.
    const double factor = std::min(double(source.width()) / target.width(), double(source.height()) / target.height());
    // For a source of 1000 x 1500 and a target of 213 x 320 the factor is 4.6875, 8 / 4.6875
    // rounds up to 2, and the result is 2/8 of the source: 250 x 375.
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    return QSize(std::max(1, source.width() * eighths / 8), std::max(1, source.height() * eighths / 8));
}

std::optional<QImage> CoverImageCache::decode(const QByteArray &bytes, int maximumPixelSize)
{
    if (bytes.isEmpty() || maximumPixelSize <= 0)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Applies the stored orientation. size() may report the sides before a quarter turn, which
    // does not matter as the limit concerns the longer side.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Checked before any call to read(), and multiplied in 64 bits to avoid overflow: 8000 x
        // 6000 is 48 million and passes, 10000 x 6000 is refused.
        if (qint64(size.width()) * size.height() > maximumSourcePixels)
            return std::nullopt;
        if (std::max(size.width(), size.height()) > maximumPixelSize) {
            // A very flat image would lose a side: 5000 x 2 scales to 320 x 0, which is raised to
            // 320 x 1.
            const QSize target =
                size.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
            if (reader.format() == "jpeg") {
                // The decoder scales by eighths for free; ask for exactly that size with its fast transform
                // and leave the last step to a smooth scale below.
                reader.setQuality(49);
                reader.setScaledSize(jpegDecodeSize(size, target));
            } else {
                reader.setQuality(75);
                reader.setScaledSize(target);
            }
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Catches images whose size was not known beforehand and JPEGs left larger by the eighths,
    // such as 250 x 375, which becomes 213 x 320.
    if (std::max(image.width(), image.height()) > maximumPixelSize) {
        image = image.scaled(maximumPixelSize, maximumPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            return std::nullopt;
    }
    // QPainter draws these two formats fastest, so the conversion is paid once here rather than at
    // each paint.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace tomekeeper
