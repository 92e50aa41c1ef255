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

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real small PNG whose header (with a matching checksum) claims the given size.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png = TestImages::encoded(TestImages::halves({4, 4}), "PNG");
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A real small JPEG whose frame header claims the given size.
QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray jpeg = TestImages::encoded(TestImages::halves({16, 16}), "JPEG");
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    qToBigEndian(height, jpeg.data() + frame + 5);
    qToBigEndian(width, jpeg.data() + frame + 7);
    return jpeg;
}

QByteArray jpegCutBeforePicture()
{
    const QByteArray jpeg = TestImages::encoded(TestImages::halves({60, 40}), "JPEG");
    return jpeg.left(jpeg.indexOf(QByteArray("\xff\xda", 2)));
}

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
        QCOMPARE(PhotoDecoder::decodeDataInBackground(bytes).result().size(), expected);
    }

    void refusesWhatIsNoUsablePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray png = TestImages::encoded(TestImages::halves({60, 40}), "PNG");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("title,author\nDune,Frank Herbert\n");
        QTest::newRow("png cut in half") << png.left(png.size() / 2);
        QTest::newRow("png cut inside its header") << png.left(20);
        QTest::newRow("jpeg cut before its picture data") << jpegCutBeforePicture();
        // Headers claiming billions of pixels are refused before anything is allocated.
        QTest::newRow("png claiming 100000 x 100000") << pngClaiming(100000, 100000);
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
        const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
        // 1000 x 600 at four bytes a pixel is more than a megabyte; half of each side fits.
        QImageReader::setAllocationLimit(1);
        const QImage image = PhotoDecoder::decodeData(bytes);
        QCOMPARE(image.size(), expected);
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
        if (name.startsWith(QLatin1String("folder"))) {
            QVERIFY(QDir(folder.path()).mkdir(name));
        } else if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(PhotoDecoder::decodeFile(path).size(), expected);
        QCOMPARE(PhotoDecoder::decodeFileInBackground(path).result().size(), expected);
    }
};

QTEST_GUILESS_MAIN(TestPhotoDecoder)
#include "tst_photodecoder.moc"
