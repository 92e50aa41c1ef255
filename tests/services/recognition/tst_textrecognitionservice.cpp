/*
 * Checks how recognised text becomes blocks of title lines, first with hand-made fragments, then
 * through a fake recognizer, and last with the real engine on a drawn page. The table-driven cases
 * feed fragments to blocksFromPasses, one list per orientation in the order up, right, down, left,
 * and compare the lines that come out. The fake recognizer's cases cover what lies around those
 * rules: a failed pass, an empty image, the background thread and stopping early. Boxes are in
 * fractions of the page with y growing upwards, so a larger y is higher up and is read earlier.
 */
#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/recognition/textrecognitionservice.h"
#include "support/faketextrecognizer.h"

#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QtTest>

using namespace tomekeeper;
using namespace Qt::StringLiterals;

using Orientation = TextRecognizer::Orientation;
using Blocks = QList<QStringList>;

namespace {

// Each call makes a new id, so two fragments with the same text and box still carry different ids.
RecognizedFragment fragment(const QString &text, const QRectF &box)
{
    return {QUuid::createUuid(), text, box};
}

// Pairs texts and boxes by index. The loop runs over the texts, so there must be a box for each of
// them; surplus boxes would go unused.
std::vector<RecognizedFragment> fragments(const QStringList &texts, const QList<QRectF> &boxes)
{
    std::vector<RecognizedFragment> result;
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.push_back(fragment(texts[i], boxes[i]));
    return result;
}

// Reduces blocks to their lines, so that a comparison ignores whatever else a block carries, and a
// failure prints plain text.
Blocks linesOf(const std::vector<TextRecognitionService::ScannedBlock> &blocks)
{
    Blocks result;
    for (const auto &block : blocks)
        result.append(block.lines);
    return result;
}

// Puts the list in the first of the four orientation slots and leaves the others empty, so the
// result depends on this pass alone.
Blocks blocksOfOnePass(std::vector<RecognizedFragment> pass)
{
    return linesOf(TextRecognitionService::blocksFromPasses({std::move(pass), {}, {}, {}}));
}

// One line of a title somewhere on the page; the filter and de-duplication cases do not depend on where.
QRectF somewhere(int row)
{
    // Row 0 has its lower edge at 0.9 and row 2 at 0.7. Even neighbouring rows leave a gap of
    // 0.07, more than 1.3 times the height of 0.03 (0.039), so such lines do not join into one
    // block.
    return QRectF(0.1, 0.9 - 0.1 * row, 0.3, 0.03);
}

} // namespace

// A function ending in _data fills the table for the test of the same name, which then runs once
// per row.
class TestTextRecognitionService : public QObject {
    Q_OBJECT

private slots:
    void init();

    void filter_data();
    void filter();
    void readingOrder_data();
    void readingOrder();
    void grouping_data();
    void grouping();
    void earlierReadingWins_data();
    void earlierReadingWins();
    void failedPassLogsOneLineAndKeepsTheOthers();
    void imageWithoutPixelsGivesNothing();
    void fragmentsComeBackInReadingOrder();
    void backgroundReadingReachesTheMainThread();
    void stoppedReadingKeepsWhatWasRead_data();
    void stoppedReadingKeepsWhatWasRead();

    void readsDrawnTitles();
};

// Runs before each test and each table row. Qt forgets the pattern when a test function ends, so
// setting it once for the whole class would not do.
void TestTextRecognitionService::init()
{
    // Only the lines a test expects may be written.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
}

// Covers which lines survive on their own. A null string marks a dropped line, which is not the
// same as an empty one: filter() tests with isNull().
void TestTextRecognitionService::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line"); // null: dropped

    QTest::newRow("a title") << u"Moby Dick"_s << u"Moby Dick"_s;
    QTest::newRow("trimmed of spaces and newlines") << u"  Moby Dick\n"_s << u"Moby Dick"_s;
    QTest::newRow("filler word") << u"The"_s << QString();
    QTest::newRow("filler word in capitals") << u"THE"_s << QString();
    QTest::newRow("filler word with spaces around") << u"  books \n"_s << QString();
    // The whole line is compared with the filler words, not each word in it, so two filler words
    // in a row are kept.
    QTest::newRow("filler words together are no filler word") << u"and the"_s << u"and the"_s;
    QTest::newRow("full stop makes it differ") << u"Vol."_s << u"Vol."_s;
    QTest::newRow("publisher") << u"Press"_s << QString();
    QTest::newRow("two characters") << u"ab"_s << QString();
    QTest::newRow("three characters") << u"abc"_s << u"abc"_s;
    QTest::newRow("a year has no letter") << u"1984"_s << QString();
    QTest::newRow("digits in other scripts") << u"\u0661\u0669\u0668\u0664"_s << QString();
    QTest::newRow("punctuation only") << u"!?!"_s << QString();
    QTest::newRow("letters and digits") << u"R2D2"_s << u"R2D2"_s;
    // Length is counted in characters as a reader sees them. This text has five code units but
    // three characters and passes; the next has four code units but two characters and is dropped,
    // which a count of code units would let through.
    QTest::newRow("three graphemes of five code units") << u"e\u0301te\u0301"_s << u"e\u0301te\u0301"_s;
    QTest::newRow("two graphemes of four code units") << u"e\u0301e\u0301"_s << QString();
    QTest::newRow("non-Latin letters") << u"\u6C34\u6EF8\u4F1D"_s << u"\u6C34\u6EF8\u4F1D"_s;
    // Each of these letters takes a surrogate pair. A check that looked at single code units would
    // see no letter here and drop the line.
    QTest::newRow("letters outside the basic plane")
        << u"\U0001D400\U0001D401\U0001D402"_s << u"\U0001D400\U0001D401\U0001D402"_s;
    // Digits carrying a mark count as letters for the letter rule, so only the number rule decides.
    QTest::newRow("four marked digits pass as a year")
        << u"1\u03049\u03048\u03044\u0304"_s << u"1\u03049\u03048\u03044\u0304"_s;
    // Three characters are long enough, as "abc" shows, so it is the number rule that drops this
    // one.
    QTest::newRow("three marked digits do not") << u"1\u03049\u03048\u0304"_s << QString();
    QTest::newRow("only spaces") << u" \t\n "_s << QString();
}

void TestTextRecognitionService::filter()
{
    QFETCH(QString, text);
    QFETCH(QString, line);
    // A kept line is expected as one block holding one line, a dropped one as no block at all
    // rather than an empty block.
    const Blocks expected = line.isNull() ? Blocks() : Blocks{{line}};
    QCOMPARE(blocksOfOnePass({fragment(text, somewhere(0))}), expected);
}

// The order column lists, for each place in the sorted result, the index the box had in the input.
void TestTextRecognitionService::readingOrder_data()
{
    QTest::addColumn<QList<QRectF>>("boxes");
    QTest::addColumn<QList<int>>("order");

    // Boxes are given by their centres' height; all 0.02 high and 0.1 wide.
    auto at = [](double midX, double midY) { return QRectF(midX - 0.05, midY - 0.01, 0.1, 0.02); };
    QTest::newRow("centres 0.015 apart are one row, left first")
        << QList<QRectF>{at(0.6, 0.50), at(0.2, 0.515)} << QList<int>{1, 0};
    // The second box is centred at 0.53, above 0.50, so it comes first although it lies further
    // right. At a distance of 0.015, as in the row above, the left one would win.
    QTest::newRow("centres 0.03 apart are two rows, higher first")
        << QList<QRectF>{at(0.2, 0.50), at(0.6, 0.53)} << QList<int>{1, 0};
    QTest::newRow("already in order") << QList<QRectF>{at(0.2, 0.9), at(0.6, 0.9), at(0.2, 0.5)} << QList<int>{0, 1, 2};
    // Guards against an unstable sort, which could shuffle boxes that compare as equal.
    QTest::newRow("same place keeps the delivered order")
        << QList<QRectF>{at(0.3, 0.5), at(0.3, 0.5), at(0.3, 0.5)} << QList<int>{0, 1, 2};
    QTest::newRow("rows from the bottom up")
        << QList<QRectF>{at(0.5, 0.1), at(0.5, 0.4), at(0.5, 0.7)} << QList<int>{2, 1, 0};
    // The upper row holds boxes 2 and 3 at 0.8 and 0.79, the lower one boxes 0 and 1 at 0.2 and
    // 0.21. Within each, the box at x 0.2 goes first, giving 3, 2, 1, 0.
    QTest::newRow("two rows of two") << QList<QRectF>{at(0.7, 0.2), at(0.2, 0.21), at(0.7, 0.8), at(0.2, 0.79)}
                                     << QList<int>{3, 2, 1, 0};
}

void TestTextRecognitionService::readingOrder()
{
    QFETCH(QList<QRectF>, boxes);
    QFETCH(QList<int>, order);
    std::vector<RecognizedFragment> list;
    // The index serves as text, so fragments at the same place can still be told apart when they
    // are looked up after sorting.
    for (qsizetype i = 0; i < boxes.size(); ++i)
        list.push_back(fragment(QString::number(i), boxes[i]));
    // Sorting happens in place, so the input order has to be copied first.
    const std::vector<RecognizedFragment> original = list;
    TextRecognitionService::sortIntoReadingOrder(list);
    QList<int> actual;
    for (const RecognizedFragment &f : list)
        actual.append(int(std::find(original.begin(), original.end(), f) - original.begin()));
    QCOMPARE(actual, order);
}

void TestTextRecognitionService::grouping_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<QRectF>>("boxes"); // x, y (bottom), width, height, in reading order
    QTest::addColumn<Blocks>("blocks");

    QTest::newRow("gap within 1.3 heights joins")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.50, 0.3, 0.05}, {0.2, 0.42, 0.3, 0.06}}
        << Blocks{{u"Alpha"_s, u"Beta"_s}};
    // The gap is 0.50 - 0.42 = 0.08, over the limit for either height: 1.3 x 0.05 = 0.065 and 1.3
    // x 0.06 = 0.078.
    QTest::newRow("gap beyond 1.3 heights separates")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.50, 0.3, 0.05}, {0.2, 0.36, 0.3, 0.06}}
        << Blocks{{u"Alpha"_s}, {u"Beta"_s}};
    QTest::newRow("overlapping rows join")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.50, 0.3, 0.05}, {0.2, 0.48, 0.3, 0.05}}
        << Blocks{{u"Alpha"_s, u"Beta"_s}};
    // The first box ends at x 0.375, exactly where the second begins. These numbers are exact in
    // binary, so rounding cannot create an overlap. The gap of 0.01 would allow joining, so the x
    // rule alone decides.
    QTest::newRow("touching at one x only separates")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.125, 0.50, 0.25, 0.05}, {0.375, 0.44, 0.25, 0.05}}
        << Blocks{{u"Alpha"_s}, {u"Beta"_s}};
    QTest::newRow("side by side on one row separates")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.50, 0.2, 0.05}, {0.5, 0.50, 0.2, 0.05}}
        << Blocks{{u"Alpha"_s}, {u"Beta"_s}};
    // With the real height of 0.005 the limit would be 0.0065 and the lines would part. Counted as
    // 0.01 high, the limit is 0.013: a gap of 0.012 joins here, and 0.014 separates in the next
    // row.
    QTest::newRow("thin boxes use 0.01: gap 0.012 joins")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.500, 0.3, 0.005}, {0.1, 0.483, 0.3, 0.005}}
        << Blocks{{u"Alpha"_s, u"Beta"_s}};
    QTest::newRow("thin boxes use 0.01: gap 0.014 separates")
        << QStringList{u"Alpha"_s, u"Beta"_s} << QList<QRectF>{{0.1, 0.500, 0.3, 0.005}, {0.1, 0.481, 0.3, 0.005}}
        << Blocks{{u"Alpha"_s}, {u"Beta"_s}};
    // Gamma lies 0.07 below Alpha, beyond the limit of 0.065, but only 0.01 below Beta. Measuring
    // from the first line of the block would cut it off.
    QTest::newRow("compared with the line just before")
        << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}
        << QList<QRectF>{{0.1, 0.80, 0.3, 0.05}, {0.1, 0.74, 0.3, 0.05}, {0.1, 0.68, 0.3, 0.05}}
        << Blocks{{u"Alpha"_s, u"Beta"_s, u"Gamma"_s}};
    // Filtering has to come before grouping. The dropped word sits far down at 0.10, and comparing
    // Gamma with it instead of Alpha would start a new block.
    QTest::newRow("a dropped line does not break a block")
        << QStringList{u"Alpha"_s, u"of"_s, u"Gamma"_s}
        << QList<QRectF>{{0.1, 0.80, 0.3, 0.05}, {0.1, 0.10, 0.3, 0.05}, {0.1, 0.74, 0.3, 0.05}}
        << Blocks{{u"Alpha"_s, u"Gamma"_s}};
    // Gamma is close enough below Beta but shares no width with it: x 0.6 to 0.9 against 0.1 to
    // 0.4. Delta is then measured against Gamma and joins the new block.
    QTest::newRow("a new block starts where a line does not fit")
        << QStringList{u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}
        << QList<QRectF>{{0.1, 0.80, 0.3, 0.05}, {0.1, 0.74, 0.3, 0.05}, {0.6, 0.68, 0.3, 0.05}, {0.6, 0.62, 0.3, 0.05}}
        << Blocks{{u"Alpha"_s, u"Beta"_s}, {u"Gamma"_s, u"Delta"_s}};
}

void TestTextRecognitionService::grouping()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<QRectF>, boxes);
    QFETCH(Blocks, blocks);
    QCOMPARE(blocksOfOnePass(fragments(texts, boxes)), blocks);
}

// Two readings are the same title when they match without regard to case, punctuation and spaces.
// The first one met stays, in its own spelling.
void TestTextRecognitionService::earlierReadingWins_data()
{
    QTest::addColumn<QList<QStringList>>("passes"); // each pass's lines, one block per line
    QTest::addColumn<Blocks>("blocks");

    QTest::newRow("same key in a later orientation")
        << QList<QStringList>{{u"Moby-Dick"_s}, {}, {}, {u"MOBY DICK"_s}} << Blocks{{u"Moby-Dick"_s}};
    QTest::newRow("same key later in one orientation")
        << QList<QStringList>{{u"Emma"_s, u"E.M.M.A."_s}, {}, {}, {}} << Blocks{{u"Emma"_s}};
    QTest::newRow("accents make another key")
        << QList<QStringList>{{u"Emile"_s}, {u"\u00C9mile"_s}, {}, {}} << Blocks{{u"Emile"_s}, {u"\u00C9mile"_s}};
    QTest::newRow("passes in order, each in its own order")
        << QList<QStringList>{{u"Up one"_s, u"Up two"_s}, {u"Right"_s}, {u"Down"_s}, {u"Left"_s}}
        << Blocks{{u"Up one"_s}, {u"Up two"_s}, {u"Right"_s}, {u"Down"_s}, {u"Left"_s}};
}

// Each table row must give a list for all four passes, since the loop indexes 0 to 3 without
// looking at the length.
void TestTextRecognitionService::earlierReadingWins()
{
    QFETCH(QList<QStringList>, passes);
    QFETCH(Blocks, blocks);
    std::array<std::vector<RecognizedFragment>, 4> lists;
    for (std::size_t pass = 0; pass < 4; ++pass) {
        // Doubling the row leaves 0.17 between neighbours, so each text forms a block of its own
        // and de-duplication is all that shapes the result.
        for (qsizetype row = 0; row < passes[qsizetype(pass)].size(); ++row)
            lists[pass].push_back(fragment(passes[qsizetype(pass)][row], somewhere(int(row) * 2)));
    }
    QCOMPARE(linesOf(TextRecognitionService::blocksFromPasses(lists)), blocks);
}

void TestTextRecognitionService::failedPassLogsOneLineAndKeepsTheOthers()
{
    FakeTextRecognizer recognizer;
    recognizer.setObservations(Orientation::Up, {{u"Walden"_s, 0.9, somewhere(0)}});
    recognizer.setError(Orientation::Right, TextRecognizer::Error::RecognitionFailed);
    recognizer.setObservations(Orientation::Down, {{u"Ivanhoe"_s, 0.9, somewhere(0)}});
    recognizer.setObservations(Orientation::Left, {{u"Dracula"_s, 0.9, somewhere(0)}});

    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // This covers a single message. If the warning is missing the test fails, and a second one
    // would meet the pattern set in init().
    QTest::ignoreMessage(QtWarningMsg,
                         "Text recognition failed: The text recognition engine could not read the image.");
    const auto blocks = TextRecognitionService::recognizeBlocksAcrossOrientations(photo, recognizer);
    QCOMPARE(linesOf(blocks), (Blocks{{u"Walden"_s}, {u"Ivanhoe"_s}, {u"Dracula"_s}}));
    // The failed pass is neither tried again nor allowed to end the run: one call per orientation.
    QCOMPARE(recognizer.recognizeCount(), 4);
}

// The fake has a title ready, so an empty result together with a count of zero shows that the
// engine was not asked at all.
void TestTextRecognitionService::imageWithoutPixelsGivesNothing()
{
    FakeTextRecognizer recognizer;
    recognizer.setObservations(Orientation::Up, {{u"Walden"_s, 0.9, somewhere(0)}});
    QVERIFY(TextRecognitionService::recognizeBlocksAcrossOrientations(QImage(), recognizer).empty());
    QCOMPARE(recognizer.recognizeCount(), 0);
}

// The lower line is delivered first and with the higher number, 0.9 against 0.8, yet must come
// second: position decides the order.
void TestTextRecognitionService::fragmentsComeBackInReadingOrder()
{
    FakeTextRecognizer recognizer;
    recognizer.setObservations(Orientation::Left, {{u" lower "_s, 0.9, QRectF(0.1, 0.2, 0.2, 0.05)},
                                                   {u"upper"_s, 0.8, QRectF(0.1, 0.6, 0.2, 0.05)}});
    QImage bitmap(10, 10, QImage::Format_Grayscale8);
    const auto list =
        TextRecognitionService::recognizeText(bitmap, Orientation::Left, recognizer, TextRecognizer::Stop());
    QCOMPARE(list.size(), std::size_t(2));
    QCOMPARE(list[0].text, u"upper"_s);
    QCOMPARE(list[1].text, u" lower "_s); // as delivered, trimmed only for filtering
    QCOMPARE(list[1].boundingBox, QRectF(0.1, 0.2, 0.2, 0.05));
    QVERIFY(list[0].id != list[1].id);
}

void TestTextRecognitionService::backgroundReadingReachesTheMainThread()
{
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    recognizer->setObservations(Orientation::Down, {{u"Kidnapped"_s, 0.9, somewhere(0)}});
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::white);

    QFutureWatcher<std::vector<TextRecognitionService::ScannedBlock>> watcher;
    QThread *deliveredOn = nullptr;
    // Connected before setFuture, as a future that finished early could otherwise report its end
    // before anyone listens.
    connect(&watcher, &QFutureWatcherBase::finished, this, [&] { deliveredOn = QThread::currentThread(); });
    watcher.setFuture(TextRecognitionService::recognizeBlocksInBackground(photo, recognizer,
                                                                          std::make_shared<TextRecognizer::Stop>()));
    recognizer.reset(); // the reading keeps its own reference
    // Keeps the event loop turning while it waits; the watcher's signal arrives as an event, so a
    // blocking wait would not see it.
    QTRY_VERIFY(deliveredOn);
    QCOMPARE(deliveredOn, QThread::currentThread());
    QCOMPARE(linesOf(watcher.result()), Blocks{{u"Kidnapped"_s}});
}

void TestTextRecognitionService::stoppedReadingKeepsWhatWasRead_data()
{
    QTest::addColumn<bool>("cancelled"); // else out of time
    QTest::newRow("cancelled") << true;
    QTest::newRow("out of time") << false;
}

// Stops a reading in both possible ways and expects the text delivered up to then, not an empty or
// missing result.
void TestTextRecognitionService::stoppedReadingKeepsWhatWasRead()
{
    QFETCH(bool, cancelled);
    auto recognizer = std::make_shared<FakeTextRecognizer>();
    recognizer->setObservations(Orientation::Right, {{u"Kidnapped"_s, 0.9, somewhere(0)}});
    recognizer->setReadsUntilStopped(true);
    QImage photo(40, 30, QImage::Format_RGB32);
    photo.fill(Qt::white);
    // When cancelling, the deadline is a minute away so that it cannot be what ends the reading;
    // otherwise 100 ms run out without any call to cancel().
    auto stop = std::make_shared<TextRecognizer::Stop>(QDeadlineTimer(cancelled ? 60'000 : 100));

    QElapsedTimer clock;
    clock.start();
    auto reading = TextRecognitionService::recognizeBlocksInBackground(photo, recognizer, stop);
    if (cancelled) {
        QTest::qWait(50);
        // Proves the reading was still going, so that its end can be put down to the cancel that
        // follows.
        QVERIFY(!reading.isFinished());
        stop->cancel();
    }
    reading.waitForFinished();
    // Five seconds leave room for a slow machine but stay far below the deadline of a minute, so
    // an ignored cancel fails here.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(linesOf(reading.result()), Blocks{{u"Kidnapped"_s}});
}

void TestTextRecognitionService::readsDrawnTitles()
{
    if (!TesseractTextRecognizer::languageDataFolder())
        QSKIP("The English language data for text recognition is not installed.");

    // Dark on light across the top, a light-on-dark spine reading top to bottom, and one reading bottom to top.
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(QColor(0xf4, 0xf1, 0xe8));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(u"DejaVu Serif"_s);
    // A size in pixels keeps the letters equally large whatever resolution the screen reports.
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(340, 110), u"Middlemarch"_s);

    painter.fillRect(QRectF(120, 180, 110, 680), QColor(0x1f, 0x2a, 0x44));
    painter.setPen(Qt::white);
    painter.save();
    // After the turn by 90 degrees text runs down from y 260 and its letters stand to the right of
    // the baseline at x 155, inside the strip from 120 to 230. The saved state is restored
    // afterwards so that the next spine starts from page coordinates.
    painter.translate(155, 260);
    painter.rotate(90);
    painter.drawText(QPointF(0, 0), u"Treasure Island"_s);
    painter.restore();

    painter.fillRect(QRectF(800, 180, 110, 680), QColor(0xe8, 0xe2, 0xd0));
    painter.setPen(QColor(0x5a, 0x1e, 0x1e));
    // Turned the other way, text runs up from y 780 with its letters to the left of x 875, inside
    // the strip from 800 to 910.
    painter.translate(875, 780);
    painter.rotate(-90);
    painter.drawText(QPointF(0, 0), u"Frankenstein"_s);
    painter.end();

    const auto blocks = TextRecognitionService::recognizeBlocksAcrossOrientations(photo, TesseractTextRecognizer());
    // Lines are joined by spaces, so a title split over two lines of one block still counts, but a
    // block with extra text does not match.
    QStringList titles;
    for (const auto &block : blocks)
        titles.append(block.lines.join(u' '));
    for (const QString &title : {u"Middlemarch"_s, u"Treasure Island"_s, u"Frankenstein"_s})
        QVERIFY2(titles.contains(title), qPrintable(u"read: "_s + titles.join(u" | "_s)));
}

// Sets up the application object that drawing text and delivering events rely on. The moc file is
// included below because the class is declared in this source file.
QTEST_MAIN(TestTextRecognitionService)
#include "tst_textrecognitionservice.moc"
