/*
 * Draws symbols by name and judges the result by its pixels. inkOf reduces a pixmap to a count of
 * drawn pixels and a verdict on their colour, which the tests compare with the tint or with the
 * palette's text colour. The names come from a fixed list and from the symbol table itself.
 * Further tests cover the bundled drawing files, names the table does not hold, and pixmaps for
 * dense screens.
 */
#include "views/common/symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QtTest>

using namespace tomekeeper;

namespace {
// Pixels drawn, and whether every drawn pixel is in the tint.
struct Ink {
    int drawn = 0;
    // Starts out true, so an empty image counts as being in the tint; a test that needs a mark has
    // to look at drawn as well.
    bool onlyTint = true;
};

Ink inkOf(const QPixmap &pixmap, const QColor &tint)
{
    Ink ink;
    // This format does not premultiply colour by alpha, so a half-transparent edge pixel can be
    // read in its full colour.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++ink.drawn;
            // Colour is judged only where a pixel is nearly solid, as rounding distorts the faint
            // ones, and each channel may be off by 3. With a tint red of 69, a pixel at 72 passes
            // and one at 73 does not. Fainter pixels still count as drawn.
            if (pixel.alpha() > 200 && (qAbs(pixel.red() - tint.red()) > 3 || qAbs(pixel.green() - tint.green()) > 3 ||
                                        qAbs(pixel.blue() - tint.blue()) > 3))
                ink.onlyTint = false;
        }
    }
    return ink;
}
} // namespace

// The table from the screens' symbol names to something drawable.
class TestSymbols : public QObject {
    Q_OBJECT

private slots:
    void everyNameTheScreensUseDraws_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"camera.viewfinder",
                                 "books.vertical",
                                 "books.vertical.fill",
                                 "sparkles",
                                 "tray.full",
                                 "person.crop.circle.badge.clock",
                                 "arrow.uturn.left.circle",
                                 "person.2",
                                 "person.2.fill",
                                 "person.crop.circle",
                                 "internaldrive",
                                 "exclamationmark.circle.fill",
                                 "checkmark.circle.fill",
                                 "list.bullet",
                                 "square.grid.2x2",
                                 "book.closed",
                                 "cloud.fill",
                                 "heart.fill",
                                 "plus",
                                 "trash",
                                 "magnifyingglass",
                                 "calendar",
                                 "folder",
                                 "xmark.circle.fill",
                                 "icloud.slash",
                                 "number.square.fill",
                                 "clock",
                                 "clock.arrow.circlepath"})
            QTest::newRow(name) << QString::fromLatin1(name);
        // Walking the table as well covers names that are added to it later. The prefix tells
        // these rows from the ones above when a name is in both.
        for (const QString &name : Symbols::names())
            QTest::newRow(qPrintable(QStringLiteral("table: ") + name)) << name;
    }
    void everyNameTheScreensUseDraws()
    {
        QFETCH(QString, name);
        QVERIFY(Symbols::isKnown(name));
        // A known name needs at least one source to draw from: an icon of the theme or a drawing
        // of ours.
        QVERIFY(Symbols::themeName(name) || Symbols::drawingPath(name));
        // The three channels lie far apart, so a swapped channel or a plain black symbol falls
        // outside the tolerance.
        const QColor tint = QColor::fromRgbF(0.27f, 0.43f, 0.66f);
        const QPixmap pixmap = Symbols::pixmap(name, 24, tint);
        QCOMPARE(pixmap.size(), QSize(24, 24));
        const Ink ink = inkOf(pixmap, tint);
        // The pixmap has 24 × 24 = 576 pixels, so this asks for a visible mark and not for any
        // particular shape.
        QVERIFY2(ink.drawn > 10, "the symbol draws nothing");
        QVERIFY2(ink.onlyTint, "the symbol is not drawn in its tint alone");
    }

    void ourDrawingsAreBundled()
    {
        for (const QString &name : Symbols::names()) {
            // Names without a drawing of ours are passed over; a failure prints the path that was
            // not found.
            if (const auto path = Symbols::drawingPath(name))
                QVERIFY2(QFile::exists(*path), qPrintable(*path));
        }
    }

    void unknownNamesGiveEmptyIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("made up") << QStringLiteral("unicorn.fill");
        // A name is a key into the table and must not be followed as a file path.
        QTest::newRow("path-like") << QStringLiteral("../../etc/passwd");
    }
    void unknownNamesGiveEmptyIcons()
    {
        QFETCH(QString, name);
        QVERIFY(!Symbols::isKnown(name));
        // Both kinds of icon and the pixmap come back null, so a caller can test for a missing
        // symbol with isNull().
        QVERIFY(Symbols::icon(name).isNull());
        QVERIFY(Symbols::icon(name, Qt::red).isNull());
        QVERIFY(Symbols::pixmap(name, 16, Qt::red).isNull());
    }

    void sharpOnDenseScreens()
    {
        const QPixmap pixmap = Symbols::pixmap(QStringLiteral("book.closed"), 20, Qt::black, 2.0);
        // The size of a pixmap is in device pixels: 20 at a ratio of 2.0 makes 40. The ratio
        // stored with it lets it be laid out at 20 again.
        QCOMPARE(pixmap.size(), QSize(40, 40));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
    }

    void untintedIconsFollowTheTextColour()
    {
        const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
        const QPixmap pixmap = Symbols::icon(QStringLiteral("checkmark.circle")).pixmap(24);
        QVERIFY(inkOf(pixmap, text).onlyTint);
        const QPixmap disabled = Symbols::icon(QStringLiteral("checkmark.circle")).pixmap(24, QIcon::Disabled);
        // The disabled icon only has to differ somewhere from the normal one; its exact colour is
        // left open.
        QVERIFY(pixmap.toImage() != disabled.toImage());
    }
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
