#include "platform/recognition/plainpngdecoder.h"

#include <QtConcurrentRun>
#include <QtEndian>
#include <QThreadPool>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace tomekeeper {

// Undoes one row's filter in place; the previous row is all zeros above the first.
bool PlainPngDecoder::unfilter(uchar *row, const uchar *previous, qsizetype length, int pixelBytes)
{
    const uchar filter = row[-1];
    const qsizetype first = std::min<qsizetype>(pixelBytes, length); // the first pixel has nothing on its left
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (qsizetype i = first; i < length; ++i)
            row[i] = uchar(row[i] + row[i - pixelBytes]);
        return true;
    case 2:
        for (qsizetype i = 0; i < length; ++i)
            row[i] = uchar(row[i] + previous[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < first; ++i)
            row[i] = uchar(row[i] + (previous[i] >> 1));
        for (qsizetype i = first; i < length; ++i)
            row[i] = uchar(row[i] + ((row[i - pixelBytes] + previous[i]) >> 1));
        return true;
    case 4:
        for (qsizetype i = 0; i < first; ++i)
            row[i] = uchar(row[i] + previous[i]);
        for (qsizetype i = first; i < length; ++i) {
            // The neighbour nearest to left + above - aboveLeft, ties to left, then above, in a form without
            // absolute values that compiles to selects rather than branches, which photos mispredict.
            const int left = row[i - pixelBytes];
            const int above = previous[i];
            const int aboveLeft = previous[i - pixelBytes];
            const int lower = std::min(left, above);
            const int higher = std::max(left, above);
            const int threshold = 3 * aboveLeft - left - above;
            const int predicted = threshold <= lower ? higher : higher <= threshold ? lower : aboveLeft;
            row[i] = uchar(row[i] + predicted);
        }
        return true;
    default:
        return false;
    }
}

void PlainPngDecoder::fill(QImage &image, int y, const uchar *row, int channels)
{
    const int width = image.width();
    if (channels == 1) {
        std::memcpy(image.scanLine(y), row, std::size_t(width));
        return;
    }
    auto *pixels = reinterpret_cast<QRgb *>(image.scanLine(y));
    if (channels == 3) {
        for (int x = 0; x < width; ++x, row += 3)
            pixels[x] = qRgb(row[0], row[1], row[2]);
    } else {
        for (int x = 0; x < width; ++x, row += 4)
            pixels[x] = qRgba(row[0], row[1], row[2], row[3]);
    }
}

std::optional<QImage> PlainPngDecoder::decode(const uchar *bytes, qint64 size, std::optional<qint64> allowedPixels)
{
    if (size < 8 + 25 || std::memcmp(bytes, kSignature, 8) != 0)
        return std::nullopt;

    // The chunks, each checked against its checksum; the compressed rows are those of the IDAT chunks.
    struct Chunk {
        const uchar *data;
        quint32 length;
    };
    Header header;
    std::vector<Chunk> compressed;
    bool ended = false;
    bool first = true;
    for (qint64 at = 8; at < size && !ended; first = false) {
        if (size - at < 12)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(bytes + at);
        if (length > quint32(std::numeric_limits<qint32>::max()) || qint64(length) > size - at - 12)
            return std::nullopt;
        const uchar *type = bytes + at + 4;
        const uchar *data = type + 4;
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != qFromBigEndian<quint32>(data + length))
            return std::nullopt;
        const QByteArrayView name(reinterpret_cast<const char *>(type), 4);
        at += 12 + qint64(length);
        if (first != (name == "IHDR"))
            return std::nullopt;
        if (name == "IHDR") {
            if (length != 13)
                return std::nullopt;
            header.width = qFromBigEndian<quint32>(data);
            header.height = qFromBigEndian<quint32>(data + 4);
            const uchar depth = data[8];
            const uchar colour = data[9];
            header.channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
            // Compression, filter method and no interlacing.
            if (depth != 8 || header.channels == 0 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return std::nullopt;
        } else if (name == "IDAT") {
            if (!compressed.empty() && compressed.back().data + compressed.back().length + 12 != data)
                return std::nullopt; // IDAT chunks must follow one another
            compressed.push_back({data, length});
        } else if (name == "IEND") {
            ended = true;
        } else if (name == "tRNS" || name == "eXIf" || name == "iCCP" || name == "sRGB" || name == "gAMA" ||
                   name == "cHRM" || (type[0] & 0x20) == 0) {
            return std::nullopt; // what changes the picture or its colours, and critical chunks unknown here
        }
    }
    if (!ended || compressed.empty() || header.width == 0 || header.height == 0 ||
        header.width > quint32(std::numeric_limits<int>::max() / 4) ||
        header.height > quint32(std::numeric_limits<int>::max()))
        return std::nullopt;
    const qint64 pixels = qint64(header.width) * header.height;
    if (allowedPixels && pixels > *allowedPixels)
        return std::nullopt;

    const int width = int(header.width);
    const int height = int(header.height);
    const qsizetype rowLength = qsizetype(width) * header.channels;
    const qsizetype stride = rowLength + 1; // each row starts with its filter type
    const QImage::Format format = header.channels == 1   ? QImage::Format_Grayscale8
                                  : header.channels == 3 ? QImage::Format_RGB32
                                                         : QImage::Format_ARGB32;
    QImage image(width, height, format);
    std::unique_ptr<uchar[]> rows(new (std::nothrow) uchar[std::size_t(stride) * std::size_t(height)]);
    if (image.isNull() || !rows)
        return std::nullopt;

    // Three steps at once, each a row or more behind the one before: inflating (this thread), undoing the
    // filters and filling the image. Each publishes how many rows it has done, or kFailed, which ends the
    // waits of those after it.
    constexpr qint64 kFailed = -1;
    std::atomic<qint64> inflated{0};
    std::atomic<qint64> unfiltered{0};
    auto waitFor = [](std::atomic<qint64> &done, qint64 &seen, int y) {
        while (seen <= y) {
            done.wait(seen);
            seen = done.load();
            if (seen == kFailed)
                return false;
        }
        return true;
    };
    const std::vector<uchar> zeros(std::size_t(rowLength), 0);
    auto undoFilters = [&] {
        qint64 ready = 0;
        for (int y = 0; y < height; ++y) {
            if (!waitFor(inflated, ready, y))
                break;
            uchar *row = rows.get() + qsizetype(y) * stride + 1;
            if (!unfilter(row, y ? row - stride : zeros.data(), rowLength, header.channels))
                break;
            if (y % 16 == 15 || y == height - 1) {
                unfiltered = y + 1;
                unfiltered.notify_one();
            }
        }
        if (unfiltered != height) {
            unfiltered = kFailed;
            unfiltered.notify_one();
        }
    };
    auto fillImage = [&] {
        qint64 ready = 0;
        for (int y = 0; y < height; ++y) {
            if (!waitFor(unfiltered, ready, y))
                return;
            fill(image, y, rows.get() + qsizetype(y) * stride + 1, header.channels);
        }
    };
    // A small picture decodes faster than threads start; without threads the steps run one after another.
    std::thread filtering;
    std::thread filling;
    try {
        if (stride * height >= kWorthThreads) {
            filtering = std::thread(undoFilters);
            filling = std::thread(fillImage);
        }
    } catch (const std::system_error &) {
    }

    // The zlib header is checked here and its closing checksum left alone: the chunk checksums already
    // vouch for the data.
    bool complete = false;
    const uchar *zlibHeader = compressed.front().data;
    if (compressed.front().length >= 2 && (zlibHeader[0] & 0x0f) == 8 && (zlibHeader[0] >> 4) <= 7 &&
        (zlibHeader[1] & 0x20) == 0 && (zlibHeader[0] * 256 + zlibHeader[1]) % 31 == 0) {
        z_stream stream{};
        if (inflateInit2(&stream, -15) == Z_OK) {
            const qsizetype total = stride * height;
            qsizetype produced = 0;
            bool failed = false;
            for (std::size_t c = 0; c < compressed.size() && !failed && produced < total; ++c) {
                const std::size_t skip = c == 0 ? 2 : 0;
                stream.next_in = const_cast<uchar *>(compressed[c].data + skip);
                stream.avail_in = uInt(compressed[c].length - skip);
                while (produced < total) {
                    // In slices, so that the other thread can start on the first rows.
                    const qsizetype slice = std::min<qsizetype>(total - produced, stride * 16);
                    stream.next_out = rows.get() + produced;
                    stream.avail_out = uInt(slice);
                    const int status = inflate(&stream, Z_NO_FLUSH);
                    const qsizetype made = slice - qsizetype(stream.avail_out);
                    produced += made;
                    inflated = produced / stride;
                    inflated.notify_one();
                    if (status == Z_STREAM_END) {
                        failed = produced < total;
                        break;
                    }
                    if (status == Z_BUF_ERROR && stream.avail_in == 0)
                        break; // the next chunk goes on
                    if (status != Z_OK) {
                        failed = true;
                        break;
                    }
                    if (stream.avail_in == 0 && made < slice)
                        break;
                }
            }
            inflateEnd(&stream);
            complete = produced == total;
        }
    }
    if (!complete) {
        inflated = kFailed;
        inflated.notify_one();
    }
    if (filtering.joinable())
        filtering.join();
    else if (complete)
        undoFilters();
    if (filling.joinable())
        filling.join();
    else if (complete)
        fillImage();
    if (!complete || unfiltered != height)
        return std::nullopt;
    return image;
}

} // namespace tomekeeper
