/*
 * Exercises the review list behind shelf scanning and the resolver that turns text blocks into
 * candidates, without any widgets. Candidates enter a ScanShelfReview on an in-memory library, are
 * edited and selected by row, and end up as books or extra copies through addSelected. The
 * container and the review are built anew for each test and each data row, so no books carry over.
 * The resolver delivers its results through callbacks on later turns of the event loop, so its
 * tests have to let that loop run before they count anything.
 */
#include "models/book.h"
#include "models/libraryschema.h"
#include "store/modelcontainer.h"
#include "views/addbooks/candidateresolver.h"
#include "views/addbooks/scanshelfreview.h"

#include <QSignalSpy>
#include <QTest>

using namespace tomekeeper;

namespace {

BookCandidate candidate(const QString &title, bool selected = false)
{
    BookCandidate made;
    made.title = title;
    made.isSelected = selected;
    return made;
}

// Two lines per block, so that joining them shows in the title: block 0 becomes "Title 0 Part".
std::vector<TextRecognitionService::ScannedBlock> blocks(int count)
{
    std::vector<TextRecognitionService::ScannedBlock> result;
    for (int i = 0; i < count; ++i)
        result.push_back({QUuid::createUuid(), {QStringLiteral("Title %1").arg(i), QStringLiteral("Part")}});
    return result;
}

} // namespace

class TestScanShelfReview : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function, and for data-driven tests before each row, so
    // the tests may rely on an empty library.
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        context().setAutosaveDelay(0);
        m_review = std::make_unique<ScanShelfReview>(context());
    }
    void cleanup()
    {
        // The review works on the container's context, so it has to go before the container does.
        m_review.reset();
        m_container.reset();
    }

    void arrivals_data();
    void arrivals();
    void ownershipIsDecidedOnArrival();
    void addingSelected();
    void selectAllReachesOwnedRowsOnly();
    void texts_data();
    void texts();
    void runStatusesAndReset();
    void resolverKeepsTenPending();
    void resolverWithNoBlocks();
    void resolverStopsWithItsOwner();

private:
    ModelContext &context() { return m_container->mainContext(); }
    // The context takes over the book. The returned pointer is borrowed and serves to change or
    // check the book while the container lives.
    Book *addBook(const QString &title, bool onWishlist = false)
    {
        auto *book = context().insert(std::make_unique<Book>());
        book->setTitle(title);
        book->setOnWishlist(onWishlist);
        return book;
    }

    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ScanShelfReview> m_review;
};

void TestScanShelfReview::arrivals_data()
{
    // Here "arriving" holds the titles in order of arrival, "listed" the rows expected to remain,
    // and "owned" one mark per remaining row, so the last two must have the same length.
    QTest::addColumn<QStringList>("arriving");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QList<bool>>("owned");

    // The library holds "The Hobbit" and, on the wishlist, "Emma".
    QTest::newRow("case and surrounding spaces are one title, the first stays")
        << QStringList{QStringLiteral("Dune Messiah"), QStringLiteral("  dune MESSIAH \n")}
        << QStringList{QStringLiteral("Dune Messiah")} << QList<bool>{false};
    QTest::newRow("inner spacing and punctuation tell titles apart")
        << QStringList{QStringLiteral("Dune  Messiah"), QStringLiteral("Dune Messiah"), QStringLiteral("Dune: Messiah")}
        << QStringList{QStringLiteral("Dune  Messiah"), QStringLiteral("Dune Messiah"), QStringLiteral("Dune: Messiah")}
        << QList<bool>{false, false, false};
    QTest::newRow("blank titles are dropped") << QStringList{QStringLiteral("   "), QString(), QStringLiteral("Ubik")}
                                              << QStringList{QStringLiteral("Ubik")} << QList<bool>{false};
    // Case and outer spaces are ignored for the comparison alone: the row keeps the title exactly
    // as it arrived.
    QTest::newRow("an owned title in other case is marked")
        << QStringList{QStringLiteral(" the HOBBIT ")} << QStringList{QStringLiteral(" the HOBBIT ")}
        << QList<bool>{true};
    // Marking a row as owned is stricter than adding it. "The Hobbit!" gets no mark here, yet in
    // addingSelected the same title raises the quantity of "The Hobbit".
    QTest::newRow("accents or punctuation: no mark")
        << QStringList{QStringLiteral("The Hobbit!"), QStringLiteral("Thé Hobbit")}
        << QStringList{QStringLiteral("The Hobbit!"), QStringLiteral("Thé Hobbit")} << QList<bool>{false, false};
    QTest::newRow("wishlist books are not owned")
        << QStringList{QStringLiteral("emma")} << QStringList{QStringLiteral("emma")} << QList<bool>{false};
}

void TestScanShelfReview::arrivals()
{
    QFETCH(QStringList, arriving);
    QFETCH(QStringList, listed);
    QFETCH(QList<bool>, owned);
    addBook(QStringLiteral("The Hobbit"));
    addBook(QStringLiteral("Emma"), true);

    QSignalSpy appended(m_review.get(), &ScanShelfReview::candidateAppended);
    for (const QString &title : arriving)
        m_review->insertCandidate(candidate(title, true));

    // A duplicate or blank title must not emit the signal either, so the count equals the rows
    // listed and not the titles sent.
    QCOMPARE(appended.count(), listed.size());
    QCOMPARE(qsizetype(m_review->candidates().size()), listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const BookCandidate &row = m_review->candidates()[size_t(i)];
        QCOMPARE(row.title, listed[i]);
        QCOMPARE(row.alreadyOwned, owned[i]);
        // An owned title comes in unselected, whatever it came with.
        QCOMPARE(row.isSelected, !owned[i]);
    }
}

void TestScanShelfReview::ownershipIsDecidedOnArrival()
{
    addBook(QStringLiteral("Ubik"));
    m_review->insertCandidate(candidate(QStringLiteral("Emma")));
    m_review->insertCandidate(candidate(QStringLiteral("ubik")));
    // The two titles trade roles after arrival: the first now names an owned book and the second
    // no longer does. Both marks stay as they were, because editing does not look at the library
    // again.
    m_review->setTitle(0, QStringLiteral("Ubik"));
    m_review->setTitle(1, QStringLiteral("Something else"));
    QCOMPARE(m_review->candidates()[0].alreadyOwned, false);
    QCOMPARE(m_review->candidates()[1].alreadyOwned, true);

    // A book added in this same turn counts for the next arrival.
    Book *renamed = addBook(QStringLiteral("Solaris"));
    QVERIFY(m_review->insertCandidate(candidate(QStringLiteral("SOLARIS"))));
    QCOMPARE(m_review->candidates().back().alreadyOwned, true);
    // Renaming counts at once too: the next arrival is compared with the book's current title.
    renamed->setTitle(QStringLiteral("Solaris II"));
    m_review->insertCandidate(candidate(QStringLiteral("solaris ii")));
    QCOMPARE(m_review->candidates().back().alreadyOwned, true);
}

void TestScanShelfReview::addingSelected()
{
    Book *hobbit = addBook(QStringLiteral("The Hobbit"));
    // Rows 0 to 3 are "The Hobbit!", "Ubik", "Emma" and "Solaris", all selected on arrival. The
    // edits below refer to them by these numbers.
    for (const QString &title :
         {QStringLiteral("The Hobbit!"), QStringLiteral("Ubik"), QStringLiteral("Emma"), QStringLiteral("Solaris")})
        m_review->insertCandidate(candidate(title, true));
    m_review->setSelected(2, false);               // Emma stays
    m_review->setTitle(3, QStringLiteral("  \n")); // selected but blank: not added, yet removed
    m_review->setAuthor(1, QStringLiteral("   "));
    // The row keeps the spaces as typed; they are dropped when the book is made. An empty author,
    // by contrast, becomes no author at once.
    QCOMPARE(m_review->candidates()[1].author, std::optional<QString>(QStringLiteral("   ")));
    m_review->setAuthor(0, QString());
    QCOMPARE(m_review->candidates()[0].author, std::nullopt);
    // Rows 0 and 1 count. Row 2 is unselected, and row 3 is selected but has a blank title.
    QCOMPARE(m_review->selectedCount(), 2);

    // The result counts copies added, not new books: one more copy of "The Hobbit" and one new
    // "Ubik" make 2.
    QCOMPARE(m_review->addSelected(), 2);
    QCOMPARE(m_review->justAddedCount(), std::optional<qsizetype>(2));
    // The canonical title rule: punctuation does not make a new book.
    QCOMPARE(hobbit->quantity(), 2);
    const auto books = context().fetch<Book>();
    // Still two books, because the Hobbit candidate went into the existing one. Fetching gives
    // them in the order they were inserted, which books[1] relies on.
    QCOMPARE(books.size(), size_t(2));
    const Book *ubik = books[1];
    QCOMPARE(ubik->title(), QStringLiteral("Ubik"));
    QCOMPARE(ubik->author(), std::nullopt); // spaces only
    QCOMPARE(ubik->rawScanText(), std::optional<QString>(QStringLiteral("Ubik")));
    QCOMPARE(ubik->onWishlist(), false);
    // Both added rows and the selected blank one are gone, so Emma moves from row 2 to row 0.
    QCOMPARE(m_review->candidates().size(), size_t(1));
    QCOMPARE(m_review->candidates()[0].title, QStringLiteral("Emma"));
    // Rows find their candidate again by identifier once the list has closed up.
    QCOMPARE(m_review->indexOf(m_review->candidates()[0].id), 0);
    QCOMPARE(m_review->indexOf(QUuid::createUuid()), -1);

    // A new photo starts afresh: rows left over from the last one go, and so does the count behind
    // the confirmation.
    m_review->beginPhoto();
    QVERIFY(m_review->candidates().empty());
    QCOMPARE(m_review->justAddedCount(), std::nullopt);
}

void TestScanShelfReview::selectAllReachesOwnedRowsOnly()
{
    addBook(QStringLiteral("Ubik"));
    m_review->insertCandidate(candidate(QStringLiteral("ubik")));
    m_review->insertCandidate(candidate(QStringLiteral("Emma")));
    // Selects the owned "ubik" as well as the new "Emma", although an owned row arrives
    // unselected. It acts on the rows present now and is not remembered for later ones.
    m_review->setAllSelected(true);
    QCOMPARE(m_review->selectedCount(), 2);
    // Later arrivals come in unselected.
    m_review->insertCandidate(CandidateResolver::candidate({QUuid::createUuid(), {QStringLiteral("Late")}}));
    QCOMPARE(m_review->candidates().back().isSelected, false);
    m_review->setAllSelected(false);
    QCOMPARE(m_review->selectedCount(), 0);

    // Selecting an owned row and adding it gives the book another copy.
    m_review->setSelected(0, true);
    m_review->addSelected();
    // A book starts with a quantity of 1, so one added copy makes 2, and no second book appears.
    QCOMPARE(context().fetch<Book>()[0]->quantity(), 2);
}

void TestScanShelfReview::texts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("review");
    // One is the singular and zero takes the plural, as two does. QtTest reads the plain literals
    // as UTF-8 when it fills the QString columns, so the dash must be saved in that encoding.
    QTest::newRow("one") << 1 << "Add 1 Book to Library"
                         << "Added 1 book to your library."
                         << "Found 1 book. <b>Nothing is saved yet</b> — check the ones you want, then press the Add "
                            "button below.";
    QTest::newRow("none") << 0 << "Add 0 Books to Library"
                          << "Added 0 books to your library."
                          << "Found 0 books. <b>Nothing is saved yet</b> — check the ones you want, then press the "
                             "Add button below.";
    QTest::newRow("two") << 2 << "Add 2 Books to Library"
                         << "Added 2 books to your library."
                         << "Found 2 books. <b>Nothing is saved yet</b> — check the ones you want, then press the Add "
                            "button below.";
}

void TestScanShelfReview::texts()
{
    QFETCH(int, count);
    // QTEST compares with the value of the named column in the current row.
    QTEST(ScanShelfReview::addButtonText(count), "button");
    QTEST(ScanShelfReview::confirmationText(count), "confirmation");
    QTEST(ScanShelfReview::reviewSentence(count), "review");
}

void TestScanShelfReview::runStatusesAndReset()
{
    QCOMPARE(m_review->stateLine(), ScanShelfReview::noCandidatesSentence());
    m_review->startReading();
    QVERIFY(m_review->isProcessing());
    QCOMPARE(m_review->processingStatus(), QStringLiteral("Reading your shelf..."));
    // Finding no blocks leaves the reading status in place, so the screen does not announce a
    // preparation that will not happen. The reading status ends in three dots, the preparing one
    // in a single ellipsis character.
    m_review->blocksFound(0);
    QCOMPARE(m_review->processingStatus(), QStringLiteral("Reading your shelf..."));
    m_review->blocksFound(3);
    QCOMPARE(m_review->processingStatus(), QStringLiteral("Preparing text for review…"));
    // One call both lists the candidate and moves the counter, here to 1 of 3. That is why the
    // sentence after finishing speaks of one book.
    m_review->candidateResolved(candidate(QStringLiteral("Ubik")), 1, 3);
    QCOMPARE(m_review->processingStatus(), QStringLiteral("Preparing text for review… (1/3)"));
    m_review->finishProcessing();
    QVERIFY(!m_review->isProcessing());
    QCOMPARE(m_review->stateLine(), ScanShelfReview::reviewSentence(1));
}

void TestScanShelfReview::resolverKeepsTenPending()
{
    CandidateResolver resolver;
    QList<qsizetype> done;
    QStringList titles;
    bool finished = false;
    resolver.resolveCandidates(
        blocks(25),
        [&](BookCandidate made, qsizetype count, qsizetype total) {
            // A failed check in here leaves just the callback, but QtTest still records the
            // failure for the whole test.
            QCOMPARE(total, 25);
            QVERIFY(!finished);
            QVERIFY(resolver.pendingCount() <= CandidateResolver::maximumPending);
            done << count;
            titles << made.title;
            QCOMPARE(made.isSelected, false);
            QCOMPARE(made.author, std::nullopt);
        },
        [&] { finished = true; });
    // The first ten of the 25 blocks are queued as soon as the call returns; the others have to
    // wait for a free place.
    QCOMPARE(resolver.pendingCount(), 10);
    QVERIFY(done.isEmpty()); // nothing is prepared inside the call
    // Runs the event loop until the last callback has come, or fails after the timeout.
    QTRY_VERIFY(finished);
    QCOMPARE(done.size(), 25);
    // The counts must be 1, 2, 3 up to 25 without gaps or repeats, so results arrive one at a time
    // and in order.
    for (qsizetype i = 0; i < done.size(); ++i)
        QCOMPARE(done[i], i + 1);
    QCOMPARE(titles.first(), QStringLiteral("Title 0 Part"));
    QCOMPARE(resolver.largestPendingCount(), CandidateResolver::maximumPending);
}

void TestScanShelfReview::resolverWithNoBlocks()
{
    CandidateResolver resolver;
    int results = 0;
    bool finished = false;
    resolver.resolveCandidates(
        {}, [&](BookCandidate, qsizetype, qsizetype) { ++results; }, [&] { finished = true; });
    // No event loop has run at this point, so with nothing to resolve the finishing callback comes
    // from inside the call itself.
    QVERIFY(finished);
    QCOMPARE(results, 0);
}

void TestScanShelfReview::resolverStopsWithItsOwner()
{
    int results = 0;
    {
        // The resolver is destroyed with its work still queued. The counter lives outside the
        // block, so a late callback would show up as a number.
        CandidateResolver resolver;
        resolver.resolveCandidates(blocks(5), [&](BookCandidate, qsizetype, qsizetype) { ++results; }, {});
    }
    // Gives queued events time to run; without this wait the check would pass even if results
    // still came.
    QTest::qWait(20);
    QCOMPARE(results, 0);
}

// The resolver needs an event loop but no windows, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestScanShelfReview)
#include "tst_scanshelfreview.moc"
