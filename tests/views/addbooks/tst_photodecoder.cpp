/*
 * Checks PhotoDecoder with pictures built in memory: sound ones, damaged ones, rotated ones and
 * ones whose headers claim far too much. The helpers write or patch PNG and JPEG bytes by hand, so
 * that a test gets exactly the filter, checksum or chunk it needs. These bytes become rows in the
 * _data functions, and QtTest runs the matching test once per row. QImageReader is the yardstick
 * for sound PNGs, and a null image is the expected answer to unusable input. Its allocation limit
 * is shared by the whole process, so the test that lowers it has to put it back.
 */
#include "support/testimages.h"
#include "views/addbooks/photodecoder.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The CRC-32 that PNG chunks carry, worked out bit by bit without a table. It starts from all ones
// and is inverted at the end, as PNG requires; leaving out either step makes a reader reject the
// chunk.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // The subtraction gives a mask of all ones when the lowest bit is set and zero otherwise,
        // so the polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real small PNG whose header (with a matching checksum) claims the given size.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = TestImages::encoded(TestImages::halves({4, 4}), "PNG");
    // A PNG starts with 8 signature bytes, then the IHDR length (8 to 11) and type (12 to 15),
    // which puts the width at 16 and the height at 20, both big-endian.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the type and the 13 header bytes, 17 in all from offset 12, and sits
    // right behind them at 29. It must be computed after both sizes are patched, or the file would
    // be refused for its checksum and not for its size.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A real small JPEG whose frame header claims the given size.
QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray jpeg = TestImages::encoded(TestImages::halves({16, 16}), "JPEG");
    // FF C0 opens a baseline frame header. Two length bytes and one precision byte follow, so the
    // height is at offset 5 and the width at 7, height first. The patching relies on the encoder
    // writing a baseline frame, since the search result is used unchecked.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

// Keeps everything ahead of the start-of-scan marker FF DA, so the size can still be read from the
// frame header but no compressed picture data follows.
QByteArray jpegCutBeforePicture()
{
    const QByteArray jpeg = TestImages::encoded(TestImages::halves({60, 40}), "JPEG");
    return jpeg.left(jpeg.indexOf(QByteArray("\xff\xda", 2)));
}

// Builds one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data together. An empty chunk such as IEND is therefore 12 bytes long
// with a length of 0. The type must have at least four characters, because four are read.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(data.size()), bytes.data());
    bytes += body;
    bytes.resize(bytes.size() + 4);
    qToBigEndian(crc32(body), bytes.data() + bytes.size() - 4);
    return bytes;
}

// Colours that change from pixel to pixel in every channel, so that each filter has work to do.
QImage speckled(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // A fixed seed and wrapping unsigned arithmetic give the same pixels on each run, so a
            // failure can be repeated.
            state = state * 1103515245u + 12345u;
            // qRgba keeps the low eight bits of each value, so x * 7 may run past 255 and wraps.
            // Alpha stays between 128 and 255, so no pixel is fully transparent and its colour
            // still counts.
            image.setPixel(x, y, qRgba(x * 7 + (state >> 28), y * 5, int(state >> 24), 128 + int((state >> 8) & 127)));
        }
    }
    return image.convertToFormat(format);
}

// A PNG of 8-bit grey (1), RGB (3) or RGB with alpha (4) whose rows use the given filter types in turn,
// written here so that every filter is certain to appear.
QByteArray pngFiltered(const QImage &image, int channels, const QList<int> &filters)
{
    const int width = image.width();
    const qsizetype length = qsizetype(width) * channels;
    QByteArray raw;
    // The row above the first one counts as zeros, as PNG filtering demands.
    QByteArray previous(length, '\0');
    for (int y = 0; y < image.height(); ++y) {
        QByteArray row(length, '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int values[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
            for (int c = 0; c < channels; ++c)
                row[x * channels + c] = char(channels == 1 ? qGray(pixel) : values[c]);
        }
        // The filter list is repeated down the picture: with {0, 1, 5}, rows 2, 5, 8 and so on get
        // type 5.
        const int filter = filters[y % filters.size()];
        raw += char(filter);
        for (qsizetype i = 0; i < length; ++i) {
            // The neighbours are the unfiltered bytes to the left (a), above (b) and above left
            // (c). Left means one whole pixel back, hence the step of channels, and neighbours
            // outside the picture count as 0.
            const int a = i >= channels ? quint8(row[i - channels]) : 0;
            const int b = quint8(previous[i]);
            const int c = i >= channels ? quint8(previous[i - channels]) : 0;
            const int p = a + b - c;
            // Paeth picks the neighbour closest to a + b - c, with ties going to a, then b. With a
            // = 10, b = 20 and c = 15, p is 15 and c is chosen. The order of the comparisons
            // matters, because a decoder breaks ties the same way.
            const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                              : std::abs(p - b) <= std::abs(p - c)                                     ? b
                                                                                                       : c;
            const int predictors[5] = {0, a, b, (a + b) / 2, paeth};
            // The difference wraps to one byte, which the decoder undoes by adding modulo 256. A
            // type of 5 or more has no predictor: its bytes go in unchanged behind a type byte
            // that PNG does not define.
            raw += char(quint8(row[i]) - (filter < 5 ? predictors[filter] : 0));
        }
        previous = row;
    }
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(image.height()), header.data() + 4);
    // Bit depth 8, then colour type 0 for grey, 2 for RGB or 6 for RGB with alpha. The last three
    // header bytes stay 0: deflate, the standard filter set, no interlacing.
    header[8] = 8;
    header[9] = char(channels == 1 ? 0 : channels == 3 ? 2 : 6);
    const QByteArray compressed = qCompress(raw).mid(4); // without Qt's length prefix: a zlib stream
    // Split over several IDAT chunks, as large files are.
    QByteArray idat;
    // The zlib stream is cut without regard to rows, so a decoder has to join the pieces before
    // inflating. A stream of 250 bytes becomes chunks of 100, 100 and 50.
    for (qsizetype at = 0; at < compressed.size(); at += 100)
        idat += chunk("IDAT", compressed.mid(at, 100));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + idat + chunk("IEND", {});
}

QImage readByTheReader(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// Thresholds instead of exact values, because JPEG compression and scaling shift the colours a
// little.
bool isRed(const QColor &colour)
{
    return colour.red() > 200 && colour.blue() < 80;
}

} // namespace

class TestPhotoDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodesPhotos_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("png") << TestImages::encoded(TestImages::halves({60, 40}), "PNG") << QSize(60, 40);
        QTest::newRow("jpeg") << TestImages::encoded(TestImages::halves({60, 40}), "JPEG") << QSize(60, 40);
        QTest::newRow("bmp") << TestImages::encoded(TestImages::halves({60, 40}), "BMP") << QSize(60, 40);
    }
    void decodesPhotos()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        QCOMPARE(PhotoDecoder::decodeData(bytes).size(), expected);
        // result() blocks until the background decoding is done, so no event loop is needed here.
        QCOMPARE(PhotoDecoder::decodeDataInBackground(bytes).result().size(), expected);
    }

    // PNG photos are decoded by the program's own path where they are plain, and by the image reader
    // otherwise; either way the picture is the reader's, pixel for pixel and in its format.
    void pngsDecodeAsTheImageReaderDecodesThem_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The list makes filters follow one another in both rising and falling order, and the 23
        // rows of the small pictures run through it more than twice.
        const QList<int> everyFilter{0, 1, 2, 3, 4, 4, 3, 2, 1};
        for (const int channels : {1, 3, 4}) {
            const QImage image = speckled({37, 23}, QImage::Format_ARGB32);
            const QByteArray name = QByteArray::number(channels) + " channels, ";
            QTest::newRow(name + "every filter") << pngFiltered(image, channels, everyFilter);
            // With a single pixel per row there is no left neighbour at all, so a and c are 0
            // throughout and just the row above can help.
            QTest::newRow(name + "one pixel wide") << pngFiltered(image.copy(0, 0, 1, 23), channels, everyFilter);
            // With a single row b and c are 0, so Paeth falls back to the left neighbour.
            QTest::newRow(name + "one row") << pngFiltered(image.copy(0, 0, 37, 1), channels, {4});
        }
        QTest::newRow("grey, as written here")
            << TestImages::encoded(speckled({61, 40}, QImage::Format_Grayscale8), "PNG");
        QTest::newRow("rgb, as written here") << TestImages::encoded(speckled({61, 40}, QImage::Format_RGB32), "PNG");
        QTest::newRow("rgba, as written here") << TestImages::encoded(speckled({61, 40}, QImage::Format_ARGB32), "PNG");
        // Large enough to be decoded on several threads at once.
        QTest::newRow("rgb, large") << pngFiltered(speckled({640, 560}, QImage::Format_ARGB32), 3, everyFilter);
        QTest::newRow("palette") << TestImages::encoded(speckled({61, 40}, QImage::Format_Indexed8), "PNG");
        QTest::newRow("16 bits") << TestImages::encoded(speckled({61, 40}, QImage::Format_RGBA64), "PNG");
    }
    void pngsDecodeAsTheImageReaderDecodesThem()
    {
        QFETCH(QByteArray, bytes);
        const QImage expected = readByTheReader(bytes);
        // Two null images would compare equal, so the reference has to be a real picture first.
        QVERIFY(!expected.isNull());
        const QImage image = PhotoDecoder::decodeData(bytes);
        QCOMPARE(image.format(), expected.format());
        QCOMPARE(image, expected);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("shelf.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes to disk before decodeFile opens the file by name.
        file.close();
        QCOMPARE(PhotoDecoder::decodeFile(file.fileName()), expected);
    }

    void damagedPngsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QImage image = speckled({37, 23}, QImage::Format_ARGB32);
        const QByteArray png = pngFiltered(image, 3, {0, 1, 2, 3, 4});
        QByteArray wrongChecksum = png;
        // Offset 10 from the type is the seventh data byte of the first IDAT chunk. The XOR is
        // sure to change it, while the stored checksum stays as it was.
        wrongChecksum[png.indexOf("IDAT") + 10] = char(wrongChecksum[png.indexOf("IDAT") + 10] ^ 0x5a);
        QTest::newRow("a checksum that does not match") << wrongChecksum;
        QTest::newRow("an unknown filter") << pngFiltered(image, 3, {0, 1, 5});
        // The first 33 bytes are the signature (8) and the whole IHDR chunk (25), so what is left
        // is a valid header with nothing to show.
        QTest::newRow("no IDAT") << png.left(33) + chunk("IEND", {});
        // Takes out just the closing IEND chunk; the IDAT chunks stay complete. The search works
        // because an empty IEND chunk has the same 12 bytes each time.
        QTest::newRow("rows missing") << pngFiltered(image, 3, {1}).replace(chunk("IEND", {}), QByteArray());
        // The header asks for 23 rows of 1 + 37 * 3 = 112 bytes, 2576 in all. The 300 zeros fill
        // two rows and part of a third, in a stream that is itself intact.
        QByteArray shortData =
            png.left(33) + chunk("IDAT", qCompress(QByteArray(300, '\0')).mid(4)) + chunk("IEND", {});
        QTest::newRow("too few rows") << shortData;
        const QImage large = speckled({640, 560}, QImage::Format_ARGB32);
        // Row 500, counted from 0, gets the unknown type 7, and the rows after it start the list
        // again. The fault thus lies far down, with good rows on both sides.
        QList<int> failingLate(500, 4);
        failingLate.append(7);
        QTest::newRow("large, an unknown filter far down") << pngFiltered(large, 4, failingLate);
        // Rows that are all there but the last three, each unfiltered.
        const QByteArray rowsShort = qCompress(QByteArray((640 * 4 + 1) * 557, '\0')).mid(4);
        QTest::newRow("large, its last rows missing")
            << pngFiltered(large, 4, {0}).left(33) + chunk("IDAT", rowsShort) + chunk("IEND", {});
    }
    void damagedPngsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(PhotoDecoder::decodeData(bytes).isNull());
    }

    void refusesWhatIsNoUsablePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = TestImages::encoded(TestImages::halves({60, 40}), "PNG");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("title,author\nDune,Frank Herbert\n");
        QTest::newRow("png cut in half") << png.left(png.size() / 2);
        // Twenty bytes end right behind the width, before the height.
        QTest::newRow("png cut inside its header") << png.left(20);
        QTest::newRow("jpeg cut before its picture data") << jpegCutBeforePicture();
        // Headers claiming billions of pixels are refused before anything is allocated.
        QTest::newRow("png claiming 100000 x 100000") << pngClaiming(100000, 100000);
        // 60000 still fits the 16-bit size fields of a JPEG frame, whose largest value is 65535.
        QTest::newRow("jpeg claiming 60000 x 60000") << jpegClaiming(60000, 60000);
    }
    void refusesWhatIsNoUsablePicture()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(PhotoDecoder::decodeData(bytes).isNull());
        QVERIFY(PhotoDecoder::decodeDataInBackground(bytes).result().isNull());
    }

    void turnsCameraPhotosUpright_data()
    {
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QPoint>("red");
        QTest::addColumn<QPoint>("blue");
        // The columns red and blue name points expected in the left and right half of the picture
        // as taken. Turned a quarter clockwise, the point (10, 20) of a 60 x 40 picture lands at
        // (40 - 20, 10) = (20, 10), and the sides swap to 40 x 60.
        QTest::newRow("as taken") << int(QImageIOHandler::TransformationNone) << QSize(60, 40) << QPoint(10, 20)
                                  << QPoint(50, 20);
        QTest::newRow("quarter clockwise")
            << int(QImageIOHandler::TransformationRotate90) << QSize(40, 60) << QPoint(20, 10) << QPoint(20, 50);
        QTest::newRow("half turn") << int(QImageIOHandler::TransformationRotate180) << QSize(60, 40) << QPoint(50, 20)
                                   << QPoint(10, 20);
        QTest::newRow("quarter anticlockwise")
            << int(QImageIOHandler::TransformationRotate270) << QSize(40, 60) << QPoint(20, 50) << QPoint(20, 10);
    }
    void turnsCameraPhotosUpright()
    {
        QFETCH(int, transformation);
        QFETCH(QSize, expected);
        QFETCH(QPoint, red);
        QFETCH(QPoint, blue);
        const QImage image = PhotoDecoder::decodeData(TestImages::encoded(
            TestImages::halves({60, 40}), "JPEG", QImageIOHandler::Transformations(transformation)));
        QCOMPARE(image.size(), expected);
        QVERIFY(isRed(image.pixelColor(red)));
        QVERIFY(image.pixelColor(blue).blue() > 200);
    }

    void photosOverTheMemoryLimitArriveSmaller_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");
        const QImage photo = TestImages::halves({1000, 600});
        QTest::newRow("png") << TestImages::encoded(photo, "PNG") << QSize(500, 300);
        QTest::newRow("jpeg") << TestImages::encoded(photo, "JPEG") << QSize(500, 300);
        // A format that can only be read whole stays refused.
        QTest::newRow("bmp") << TestImages::encoded(photo, "BMP") << QSize(0, 0);
    }
    void photosOverTheMemoryLimitArriveSmaller()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const int limit = QImageReader::allocationLimit();
        // A failing QCOMPARE returns from the function at once, so the guard is what restores the
        // limit for later tests on that path as well.
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        // 1000 x 600 at four bytes a pixel is more than a megabyte; half of each side fits.
        QImageReader::setAllocationLimit(1);
        const QImage image = PhotoDecoder::decodeData(bytes);
        QCOMPARE(image.size(), expected);
        // The BMP row expects a null image, which has size 0 x 0 and no pixels to look at.
        if (!image.isNull())
            QVERIFY(isRed(image.pixelColor(100, 150)));
    }

    void filesAreJudgedByContentAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("expected");
        const QByteArray png = TestImages::encoded(TestImages::halves({60, 40}), "PNG");
        QTest::newRow("png") << "shelf.png" << png << QSize(60, 40);
        QTest::newRow("png named .dat") << "shelf.dat" << png << QSize(60, 40);
        QTest::newRow("jpeg named .PNG") << "shelf.PNG" << TestImages::encoded(TestImages::halves({60, 40}), "JPEG")
                                         << QSize(60, 40);
        QTest::newRow("text named .png") << "list.png" << QByteArray("Dune\nEmma\n") << QSize(0, 0);
        QTest::newRow("missing file") << "missing.png" << QByteArray() << QSize(0, 0);
        QTest::newRow("a folder") << "folder.png" << QByteArray() << QSize(0, 0);
    }
    void filesAreJudgedByContentAlone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QSize, expected);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        // The folder row makes a directory in place of a file. Empty content creates nothing,
        // which is how the missing file stays missing.
        if (name.startsWith(QLatin1String("folder"))) {
            QVERIFY(QDir(folder.path()).mkdir(name));
        } else if (!content.isEmpty()) {
            // The file object ends with this block, which closes and flushes it before the path is
            // decoded below.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(PhotoDecoder::decodeFile(path).size(), expected);
        QCOMPARE(PhotoDecoder::decodeFileInBackground(path).result().size(), expected);
    }
};

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestPhotoDecoder)
#include "tst_photodecoder.moc"
