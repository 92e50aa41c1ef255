#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/recognition/textrecognitionservice.h"
#include "support/syntheticshelf.h"
#include "support/testimages.h"

#include <QtTest>

using namespace tomekeeper;
using namespace Qt::StringLiterals;

// How many titles on drawn 12-megapixel shelf photos come back as blocks with the real engine. The floors
// sit a little under what the shelves gave when they were set, so a change that loses titles shows here.
class TestShelfRecognition : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void titlesFound_data();
    void titlesFound();
    void texturePhotoEndsWhenStopped_data();
    void texturePhotoEndsWhenStopped();
};

void TestShelfRecognition::initTestCase()
{
    if (!TesseractTextRecognizer::languageDataFolder())
        QSKIP("The English language data for text recognition is not installed.");
}

// A photo of texture the engine would read for many seconds (a minute under the sanitizers) ends at its
// deadline, or soon after it is cancelled. The engine's binarising and finding of lines cannot be
// interrupted, hence the margin; how soon it ends is a figure of the recognition bench.
void TestShelfRecognition::texturePhotoEndsWhenStopped_data()
{
    QTest::addColumn<int>("limit");       // milliseconds
    QTest::addColumn<int>("cancelAfter"); // milliseconds; none when negative
    QTest::newRow("out of time") << 1000 << -1;
    QTest::newRow("cancelled") << 600'000 << 1000;
}

void TestShelfRecognition::texturePhotoEndsWhenStopped()
{
    QFETCH(int, limit);
    QFETCH(int, cancelAfter);
    constexpr qint64 margin = 20'000;
    const auto recognizer = std::make_shared<TesseractTextRecognizer>();
    recognizer->warmUp().waitForFinished();
    const auto stop = std::make_shared<TextRecognizer::Stop>(QDeadlineTimer(limit));
    QElapsedTimer clock;
    clock.start();
    auto reading = TextRecognitionService::recognizeBlocksInBackground(TestImages::stripesAndNoise(QSize(1024, 1024)),
                                                                       recognizer, stop);
    qint64 due = limit;
    if (cancelAfter >= 0) {
        QTest::qWait(cancelAfter);
        QVERIFY(!reading.isFinished());
        due = clock.elapsed();
        stop->cancel();
    }
    reading.waitForFinished();
    const qint64 late = clock.elapsed() - due;
    qInfo("ended %lld ms after it was due", qlonglong(late));
    QVERIFY2(late < margin, qPrintable(QString::number(late)));
}

void TestShelfRecognition::titlesFound_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("shelves");
    QTest::addColumn<SyntheticShelf::Layout>("layout");
    QTest::addColumn<int>("floor"); // titles that must be found

    // Found when the floors were set: 19 of 19, 35 of 36, 25 of 26, 20 of 20.
    QTest::newRow("one shelf") << 1u << 1 << SyntheticShelf::Layout::Packed << 18;
    QTest::newRow("two shelves") << 101u << 2 << SyntheticShelf::Layout::Packed << 33;
    QTest::newRow("spines apart on a pale wall") << 201u << 2 << SyntheticShelf::Layout::ApartOnLightWall << 23;
    // Leaning neighbours on a packed shelf: their titles must not run together into one block.
    QTest::newRow("twenty packed spines") << 301u << 1 << SyntheticShelf::Layout::SpinesOnly << 20;
}

void TestShelfRecognition::titlesFound()
{
    QFETCH(quint32, seed);
    QFETCH(int, shelves);
    QFETCH(SyntheticShelf::Layout, layout);
    QFETCH(int, floor);

    const SyntheticShelf shelf = SyntheticShelf::drawn(QSize(4000, 3000), seed, shelves, layout);
    QStringList texts;
    for (const auto &block :
         TextRecognitionService::recognizeBlocksAcrossOrientations(shelf.image(), TesseractTextRecognizer()))
        texts.append(block.lines.join(u' '));
    const QStringList found = shelf.titlesFoundIn(texts);
    qInfo("%lld of %lld titles found", qlonglong(found.size()), qlonglong(shelf.titles().size()));
    QStringList missing;
    for (const QString &title : shelf.titles()) {
        if (!found.contains(title))
            missing.append(title);
    }
    QVERIFY2(found.size() >= floor,
             qPrintable(u"missing: "_s + missing.join(u", "_s) + u"; read: "_s + texts.join(u" | "_s)));
}

QTEST_MAIN(TestShelfRecognition)
#include "tst_shelfrecognition.moc"
