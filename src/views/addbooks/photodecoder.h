#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>

class QIODevice;
class QObject;

namespace tomekeeper {

// Turns a photo's bytes into an upright image, or a null image when the bytes are no picture we can use.
// Only the content decides, never the file name. Memory stays bounded by the image reader's allocation
// limit (a plain PNG holds its inflated rows beside the image while it decodes, at most as much again): a
// photo larger than the limit is decoded at the largest size that fits, and a header claiming more
// pixels than any camera takes is refused before anything is read.
class PhotoDecoder {
public:
    PhotoDecoder() = delete;

    // Beyond this the claimed size is a damaged file or a decompression bomb, not a photo.
    static constexpr qint64 largestPhotoPixels = 250'000'000;

    static QImage decodeFile(const QString &path);
    static QImage decodeData(const QByteArray &data);
    // The same, on the global thread pool.
    static QFuture<QImage> decodeFileInBackground(QString path);
    static QFuture<QImage> decodeDataInBackground(QByteArray data);
    // Hands a background decode's image to onImage on the main thread, on a later turn of the event loop;
    // nothing when context is gone by then. A null image goes to onNothing instead, when there is one.
    static void deliver(QFuture<QImage> decoding, QObject *context, std::function<void(const QImage &)> onImage,
                        std::function<void()> onNothing = {});

private:
    static QImage decode(QIODevice &device);
};

} // namespace tomekeeper
