/*
 * Runs InventoryQuery against an in-memory store and checks which books it lists, in which order,
 * and which genres and locations it offers. Tests change books or query settings and then read the
 * result through titles(), which first lets the event loop run because the query catches up with
 * the store in a later turn. The sort order lives in a preferences file shared by the tests, so
 * init() clears it each time. The last test puts a live list model on top of the query and checks
 * that it follows edits.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "store/modelcontainer.h"
#include "store/recordlistmodel.h"
#include "views/allbooks/inventoryquery.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
using Text = std::optional<QString>;
}

// What All Books lists: filters, search and the four sorts.
class TestInventoryQuery : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The default locale is process-wide; pinning it keeps whatever consults it the same on
        // each machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        context().setAutosaveDelay(0);
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
        // The settings file sits in a folder that lasts for the whole test run, so a sort order
        // saved by one test would otherwise still apply in the next.
        m_preferences->remove(Preferences::bookSortKey);
        m_query = std::make_unique<InventoryQuery>(context(), *m_preferences);
    }
    void cleanup()
    {
        // The query was built from the container's context and goes first, so that it never
        // outlives the store it reads.
        m_query.reset();
        m_container.reset();
    }

    void emptyLibrary()
    {
        QCOMPARE(m_query->size(), 0);
        QCOMPARE(m_query->ownedCount(), 0);
        QVERIFY(m_query->genres().isEmpty());
        QVERIFY(m_query->locations().isEmpty());
        QCOMPARE(m_query->sortOrder(), BookSort::Title);
    }

    void unknownStoredSortReadsAsTitle()
    {
        // The preference holds a sort's text, such as "Recently Lent" below. The lower-case
        // "author" is not taken for the Author sort and falls back to Title.
        m_preferences->setValue(Preferences::bookSortKey, QStringLiteral("author"));
        QCOMPARE(m_query->sortOrder(), BookSort::Title);
        m_query->setSortOrder(BookSort::RecentlyLent);
        QCOMPARE(m_preferences->bookSort(), QStringLiteral("Recently Lent"));
    }

    void genresAndLocations()
    {
        book("A")->setGenre(QStringLiteral(" Poetry "));
        book("B")->setGenre(QStringLiteral("poetry"));
        book("C")->setGenre(QStringLiteral("Poetry"));
        book("D")->setGenre(QStringLiteral("Zen"));
        book("E")->setGenre(QStringLiteral("art"));
        book("F")->setGenre(QStringLiteral("   "));
        Book *hall = book("G");
        // An empty raw location does not hide the storage location: G is still listed under
        // "Hall", trimmed.
        hall->setRawLocation(QString(""));
        hall->setStorageLocation(QStringLiteral(" Hall "));
        book("W")->setGenre(QStringLiteral("Wished")); // the wishlist never shows here
        lastBook()->setOnWishlist(true);
        // Genres are trimmed before duplicates are merged, so A and C give one "Poetry", but case
        // still counts and "poetry" stays separate. Capitals sort before small letters, which puts
        // "Zen" ahead of "art". The blank genre of F and the wishlist book W add nothing.
        QCOMPARE(m_query->genres(), QStringList({"Poetry", "Zen", "art", "poetry"}));
        QCOMPARE(m_query->locations(), QStringList({"Hall"}));

        // Unlike the genre list, the filter ignores case, so "poetry" finds both B and C.
        m_query->setSelectedGenre(QStringLiteral("poetry"));
        QCOMPARE(titles(), QStringList({"B", "C"})); // " Poetry " is not the same text once untrimmed
        m_query->setSelectedGenre(std::nullopt);
        // The location filter also ignores case, but it compares the trimmed text: "hall" finds
        // the book stored with " Hall ".
        m_query->setSelectedLocation(QStringLiteral("hall"));
        QCOMPARE(titles(), QStringList({"G"}));
        m_query->setSearchText(QStringLiteral("HAL"));
        QCOMPARE(titles(), QStringList({"G"}));
        // The count ignores the location and search still in force: A to G make seven, and W is
        // left out as a wishlist book.
        QCOMPARE(m_query->ownedCount(), 7);
    }

    void availability_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        // Available and lent out are not opposites. A book with three copies and one loan has free
        // copies and an open loan, so it appears under both filters.
        QTest::newRow("all") << int(AvailabilityFilter::All) << QStringList({"All out", "Idle", "One of three out"});
        QTest::newRow("available") << int(AvailabilityFilter::Available) << QStringList({"Idle", "One of three out"});
        QTest::newRow("lent out") << int(AvailabilityFilter::LentOut) << QStringList({"All out", "One of three out"});
    }
    void availability()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        Book *three = book("One of three out");
        three->setQuantity(3);
        lend(three, ann);
        // The quantity is not set here, so one loan is enough to leave no free copy.
        lend(book("All out"), ann);
        book("Idle");
        m_query->setAvailability(AvailabilityFilter(filter));
        QCOMPARE(titles(), expected);
    }

    void search()
    {
        book("Dune", QStringLiteral("Frank Herbert"));
        book("Notes only")->setNotes(QStringLiteral("herbert"));
        book("Tagged")->setTags(QStringLiteral("signed by Herbert"));
        book("Genre")->setGenre(QStringLiteral("Herbertiana"));
        m_query->setSearchText(QStringLiteral("herbert"));
        // Author, genre and tags are searched without regard to case. Notes are not, so "Notes
        // only" stays out although its notes contain the word.
        QCOMPARE(titles(), QStringList({"Dune", "Genre", "Tagged"}));
        // The search text is not trimmed: a single space is matched like any other character, so
        // the book titled "Genre", with no space in its title or genre, drops out.
        m_query->setSearchText(QStringLiteral(" "));
        QCOMPARE(titles(), QStringList({"Dune", "Notes only", "Tagged"})); // spaces in author, title and tags
        // A match never runs from one field into the next.
        m_query->setSearchText(QStringLiteral("uneFrank"));
        QCOMPARE(titles(), QStringList());
    }

    void searchFollowsEdits()
    {
        Book *dune = book("Dune", QStringLiteral("Frank Herbert"));
        Book *emma = book("Emma");
        m_query->setSearchText(QStringLiteral("shelf 3"));
        // The search text now stays put while the books change, so the results that follow can
        // come only from the query noticing each edit.
        QCOMPARE(titles(), QStringList());
        emma->setLocation(QStringLiteral("Shelf 3"));
        QCOMPARE(titles(), QStringList({"Emma"}));
        dune->setTags(QStringLiteral("from shelf 3"));
        QCOMPARE(titles(), QStringList({"Dune", "Emma"}));
        emma->setOnWishlist(true);
        QCOMPARE(titles(), QStringList({"Dune"}));
        dune->setTitle(QStringLiteral("Children of Dune"));
        m_query->setSearchText(QStringLiteral("children"));
        QCOMPARE(titles(), QStringList({"Children of Dune"}));
        // Composed and decomposed accents are one letter.
        dune->setAuthor(QStringLiteral("Fra\u0301nk"));
        m_query->setSearchText(QStringLiteral("fránk"));
        QCOMPARE(titles(), QStringList({"Children of Dune"}));
    }

    void sorts()
    {
        const QDateTime base = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        Book *b = book("beta", QStringLiteral("zed"));
        Book *a = book("Alpha", QStringLiteral("Zed"));
        Book *c = book("Gamma");
        Book *d = book("delta", QStringLiteral("amy"));
        // Equal dates make ties on purpose; only delta, a day later, stands apart when sorting by
        // date added.
        for (Book *each : {a, b, c, d})
            each->setDateAdded(base);
        d->setDateAdded(base.addDays(1));
        // This loan is already returned, yet it must still count for the Recently Lent sort, which
        // goes by checkout date.
        lend(b, ann, base.addDays(5))->setReturnDate(base.addDays(6));
        lend(c, ann, base.addDays(2));

        // Titles are compared without regard to case; otherwise "Gamma" would come before "beta".
        QCOMPARE(titles(), QStringList({"Alpha", "beta", "delta", "Gamma"}));
        m_query->setSortOrder(BookSort::Author);
        // A book without an author comes first. "Zed" and "zed" count as equal, so Alpha and beta
        // are ordered by title.
        QCOMPARE(titles(), QStringList({"Gamma", "delta", "Alpha", "beta"}));
        m_query->setSortOrder(BookSort::RecentlyAdded);
        QCOMPARE(titles(), QStringList({"delta", "Alpha", "beta", "Gamma"}));
        m_query->setSortOrder(BookSort::RecentlyLent);
        // The checkout on day 5 comes before the one on day 2, and books never lent follow in
        // title order.
        QCOMPARE(titles(), QStringList({"beta", "Gamma", "Alpha", "delta"}));
    }

    void listFollowsTheStore()
    {
        auto list = std::make_unique<LiveQueryModel<Book>>(*m_query, [](const Book &b, int role) {
            return role == Qt::DisplayRole ? QVariant(b.title()) : QVariant();
        });
        // Checks the model's signals and indexes on each change and reports a breach as a test
        // failure. Being declared after the list, it is destroyed before it.
        QAbstractItemModelTester tester(list.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        Book *emma = book("Emma");
        book("Dune");
        // The model hears of inserts in a later event loop turn, so the count is polled rather
        // than compared at once.
        QTRY_COMPARE(list->rowCount(), 2);
        emma->setTitle(QStringLiteral("Anna"));
        QTRY_COMPARE(list->data(list->index(0), Qt::DisplayRole).toString(), QStringLiteral("Anna"));
        emma->setOnWishlist(true);
        QTRY_COMPARE(list->rowCount(), 1);
        QCOMPARE(m_query->ownedCount(), 1);
    }

private:
    // Remembers the book as well as returning it, so a test can chain one setter on the call and
    // reach the same book again through lastBook().
    Book *book(const char *title, const Text &author = {})
    {
        auto created = std::make_unique<Book>(QString::fromUtf8(title));
        created->setAuthor(author);
        m_last = context().insert(std::move(created));
        return m_last;
    }
    Book *lastBook() const { return m_last; }
    // Makes a loan without a due date. Tests that depend on the order of loans pass their own
    // checkout time instead of the current one.
    Loan *lend(Book *book, Borrower *borrower, QDateTime when = QDateTime::currentDateTimeUtc())
    {
        return context().insert(std::make_unique<Loan>(book, borrower, when, std::nullopt));
    }
    QStringList titles()
    {
        QCoreApplication::processEvents(); // the query follows changes in the next turn
        QStringList result;
        for (qsizetype i = 0; i < m_query->size(); ++i)
            result << m_query->at(i)->title();
        return result;
    }
    ModelContext &context() { return m_container->mainContext(); }

    // Members are destroyed in reverse order, so the folder outlasts the preferences that keep
    // their file in it, and the query goes before both of its sources.
    QTemporaryDir m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<InventoryQuery> m_query;
    Book *m_last = nullptr;
};

QTEST_GUILESS_MAIN(TestInventoryQuery)
#include "tst_inventoryquery.moc"
