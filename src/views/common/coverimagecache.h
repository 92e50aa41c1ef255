#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QThreadPool>

#include <optional>

namespace tomekeeper {

// Decoded cover thumbnails, keyed by the cover's bytes, so one cover shown on several screens and at several
// sizes is decoded once. Holds at most countLimit thumbnails, the least recently used going first. Bytes
// come from backups, imports and friends' files: decoding keeps Qt's allocation limit, refuses images
// beyond a pixel cap and scales while decoding. Bytes that do not decode are never stored.
class CoverImageCache : public QObject {
    Q_OBJECT

public:
    static constexpr int countLimit = 800;
    static constexpr int maximumPixelSize = 320;
    static constexpr qint64 maximumSourcePixels = 50'000'000;

    // Equal byte sequences give equal keys (a 128-bit hash with per-process seeds).
    struct Key {
        qsizetype size = 0;
        size_t first = 0;
        size_t second = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static Key keyOf(const QByteArray &bytes);
    // A cover drawn into one frame size at one pixel density.
    struct FrameKey {
        Key cover;
        QSize pixels;
        friend bool operator==(const FrameKey &, const FrameKey &) = default;
    };
    static constexpr int framedLimit = 400;

    explicit CoverImageCache(QObject *parent = nullptr);
    ~CoverImageCache() override;

    // The thumbnail, decoding it now on a miss; absent when the bytes are no image.
    std::optional<QImage> thumbnail(const QByteArray &bytes);
    // Only what is cached; on a miss the decode starts off the main thread and thumbnailReady() follows.
    // For item delegates, so a scroll frame never waits for a decode.
    std::optional<QImage> cachedThumbnail(const QByteArray &bytes);
    bool contains(const QByteArray &bytes) const;
    // The cover drawn to fill a frame (rounded and edged, ready to copy to the screen), kept for the next
    // paint. With decodeNow false it is absent until the thumbnail is in, as for cachedThumbnail().
    std::optional<QPixmap> framedCover(const QByteArray &bytes, const QSizeF &frame, qreal devicePixelRatio,
                                       bool decodeNow);
    qsizetype count() const { return m_cache.count(); }
    // Waits for the decodes started by cachedThumbnail() and takes their results in.
    void waitForPendingDecodes();

    // The thumbnail of the first image in the bytes: upright, its longer side at most maximumPixelSize.
    static std::optional<QImage> decode(const QByteArray &bytes,
                                        int maximumPixelSize = CoverImageCache::maximumPixelSize);
    // The size a JPEG decoder produces on its own when asked for at least `target` from `source`.
    static QSize jpegDecodeSize(const QSize &source, const QSize &target);

signals:
    void thumbnailReady();

private:
    void store(const Key &key, const QImage &image);

    QCache<Key, QImage> m_cache;
    QCache<FrameKey, QPixmap> m_framed;
    QSet<Key> m_pending;
    QThreadPool m_pool;
};

size_t qHash(const CoverImageCache::Key &key, size_t seed = 0) noexcept;
size_t qHash(const CoverImageCache::FrameKey &key, size_t seed = 0) noexcept;

} // namespace tomekeeper
