#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/recognition/textrecognitionservice.h"
#include "support/syntheticshelf.h"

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
};

void TestShelfRecognition::initTestCase()
{
    if (!TesseractTextRecognizer::languageDataFolder())
        QSKIP("The English language data for text recognition is not installed.");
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
