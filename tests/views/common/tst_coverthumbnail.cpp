/*
 * Checks how stored cover bytes become small pictures on screen. Decoding scales an image down to
 * at most 320 on its longer side and turns it upright; the cache keeps the results by content, up
 * to a fixed number, and keeps nothing for bytes it cannot read. Callers may wait for a decode
 * with thumbnail(), or ask cachedThumbnail() and hear later through a signal. The widget draws the
 * picture cropped to its frame, or a placeholder of the same size when there is none.
 */
#include "support/testimages.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Makes a one-colour PNG whose bytes differ from seed to seed. The multiplier is odd and the
// product wraps at 32 bits, so different small seeds keep different low 24 bits, which are the
// colour. Without that, two seeds could share a cache entry and upset the counts below.
QByteArray cover(int seed, QSize size = QSize(12, 18))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(QRgb(0xff000000u | quint32(seed * 2654435761u))));
    return TestImages::encoded(image, "PNG");
}
} // namespace

// Thumbnails of stored covers: decoded once, small, upright, never from bytes that are no image.
class TestCoverThumbnail : public QObject {
    Q_OBJECT

private slots:
    // The shorter side is rounded down: 1200 x 320 / 1800 = 213.3 gives 213, and 300 x 320 / 900 =
    // 106.7 gives 106. The strip would come to 2 x 320 / 4000 = 0.16 and is raised to 1, since an
    // image without height is no image. Smaller covers are not enlarged.
    void decodesToAtMost320OnTheLongerSide_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("portrait jpeg") << TestImages::encoded(TestImages::halves({1200, 1800}), "JPEG")
                                       << QSize(213, 320);
        QTest::newRow("landscape png") << TestImages::encoded(TestImages::halves({900, 300}), "PNG") << QSize(320, 106);
        QTest::newRow("small stays small")
            << TestImages::encoded(TestImages::halves({100, 148}), "PNG") << QSize(100, 148);
        QTest::newRow("one long strip") << TestImages::encoded(TestImages::halves({4000, 2}), "PNG") << QSize(320, 1);
    }
    void decodesToAtMost320OnTheLongerSide()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const std::optional<QImage> thumbnail = CoverImageCache::decode(bytes);
        QVERIFY(thumbnail);
        QCOMPARE(thumbnail->size(), expected);
    }

    void rotatedPhotosStandUpright()
    {
        // Stored sideways with the instruction to turn it a quarter clockwise.
        const QByteArray bytes =
            TestImages::encoded(TestImages::halves({600, 400}), "JPEG", QImageIOHandler::TransformationRotate90);
        const std::optional<QImage> thumbnail = CoverImageCache::decode(bytes);
        QVERIFY(thumbnail);
        // Turned, 600 x 400 becomes 400 x 600, and then 213 x 320. A limit applied with the sides
        // mixed up would give a landscape size here.
        QCOMPARE(thumbnail->size(), QSize(213, 320));
        // The left half (red) ends up on top.
        QVERIFY(thumbnail->pixelColor(106, 20).red() > 200);
        QVERIFY(thumbnail->pixelColor(106, 300).blue() > 200);
    }

    void badBytesGivePlaceholderAndAreNotKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("Dune, by Frank Herbert");
        // Forty bytes keep the PNG signature and the size header but no complete image data, so
        // the size can be read and the decode still has to fail.
        QTest::newRow("truncated png") << cover(1).left(40);
        // A header that claims a hundred million pixels is refused before anything is allocated.
        QTest::newRow("huge claimed size") << QByteArray("P5\n10000 10000\n255\n") + QByteArray(64, '\0');
    }
    void badBytesGivePlaceholderAndAreNotKept()
    {
        QFETCH(QByteArray, bytes);
        CoverImageCache cache;
        QVERIFY(!cache.thumbnail(bytes));
        QCOMPARE(cache.count(), 0);
        QVERIFY(!cache.cachedThumbnail(bytes));
        // The failed lookup above may have started a decode in the background. Waiting for it
        // makes the second count meaningful, because a late result could otherwise add an entry
        // after the check.
        cache.waitForPendingDecodes();
        QCOMPARE(cache.count(), 0);

        CoverThumbnail view(cache, bytes, 100, 148);
        QVERIFY(!view.showsCover());
        QCOMPARE(view.size(), QSize(100, 148));
    }

    void sameBytesShareOneEntryAtEverySize()
    {
        CoverImageCache cache;
        const QByteArray bytes = TestImages::encoded(TestImages::halves({1200, 1800}), "JPEG");
        CoverThumbnail small(cache, bytes, 38, 56);
        // This makes a real copy of the bytes at another address, so a shared entry proves that
        // the key comes from the content and not from the buffer.
        CoverThumbnail large(cache, QByteArray(bytes.constData(), bytes.size()), 100, 148);
        // Grabbing paints the widget, so both sizes have asked for their picture before the
        // entries are counted.
        small.grab();
        large.grab();
        QCOMPARE(cache.count(), 1);
        QVERIFY(cache.contains(bytes));
        QCOMPARE(CoverImageCache::keyOf(bytes), CoverImageCache::keyOf(QByteArray(bytes.constData(), bytes.size())));
        QVERIFY(!(CoverImageCache::keyOf(bytes) == CoverImageCache::keyOf(cover(2))));

        // A new cover is a new entry; the old one stays.
        large.setData(cover(3));
        large.grab();
        QCOMPARE(cache.count(), 2);
        QVERIFY(cache.contains(bytes));
    }

    void holdsAtMost800()
    {
        CoverImageCache cache;
        const QByteArray first = cover(0);
        QVERIFY(cache.thumbnail(first));
        // Together with the first cover this offers six more than the limit, so the cache has to
        // drop entries on the way.
        for (int seed = 1; seed <= CoverImageCache::countLimit + 5; ++seed)
            QVERIFY(cache.thumbnail(cover(seed)));
        QCOMPARE(cache.count(), qsizetype(CoverImageCache::countLimit));
        // The oldest went first; asked again it decodes again, the same as before.
        QVERIFY(!cache.contains(first));
        QCOMPARE(cache.thumbnail(first)->size(), QSize(12, 18));
    }

    void delegatesNeverWaitForADecode()
    {
        CoverImageCache cache;
        QSignalSpy ready(&cache, &CoverImageCache::thumbnailReady);
        const QByteArray bytes = TestImages::encoded(TestImages::halves({1200, 1800}), "JPEG");
        QVERIFY(!cache.cachedThumbnail(bytes));
        // The first miss returns nothing at once and starts a decode. Asking again while that
        // runs, as a delegate does on a repaint, must not start another, so a single signal is
        // expected.
        QVERIFY(!cache.cachedThumbnail(bytes));
        QVERIFY(ready.wait(5000));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(cache.cachedThumbnail(bytes)->size(), QSize(213, 320));
    }

    void placeholderSymbolIsFourTenthsOfTheShorterSide_data()
    {
        QTest::addColumn<QSizeF>("frame");
        QTest::addColumn<qreal>("side");
        QTest::newRow("grid cell") << QSizeF(100, 148) << 40.0;
        // 0.4 of the shorter side: 38 gives 15.2 here, and in the wide frame the height of 50
        // decides and gives 20.
        QTest::newRow("list row") << QSizeF(38, 56) << 15.2;
        QTest::newRow("wide") << QSizeF(200, 50) << 20.0;
    }
    void placeholderSymbolIsFourTenthsOfTheShorterSide()
    {
        QFETCH(QSizeF, frame);
        QFETCH(qreal, side);
        QCOMPARE(CoverThumbnail::placeholderSymbolSize(frame), side);
    }

    void coverFillsTheFrameCroppedEqually()
    {
        // Landscape in a portrait frame: full height, cut equally at left and right.
        const QRectF source = CoverThumbnail::fillSourceRect(QSizeF(320, 213), QSizeF(100, 148));
        QCOMPARE(source.height(), 213.0);
        QVERIFY(qAbs(source.width() - 213 * 100.0 / 148) < 0.01);
        QVERIFY(qAbs(source.left() - (320 - source.right())) < 0.01);
        // Portrait in a portrait frame of the same shape: all of it.
        QCOMPARE(CoverThumbnail::fillSourceRect(QSizeF(200, 296), QSizeF(100, 148)), QRectF(0, 0, 200, 296));
    }

    void drawsCoverOrPlaceholder()
    {
        CoverImageCache cache;
        CoverThumbnail view(cache, std::nullopt, 100, 148);
        const QImage placeholder = view.grab().toImage();
        view.setData(TestImages::encoded(TestImages::halves({1200, 1800}), "JPEG"));
        QVERIFY(view.showsCover());
        const QImage drawn = view.grab().toImage();
        QVERIFY(drawn != placeholder);
        // One point in each half, well away from the middle, where scaling and JPEG blur the edge
        // between red and blue.
        QVERIFY(drawn.pixelColor(20, 74).red() > 200);
        QVERIFY(drawn.pixelColor(80, 74).blue() > 200);
        CoverThumbnail none(cache, std::nullopt, 100, 148);
        // A widget without a cover adds no entry, so the count stays at the one cover drawn above,
        // and its placeholder matches the first one pixel for pixel.
        QCOMPARE(cache.count(), 1);
        QCOMPARE(none.grab().toImage(), placeholder);
    }
};

QTEST_MAIN(TestCoverThumbnail)
#include "tst_coverthumbnail.moc"
