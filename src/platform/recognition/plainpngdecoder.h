#pragma once

#include <QImage>

#include <optional>

namespace tomekeeper {

// A PNG as cameras, screenshots and most programs write it, decoded in three steps at once: this thread
// inflates the rows while a second undoes each row's filter and a third fills the image, which halves the
// time of a large photo. Anything else, and anything amiss, is left to the image reader, which then decides exactly
// as for any other file: interlaced, palette, 16-bit or transparent-colour pictures, colour profiles,
// EXIF, damaged chunks or data.
class PlainPngDecoder {
public:
    // The image, or nothing when the reader should decide (so also for a picture of more than allowedPixels).
    static std::optional<QImage> decode(const uchar *bytes, qint64 size, std::optional<qint64> allowedPixels);

private:
    struct Header {
        quint32 width = 0;
        quint32 height = 0;
        int channels = 0; // 1 grey, 3 RGB, 4 RGB with alpha
    };

    static constexpr qsizetype kWorthThreads = 1 << 20; // bytes of inflated rows
    static constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    static bool unfilter(uchar *row, const uchar *previous, qsizetype length, int pixelBytes);
    static void fill(QImage &image, int y, const uchar *row, int channels);
};

} // namespace tomekeeper
