/*
 * Paints one row into an image and counts the pixels that have the expected fill of the genre
 * capsule. The delegate gets its book from a callback, so the model only has to supply an index. A
 * row with a genre must show a filled area, and a row without one must show no such pixel.
 */
#include "models/book.h"
#include "views/allbooks/bookrowdelegate.h"
#include "views/common/coverimagecache.h"
#include "views/common/genretag.h"
#include "views/common/theme.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>

using namespace tomekeeper;

// How an All Books row draws its genre.
class TestBookRowDelegate : public QObject {
    Q_OBJECT

private slots:
    void genreIsACapsuleInItsColour_data()
    {
        QTest::addColumn<QString>("genre");
        QTest::addColumn<bool>("capsule");
        QTest::newRow("fiction") << QStringLiteral("Fiction") << true;
        QTest::newRow("theology") << QStringLiteral("Theology") << true;
        // An empty string here means that the book's genre is never set.
        QTest::newRow("empty genre") << QString() << false;
    }

    void genreIsACapsuleInItsColour()
    {
        QFETCH(QString, genre);
        QFETCH(bool, capsule);
        Book book(QStringLiteral("Dune"));
        if (!genre.isEmpty())
            book.setGenre(genre);
        CoverImageCache covers;
        BookRowDelegate delegate(covers, [&book](const QModelIndex &) { return &book; });
        QStandardItemModel model(1, 1);
        QStyleOptionViewItem option;
        // Fixed colours keep the result independent of the platform's palette, and the white base
        // matches the background that the expected fill is mixed with.
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Text, Qt::black);
        // The height comes from the delegate's own size hint, so the row is painted at the size it
        // asks for.
        option.rect = QRect(0, 0, 600, delegate.sizeHint(option, model.index(0, 0)).height());
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The block ends the painter before the image's pixels are read.
            QPainter painter(&image);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        // The capsule's fill: the genre's colour at 16 % over the row.
        const QColor fill = Theme::composite(
            Theme::withOpacity(GenreTag::colour(genre.isEmpty() ? QStringLiteral("x") : genre), 0.16), Qt::white);
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Two steps of tolerance in each channel absorb rounding when the translucent
                // colour is blended.
                if (std::abs(pixel.red() - fill.red()) <= 2 && std::abs(pixel.green() - fill.green()) <= 2 &&
                    std::abs(pixel.blue() - fill.blue()) <= 2)
                    ++matching;
            }
        }
        // More than 50 matching pixels means a filled shape rather than a few blended edge pixels.
        // For the empty genre the colour of "x" is searched for, and a single match fails the row.
        if (capsule)
            QVERIFY2(matching > 50, qPrintable(QString::number(matching)));
        else
            QCOMPARE(matching, 0);
    }
};

QTEST_MAIN(TestBookRowDelegate)
#include "tst_bookrowdelegate.moc"
