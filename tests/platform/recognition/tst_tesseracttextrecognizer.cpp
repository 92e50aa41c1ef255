#include "platform/recognition/tesseracttextrecognizer.h"

#include <QFile>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;
using namespace Qt::StringLiterals;

using Orientation = TextRecognizer::Orientation;

namespace {

constexpr QSize kPageSize(1000, 600);
// Where the two words are drawn, in pixels from the top left of the page.
constexpr QRect kAcross(80, 60, 520, 70);
constexpr QRect kDown(820, 140, 80, 420);

// A white page and a painter to write on it in black.
struct Page {
    QImage image{kPageSize, QImage::Format_RGB32};
    QPainter painter;

    explicit Page(int pixelSize)
    {
        image.fill(Qt::white);
        painter.begin(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
    }
    QImage written()
    {
        painter.end();
        return image;
    }
};

// A page with one word across it and one running top to bottom, as on a spine.
QImage page()
{
    Page page(60);
    page.painter.drawText(kAcross, Qt::AlignCenter, u"Lighthouse"_s);
    page.painter.translate(kDown.center());
    page.painter.rotate(90);
    page.painter.drawText(QRect(-kDown.height() / 2, -kDown.width() / 2, kDown.height(), kDown.width()),
                          Qt::AlignCenter, u"Mariner"_s);
    return page.written();
}

// A page with one line of text across it, turned by `angle` degrees about its middle.
QImage pageWith(const QString &text, double angle = 0)
{
    Page page(40);
    page.painter.translate(kPageSize.width() / 2.0, kPageSize.height() / 2.0);
    page.painter.rotate(angle);
    page.painter.drawText(QRect(-kPageSize.width() / 2, -40, kPageSize.width(), 80), Qt::AlignCenter, text);
    return page.written();
}

QStringList textsOf(const TextRecognizer::Result &result)
{
    QStringList texts;
    for (const auto &observation : result.observations)
        texts.append(observation.text);
    return texts;
}

std::optional<QRectF> boxOf(const TextRecognizer::Result &result, const QString &text)
{
    for (const auto &observation : result.observations) {
        if (observation.text == text)
            return observation.boundingBox;
    }
    return std::nullopt;
}

// A drawn word's box holds the ink only, so it lies inside the drawing rectangle, near its middle.
bool roughlyWithin(const QRectF &box, const QRectF &expected)
{
    const double slack = 0.03;
    return box.left() > expected.left() - slack && box.right() < expected.right() + slack &&
           box.top() > expected.top() - slack && box.bottom() < expected.bottom() + slack &&
           std::abs(box.center().x() - expected.center().x()) < slack &&
           std::abs(box.center().y() - expected.center().y()) < slack;
}

} // namespace

class TestTesseractTextRecognizer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void passReadsUprightTextOnly();
    void boxesAreNormalisedToTheTurnedImage_data();
    void boxesAreNormalisedToTheTurnedImage();
    void readsLightTextOnADarkBandAlone();
    void blankPageReadsNothing();
    void eachBitmapIsReadAfresh();
    void leaningLineKeepsItsLetterHeight_data();
    void leaningLineKeepsItsLetterHeight();
    void oddShapesDoNotFail_data();
    void oddShapesDoNotFail();
    void failures_data();
    void failures();
    void preparedBitmap_data();
    void preparedBitmap();
    void languageDataFolderFollowsTessdataPrefix();
};

void TestTesseractTextRecognizer::initTestCase()
{
    if (!TesseractTextRecognizer::languageDataFolder())
        QSKIP("The English language data for text recognition is not installed.");
}

void TestTesseractTextRecognizer::passReadsUprightTextOnly()
{
    const TesseractTextRecognizer recognizer;
    const QImage bitmap = recognizer.preparedBitmap(page());

    const auto up = recognizer.recognize(bitmap, Orientation::Up);
    QCOMPARE(up.error, TextRecognizer::Error::None);
    QCOMPARE(textsOf(up), QStringList{u"Lighthouse"_s});
    for (const auto &observation : up.observations)
        QVERIFY2(observation.confidence >= 0.7 && observation.confidence <= 1, qPrintable(observation.text));

    // A quarter turn anticlockwise stands the spine's text upright and lays the other word on its side.
    QCOMPARE(textsOf(recognizer.recognize(bitmap, Orientation::Left)), QStringList{u"Mariner"_s});
    // Upside down or on its side, neither is upright.
    QCOMPARE(textsOf(recognizer.recognize(bitmap, Orientation::Right)), QStringList());
}

void TestTesseractTextRecognizer::boxesAreNormalisedToTheTurnedImage_data()
{
    QTest::addColumn<Orientation>("orientation");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("expected");

    const double width = kPageSize.width();
    const double height = kPageSize.height();
    // Up: x as drawn, y counted from the bottom.
    QTest::newRow("up") << Orientation::Up << u"Lighthouse"_s
                        << QRectF(kAcross.left() / width, (height - kAcross.bottom() - 1) / height,
                                  kAcross.width() / width, kAcross.height() / height);
    // Left: the page's left edge becomes the bottom and its top edge the left; the turned page is
    // `height` wide and `width` high.
    QTest::newRow("left") << Orientation::Left << u"Mariner"_s
                          << QRectF(kDown.top() / height, kDown.left() / width, kDown.height() / height,
                                    kDown.width() / width);
}

void TestTesseractTextRecognizer::boxesAreNormalisedToTheTurnedImage()
{
    QFETCH(Orientation, orientation);
    QFETCH(QString, text);
    QFETCH(QRectF, expected);
    const TesseractTextRecognizer recognizer;
    const auto result = recognizer.recognize(recognizer.preparedBitmap(page()), orientation);
    const std::optional<QRectF> box = boxOf(result, text);
    QVERIFY2(box, qPrintable(u"read: "_s + textsOf(result).join(u" | "_s)));
    QVERIFY2(roughlyWithin(*box, expected),
             qPrintable(QDebug::toString(*box) + u" not near "_s + QDebug::toString(expected)));
}

void TestTesseractTextRecognizer::readsLightTextOnADarkBandAlone()
{
    // A dark spine lying on a pale table: binarised as it is, its letters are holes in one large blot.
    QImage image(900, 400, QImage::Format_RGB32);
    image.fill(QColor(0xec, 0xea, 0xe4));
    QPainter painter(&image);
    painter.fillRect(QRect(60, 140, 780, 120), QColor(0x20, 0x45, 0x2f));
    QFont font(u"DejaVu Serif"_s);
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(QColor(0xf0, 0xea, 0xd8));
    painter.drawText(QRect(60, 140, 780, 120), Qt::AlignCenter, u"Persuasion"_s);
    painter.end();

    const TesseractTextRecognizer recognizer;
    QCOMPARE(textsOf(recognizer.recognize(recognizer.preparedBitmap(image), Orientation::Up)),
             QStringList{u"Persuasion"_s});
}

void TestTesseractTextRecognizer::blankPageReadsNothing()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    const TesseractTextRecognizer recognizer;
    const auto result = recognizer.recognize(recognizer.preparedBitmap(image), Orientation::Down);
    QCOMPARE(result.error, TextRecognizer::Error::None);
    QVERIFY(result.observations.empty());
}

void TestTesseractTextRecognizer::eachBitmapIsReadAfresh()
{
    // One recognizer keeps its engines from bitmap to bitmap; what it read before must not show through.
    const TesseractTextRecognizer recognizer;
    const QImage first = recognizer.preparedBitmap(pageWith(u"Lighthouse"_s));
    const QImage second = recognizer.preparedBitmap(pageWith(u"Harbour"_s));
    const auto firstRead = recognizer.recognize(first, Orientation::Up);
    QCOMPARE(textsOf(firstRead), QStringList{u"Lighthouse"_s});
    QCOMPARE(textsOf(recognizer.recognize(second, Orientation::Up)), QStringList{u"Harbour"_s});
    QCOMPARE(textsOf(recognizer.recognize(second, Orientation::Down)), QStringList());
    const auto again = recognizer.recognize(first, Orientation::Up);
    QCOMPARE(textsOf(again), textsOf(firstRead));
    QCOMPARE(again.observations.front().boundingBox, firstRead.observations.front().boundingBox);
}

void TestTesseractTextRecognizer::leaningLineKeepsItsLetterHeight_data()
{
    QTest::addColumn<double>("angle");
    QTest::newRow("rising") << -2.5;
    QTest::newRow("falling") << 2.5;
    QTest::newRow("falling further") << 4.0;
}

void TestTesseractTextRecognizer::leaningLineKeepsItsLetterHeight()
{
    // A long line at a slant spans far more rows than its letters are high; its box is as high as the
    // letters, about its middle, so that it does not reach into the line beside it, and no less.
    QFETCH(double, angle);
    const QString text = u"Twenty Thousand Leagues Under"_s;
    const TesseractTextRecognizer recognizer;
    const auto level = recognizer.recognize(recognizer.preparedBitmap(pageWith(text)), Orientation::Up);
    const auto leaning = recognizer.recognize(recognizer.preparedBitmap(pageWith(text, angle)), Orientation::Up);
    const std::optional<QRectF> levelBox = boxOf(level, text);
    const std::optional<QRectF> leaningBox = boxOf(leaning, text);
    QVERIFY2(levelBox && leaningBox,
             qPrintable(textsOf(level).join(u" | "_s) + u" / "_s + textsOf(leaning).join(u" | "_s)));
    // The slant alone adds some 0.06 of the page's height over the line's length.
    QVERIFY2(leaningBox->height() < levelBox->height() * 1.3,
             qPrintable(QDebug::toString(*leaningBox) + u" against "_s + QDebug::toString(*levelBox)));
    // From the top of the T to the foot of the g: the letters' own height, measured across the line.
    QVERIFY2(leaningBox->height() > levelBox->height() * 0.95,
             qPrintable(QDebug::toString(*leaningBox) + u" against "_s + QDebug::toString(*levelBox)));
    QVERIFY(std::abs(leaningBox->center().y() - 0.5) < 0.02);
}

void TestTesseractTextRecognizer::oddShapesDoNotFail_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("one pixel") << QSize(1, 1);
    QTest::newRow("one pixel wide") << QSize(1, 5000);
    QTest::newRow("one pixel high") << QSize(5000, 1);
    QTest::newRow("a sliver") << QSize(3, 40);
}

void TestTesseractTextRecognizer::oddShapesDoNotFail()
{
    QFETCH(QSize, size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    const TesseractTextRecognizer recognizer;
    const QImage bitmap = recognizer.preparedBitmap(image);
    if (bitmap.isNull())
        return; // nothing to read is an answer too
    for (const Orientation orientation : {Orientation::Up, Orientation::Right})
        QVERIFY(recognizer.recognize(bitmap, orientation).observations.empty());
}

void TestTesseractTextRecognizer::failures_data()
{
    QTest::addColumn<QByteArray>("modelBytes"); // null: no model file at all
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<TextRecognizer::Error>("error");
    QTest::addColumn<QString>("message");

    QTest::newRow("no language data") << QByteArray() << true << TextRecognizer::Error::LanguageDataMissing
                                      << u"The English language data for text recognition was not found."_s;
    QTest::newRow("damaged language data") << QByteArray("not a model") << true << TextRecognizer::Error::EngineFailed
                                           << u"The text recognition engine could not be started."_s;
    QTest::newRow("no image") << QByteArray() << false << TextRecognizer::Error::NoImage
                              << u"The image has no pixels."_s;
}

void TestTesseractTextRecognizer::failures()
{
    QFETCH(QByteArray, modelBytes);
    QFETCH(bool, withImage);
    QFETCH(TextRecognizer::Error, error);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!modelBytes.isNull()) {
        QFile model(folder.filePath(u"eng.traineddata"_s));
        QVERIFY(model.open(QIODevice::WriteOnly));
        model.write(modelBytes);
    }
    TesseractTextRecognizer::Options options;
    options.languageDataFolder = folder.path();
    const TesseractTextRecognizer recognizer(options);
    QImage image(200, 100, QImage::Format_Grayscale8);
    image.fill(255);
    const auto result = recognizer.recognize(withImage ? image : QImage(), Orientation::Up);
    QCOMPARE(result.error, error);
    QVERIFY(result.observations.empty());
    QCOMPARE(TextRecognizer::message(result.error), message);
}

void TestTesseractTextRecognizer::preparedBitmap_data()
{
    QTest::addColumn<QImage>("photo");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("cornerGrey"); // the top-left pixel once prepared

    QImage large(4800, 3000, QImage::Format_RGB32);
    large.fill(Qt::white);
    QImage small(300, 200, QImage::Format_RGB888);
    small.fill(Qt::black);
    QImage transparent(100, 50, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QImage tall(1000, 6000, QImage::Format_Indexed8);
    tall.setColorTable({qRgb(128, 128, 128)});
    tall.fill(0);

    QTest::newRow("large: longer side to the maximum") << large << QSize(1200, 750) << 255;
    QTest::newRow("small: as it is") << small << QSize(300, 200) << 0;
    QTest::newRow("transparent reads as paper") << transparent << QSize(100, 50) << 255;
    QTest::newRow("tall, indexed") << tall << QSize(200, 1200) << 128;
    QTest::newRow("no pixels") << QImage() << QSize() << -1;
}

void TestTesseractTextRecognizer::preparedBitmap()
{
    QFETCH(QImage, photo);
    QFETCH(QSize, size);
    QFETCH(int, cornerGrey);
    TesseractTextRecognizer::Options options;
    options.maximumSide = 1200;
    const QImage bitmap = TesseractTextRecognizer(options).preparedBitmap(photo);
    if (cornerGrey < 0) {
        QVERIFY(bitmap.isNull());
        return;
    }
    QCOMPARE(bitmap.size(), size);
    QCOMPARE(bitmap.format(), QImage::Format_Grayscale8);
    QCOMPARE(qGray(bitmap.pixel(0, 0)), cornerGrey);
}

void TestTesseractTextRecognizer::languageDataFolderFollowsTessdataPrefix()
{
    const QByteArray saved = qgetenv("TESSDATA_PREFIX");
    const bool wasSet = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("TESSDATA_PREFIX", saved);
        else
            qunsetenv("TESSDATA_PREFIX");
    });

    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath(u"tessdata"_s));
    const QString inside = prefix.filePath(u"tessdata/eng.traineddata"_s);
    QFile model(inside);
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.close();

    qunsetenv("TESSDATA_PREFIX");
    const std::optional<QString> installed = TesseractTextRecognizer::languageDataFolder();

    qputenv("TESSDATA_PREFIX", QFile::encodeName(prefix.path()));
    QCOMPARE(TesseractTextRecognizer::languageDataFolder().value_or(QString()),
             QDir::cleanPath(prefix.filePath(u"tessdata"_s)));
    qputenv("TESSDATA_PREFIX", QFile::encodeName(prefix.filePath(u"tessdata"_s)));
    QCOMPARE(TesseractTextRecognizer::languageDataFolder().value_or(QString()),
             QDir::cleanPath(prefix.filePath(u"tessdata"_s)));
    // A prefix without the English data falls back to the installed data.
    QTemporaryDir empty;
    qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
    QCOMPARE(TesseractTextRecognizer::languageDataFolder().value_or(QString()), installed.value_or(QString()));
}

QTEST_MAIN(TestTesseractTextRecognizer)
#include "tst_tesseracttextrecognizer.moc"
