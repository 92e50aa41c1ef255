/*
 * Drives the whole scan screen as a user would: a photo goes in, rows appear, fields are typed
 * into and buttons clicked, and the library is checked afterwards. The fixture supplies the
 * library and a text recognizer with prepared answers, which must be set before the photo is.
 * Widgets are found by their object names, so renaming one in the view breaks these tests.
 * Decoding and reading run off the main thread, so results are awaited with the QTRY macros, and
 * the view has to be shown wherever visibility is checked.
 */
#include "models/book.h"
#include "services/imports/libraryshareservice.h"
#include "support/viewfixture.h"
#include "views/addbooks/booklistdropimport.h"
#include "views/addbooks/candidateresolver.h"
#include "views/addbooks/dropimportdestinationsheet.h"
#include "views/addbooks/dropzone.h"
#include "views/addbooks/scanshelfreview.h"
#include "views/addbooks/scanshelfview.h"
#include "views/common/quickaddbookfield.h"
#include "views/common/subtlebutton.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <chrono>

using namespace tomekeeper;

namespace {

// Titles standing apart, one per column, as the upright pass reads them.
std::vector<TextRecognizer::Observation> titlesInColumns(const QStringList &titles)
{
    std::vector<TextRecognizer::Observation> result;
    // Columns start 0.16 apart and are 0.12 wide, which leaves a gap of 0.04 so that neighbours
    // are not taken for one title. Title 2 spans 0.34 to 0.46. Up to six titles stay within 1.0; a
    // seventh would reach beyond it.
    for (qsizetype i = 0; i < titles.size(); ++i)
        result.push_back({titles[i], 0.95, QRectF(0.02 + 0.16 * double(i), 0.5, 0.12, 0.04)});
    return result;
}

// Plain white will do, because the titles come from the recognizer's prepared observations and not
// from the pixels.
QImage shelfPhoto()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Searches the view afresh on each call. Rows go away when books are added, so a list from before
// an add must not be used after it.
QList<QWidget *> rows(const ScanShelfView &view)
{
    return view.findChildren<QWidget *>(QStringLiteral("candidateRow"));
}

} // namespace

class TestScanShelfView : public QObject {
    Q_OBJECT

private slots:
    void readingAReviewingAndAdding();
    void nothingReadShowsNoCandidates();
    void closingWhileReadingIsHarmless();
    void readingEndsAtItsTimeLimit();
    void chooserRoutesByFileType_data();
    void chooserRoutesByFileType();
    void newPhotoEndsTheReading();
    void quickAddLeavesTheReviewAlone();
    void droppedListsReachTheLibrary();
};

void TestScanShelfView::readingAReviewingAndAdding()
{
    ViewFixture fixture;
    auto *ubik = fixture.context().insert(std::make_unique<Book>());
    ubik->setTitle(QStringLiteral("Ubik"));
    fixture.textRecognizer().setObservations(
        TextRecognizer::Orientation::Up,
        titlesInColumns({QStringLiteral("UBIK"), QStringLiteral("Solaris"), QStringLiteral("Dune Messiah")}));
    ScanShelfView view(fixture.environment());
    view.resize(700, 900);
    // A child widget counts as visible only while its window is shown, so the visibility checks
    // below depend on this.
    view.show();
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("noPhotoArea"))->isVisible());

    QStringList statuses;
    // Connected before the photo is set, because the first status already appears inside setImage.
    // Empty and repeated values are skipped, which leaves the order of distinct statuses whatever
    // else makes the signal fire.
    connect(&view.review(), &ScanShelfReview::stateChanged, &view, [&] {
        const QString status = view.review().processingStatus();
        if (!status.isEmpty() && (statuses.isEmpty() || statuses.last() != status))
            statuses << status;
    });
    view.setImage(shelfPhoto());
    // Reading has begun by the time setImage returns, and its results need the event loop, so this
    // state can be checked without a race.
    QVERIFY(view.isProcessing());
    QVERIFY(!view.findChild<QWidget *>(QStringLiteral("noPhotoArea"))->isVisible());
    // Another photo can be chosen while this one is read.
    QVERIFY(view.findChild<SubtleButton *>(QStringLiteral("chooseDifferentPhoto"))->isEnabled());
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("processingStatus"))->text(),
             QStringLiteral("Reading your shelf..."));
    QTRY_VERIFY(!view.isProcessing());
    QCOMPARE(statuses,
             (QStringList{"Reading your shelf...", "Preparing text for review…", "Preparing text for review… (1/3)",
                          "Preparing text for review… (2/3)", "Preparing text for review… (3/3)"}));

    QCOMPARE(rows(view).size(), 3);
    auto *sentence = view.findChild<QLabel *>(QStringLiteral("stateSentence"));
    QVERIFY(sentence->isVisible());
    QCOMPARE(sentence->text(), ScanShelfReview::reviewSentence(3));
    // "UBIK" matches the library's "Ubik" despite its capitals, so one row of the three carries
    // the note.
    QCOMPARE(view.findChildren<QLabel *>(QStringLiteral("alreadyOwnedNote")).size(), 1);
    auto *add = view.findChild<SubtleButton *>(QStringLiteral("addSelected"));
    QCOMPARE(add->text(), QStringLiteral("Add 0 Books to Library"));
    // Nothing is selected on arrival, so there is nothing to add yet.
    QVERIFY(!add->isEnabled());

    // Edit a row, select it alone, add it.
    QWidget *second = rows(view)[1];
    auto *title = second->findChild<QLineEdit *>(QStringLiteral("candidateTitle"));
    // A screen reader tells the rows' fields apart.
    QCOMPARE(title->accessibleName(), QStringLiteral("Book title 2"));
    QCOMPARE(second->findChild<QLineEdit *>(QStringLiteral("candidateAuthor"))->accessibleName(),
             QStringLiteral("Author (optional) 2"));
    // Selecting the text first makes the typing replace the recognized title instead of adding to
    // it.
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Solaris Revisited"));
    QTest::keyClicks(second->findChild<QLineEdit *>(QStringLiteral("candidateAuthor")), QStringLiteral("S. Lem"));
    second->findChild<QCheckBox *>()->click();
    QCOMPARE(add->text(), QStringLiteral("Add 1 Book to Library"));
    QVERIFY(add->isEnabled());
    add->click();
    const auto books = fixture.context().fetch<Book>();
    QCOMPARE(books.size(), size_t(2));
    // The edited title is what gets stored. The new book comes second, behind the "Ubik" inserted
    // at the start.
    QCOMPARE(books[1]->title(), QStringLiteral("Solaris Revisited"));
    QCOMPARE(books[1]->author(), std::optional<QString>(QStringLiteral("S. Lem")));
    QCOMPARE(rows(view).size(), 2);
    auto *confirmation = view.findChild<QWidget *>(QStringLiteral("confirmationLine"));
    QVERIFY(confirmation->isVisible());
    QCOMPARE(confirmation->findChildren<QLabel *>().last()->text(), QStringLiteral("Added 1 book to your library."));

    // Select All reaches the owned row too; adding the rest empties the list.
    view.findChild<SubtleButton *>(QStringLiteral("selectAll"))->click();
    // The rows left are "UBIK" and "Dune Messiah". Adding them gives one more copy of the first
    // and one new book, and the confirmation counts both.
    QCOMPARE(add->text(), QStringLiteral("Add 2 Books to Library"));
    add->click();
    QCOMPARE(ubik->quantity(), 2);
    QVERIFY(!view.findChild<QWidget *>(QStringLiteral("reviewBlock"))->isVisible());
    QCOMPARE(sentence->text(), ScanShelfReview::noCandidatesSentence());
    QCOMPARE(confirmation->findChildren<QLabel *>().last()->text(), QStringLiteral("Added 2 books to your library."));
    QVERIFY(view.findChild<SubtleButton *>(QStringLiteral("chooseDifferentPhoto"))->isEnabled());
}

void TestScanShelfView::nothingReadShowsNoCandidates()
{
    ViewFixture fixture;
    fixture.textRecognizer().setError(TextRecognizer::Orientation::Up, TextRecognizer::Error::LanguageDataMissing);
    ScanShelfView view(fixture.environment());
    view.show();
    QStringList statuses;
    connect(&view.review(), &ScanShelfReview::stateChanged, &view,
            [&] { statuses << view.review().processingStatus(); });
    // Announces the warning beforehand: it does not clutter the log, and the test fails if it
    // never comes. It has to stand before setImage, which starts the reading.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Text recognition failed: ")));
    view.setImage(shelfPhoto());
    QTRY_VERIFY(!view.isProcessing());
    // A failed reading goes straight from reading to the empty result, without passing through the
    // preparing status.
    QVERIFY(!statuses.contains(QStringLiteral("Preparing text for review…")));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("stateSentence"))->text(),
             ScanShelfReview::noCandidatesSentence());
    QVERIFY(!view.findChild<QWidget *>(QStringLiteral("reviewBlock"))->isVisible());
}

// Leaving Add Books closes the screen, which ends its reading at once.
void TestScanShelfView::closingWhileReadingIsHarmless()
{
    ViewFixture fixture;
    fixture.textRecognizer().setObservations(TextRecognizer::Orientation::Up, titlesInColumns({"Ubik", "Emma"}));
    // The recognizer now goes on until it is told to stop, so the reading is sure to be under way
    // when the view is destroyed.
    fixture.textRecognizer().setReadsUntilStopped(true);
    auto view = std::make_unique<ScanShelfView>(fixture.environment());
    // Five minutes is far beyond the ten-second wait below, so if the pool falls idle in time, the
    // closing ended the reading and not the limit.
    view->setReadingTimeLimit(std::chrono::minutes(5));
    view->setImage(shelfPhoto());
    view.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
    // Lets events still queued for the closed view run, so that a late delivery would show itself
    // here.
    QTest::qWait(20);
    QVERIFY(fixture.context().fetch<Book>().empty());
}

// A photo the engine cannot finish in time shows what was read by then.
void TestScanShelfView::readingEndsAtItsTimeLimit()
{
    ViewFixture fixture;
    fixture.textRecognizer().setObservations(TextRecognizer::Orientation::Up, titlesInColumns({"Ubik", "Emma"}));
    fixture.textRecognizer().setReadsUntilStopped(true);
    ScanShelfView view(fixture.environment());
    view.setReadingTimeLimit(std::chrono::milliseconds(300));
    view.setImage(shelfPhoto());
    // A third of the limit has passed, so the reading must still be going on.
    QTest::qWait(100);
    QVERIFY(view.isProcessing());
    QTRY_VERIFY(!view.isProcessing());
    // What was recognized before the stop is kept and becomes rows; running out of time does not
    // count as a failure.
    QCOMPARE(rows(view).size(), 2);
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("stateSentence"))->text(), ScanShelfReview::reviewSentence(2));
}

void TestScanShelfView::chooserRoutesByFileType_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<bool>("bookList");

    QByteArray png;
    {
        // The buffer writes into png and ends with this block, so the bytes are complete before
        // the rows copy them.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        shelfPhoto().save(&buffer, "PNG");
    }
    QTest::newRow("a photo") << "shelf.png" << png << true << false;
    // Photos are told by their content, so the .dat name does no harm. Lists go by their extension
    // in any case, and a .csv file is taken for neither.
    QTest::newRow("a photo under another name") << "shelf.dat" << png << true << false;
    QTest::newRow("a list in capitals") << "LIST.TXT" << QByteArray("Dune\nEmma\n") << false << true;
    QTest::newRow("neither") << "list.csv" << QByteArray("Dune,Herbert\n") << false << false;
}

void TestScanShelfView::chooserRoutesByFileType()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(bool, photo);
    QFETCH(bool, bookList);
    QTemporaryDir folder;
    const QString path = folder.filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    ViewFixture fixture;
    ScanShelfView view(fixture.environment());
    int asked = 0;
    // Stands in for the file dialog, which would otherwise block the test, and counts how often it
    // is asked.
    view.setFileChooser([&](QWidget *) {
        ++asked;
        return path;
    });
    QSignalSpy pending(&view.bookListImport(), &BookListDropImport::pendingImportChanged);
    view.chooseFile();
    QCOMPARE(asked, 1);
    // A photo decodes off the main thread and arrives on a later turn of the event loop.
    QThreadPool::globalInstance()->waitForDone();
    QTRY_COMPARE(!view.image().isNull(), photo);
    QCOMPARE(view.bookListImport().pendingDroppedImport().has_value(), bookList);
    // A recognized list is still waiting for its destination, so it is cancelled and nothing is
    // imported.
    if (bookList)
        view.bookListImport().cancel();
    // A photo has started a reading by now. It is left to finish before the view and the folder go
    // out of scope.
    QThreadPool::globalInstance()->waitForDone();
    QTRY_VERIFY(!view.isProcessing());
}

// Choosing another photo while one is read ends that reading at once; the new one is then read.
void TestScanShelfView::newPhotoEndsTheReading()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("other.png"));
    // Half the size of the first photo on each side, so the size tells which of the two the view
    // holds.
    const QImage other = shelfPhoto().scaled(160, 100);
    QVERIFY(other.save(path));
    ViewFixture fixture;
    fixture.textRecognizer().setReadsUntilStopped(true);
    ScanShelfView view(fixture.environment());
    view.setReadingTimeLimit(std::chrono::minutes(5));
    int asked = 0;
    view.setFileChooser([&](QWidget *) {
        ++asked;
        // An empty path stands for a cancelled dialog; the second call chooses the photo.
        return asked == 1 ? QString() : path;
    });
    view.setImage(shelfPhoto());
    // One photo is read in four recognizer calls. Waiting until all four have begun makes sure
    // that there is a running reading to leave alone or to end.
    QTRY_COMPARE(fixture.textRecognizer().recognizeCount(), 4);
    // Cancelling the chooser leaves the reading alone.
    view.chooseFile();
    QCOMPARE(asked, 1);
    QTest::qWait(50);
    QCOMPARE(fixture.textRecognizer().finishedCount(), 0);

    view.chooseFile();
    QCOMPARE(asked, 2);
    // With the limit at five minutes, the four calls can finish this soon only because the new
    // photo stopped them.
    QTRY_COMPARE(fixture.textRecognizer().finishedCount(), 4);
    QTRY_COMPARE(view.image().size(), other.size());
    QVERIFY(view.isProcessing());
    // Four more calls make eight: the new photo gets a full reading of its own. That one is still
    // running when the test ends, and destroying the view stops it.
    QTRY_COMPARE(fixture.textRecognizer().recognizeCount(), 8);
}

void TestScanShelfView::quickAddLeavesTheReviewAlone()
{
    ViewFixture fixture;
    ScanShelfView view(fixture.environment());
    view.show();
    view.review().insertCandidate(CandidateResolver::candidate({QUuid::createUuid(), {QStringLiteral("Emma")}}));
    auto *field = view.findChild<QuickAddBookField *>(QStringLiteral("quickAddField"));
    QTest::keyClicks(field->textField(), QStringLiteral("Ubik"));
    QTest::keyClick(field->textField(), Qt::Key_Return);
    // Quick add may finish on a later turn of the event loop, so the book is awaited.
    QTRY_COMPARE(fixture.context().fetch<Book>().size(), size_t(1));
    const Book *book = fixture.context().fetch<Book>()[0];
    QCOMPARE(book->title(), QStringLiteral("Ubik"));
    // A typed book has no scanned text, unlike one added from a candidate, which keeps the
    // recognized title there.
    QCOMPARE(book->rawScanText(), std::nullopt);
    QCOMPARE(view.review().candidates().size(), size_t(1));
    // Quick add must not touch the review's own count, or the confirmation line would report a
    // book that did not come from the list.
    QCOMPARE(view.review().justAddedCount(), std::nullopt);
}

void TestScanShelfView::droppedListsReachTheLibrary()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("books.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Dune\nEmma\n");
    file.close();

    ViewFixture fixture;
    ScanShelfView view(fixture.environment());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DropZone *zone = view.dropZone();
    // Qt does not take over the mime data of a hand-made event, so it has to outlive both the
    // enter and the drop.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so its acceptance can be read on the next
    // line without running the event loop.
    QCoreApplication::sendEvent(zone, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);

    // The list waits in the sheet for its destination; Add stores it and says so under the zone.
    DropImportDestinationSheet *sheet = nullptr;
    // The sheet appears on a later turn of the event loop, so the search is repeated until it
    // exists and is visible, and the pointer keeps the last result.
    QTRY_VERIFY((sheet = view.findChild<DropImportDestinationSheet *>()) && sheet->isVisible());
    QCOMPARE(sheet->addButton()->text(), QStringLiteral("Add 2 Books"));
    sheet->addButton()->click();
    // Checked without waiting: the books are stored within the click itself, and not before it.
    QCOMPARE(fixture.context().fetch<Book>().size(), size_t(2));
    auto *status = view.findChild<QWidget *>(QStringLiteral("importStatusLine"));
    QVERIFY(status->isVisible());
    QCOMPARE(status->findChildren<QLabel *>().last()->text(),
             QStringLiteral("Imported 2 books into your library. Add your own covers in each book’s details."));
    QVERIFY(!view.findChild<QWidget *>(QStringLiteral("importErrorLine"))->isVisible());
}

// Widgets need a full QApplication, so this test uses QTEST_MAIN and not the variant without a
// GUI.
QTEST_MAIN(TestScanShelfView)
#include "tst_scanshelfview.moc"
