/*
 * Checks how adding a book either raises the quantity of one already owned or inserts a new
 * record, and how locations and loans are read back from a book. Each test builds its records in a
 * fresh library in memory: addOwned puts a book in directly, while add goes through
 * Book::insertOrIncrement and so through the duplicate rule. The last test runs random edits and
 * compares that lookup with plainScan, a simple walk over the same records. Pointers returned by
 * the context stay usable only while the container lives and the record has not been dropped.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "store/modelcontainer.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tomekeeper;

namespace {

using Text = std::optional<QString>;

// Bypasses the duplicate rule, so a test can hold two books with the same title, or one whose
// title can never match.
Book *addOwned(ModelContext &context, const QString &title, const Text &author = {})
{
    auto book = std::make_unique<Book>(title);
    book->setAuthor(author);
    return context.insert(std::move(book));
}

// Returns either the matched book, with its quantity raised, or a newly inserted one; tests tell
// the two apart by comparing pointers.
Book *add(ModelContext &context, const QString &title, const Text &author = {})
{
    return Book::insertOrIncrement(context, title, {.author = author});
}

// The rule as plainly stated: the first owned book in fetch order that is the same book.
Book *plainScan(ModelContext &context, const QString &title, const Text &author)
{
    // Wishlist books are filtered out before titles are compared, so they can neither match nor
    // hide a later owned book.
    for (Book *book : context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}})) {
        if (TextUtils::isSameTitle(title, author, book->title(), book->author()))
            return book;
    }
    return nullptr;
}

} // namespace

class TestBook : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees the
    // books of the row before it.
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(m_container);
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    // Each row gives an owned book, a book to add and whether they count as the same. Text() means
    // no author at all, which differs from an author that is present but holds only punctuation,
    // though the rule treats both as matching any author.
    void duplicateRule_data()
    {
        QTest::addColumn<QString>("ownedTitle");
        QTest::addColumn<Text>("ownedAuthor");
        QTest::addColumn<QString>("addedTitle");
        QTest::addColumn<Text>("addedAuthor");
        QTest::addColumn<bool>("same");

        QTest::newRow("article makes a different title") << "The Hobbit" << Text() << "Hobbit" << Text() << false;
        QTest::newRow("ampersand is no word")
            << "Pride and Prejudice" << Text() << "Pride & Prejudice" << Text() << false;
        QTest::newRow("case folds") << "Pride and Prejudice" << Text() << "PRIDE AND PREJUDICE" << Text() << true;
        QTest::newRow("diacritics fold") << "Les Misérables" << Text() << "Les Miserables" << Text() << true;
        QTest::newRow("author word order ignored")
            << "The Hobbit" << Text("J. R. R. Tolkien") << "The Hobbit" << Text("Tolkien, J.R.R.") << true;
        QTest::newRow("added without author matches any")
            << "Dune" << Text("Frank Herbert") << "Dune" << Text() << true;
        QTest::newRow("owned without author matches any")
            << "Dune" << Text() << "Dune" << Text("Frank Herbert") << true;
        QTest::newRow("author of punctuation counts as none")
            << "Dune" << Text("Frank Herbert") << "Dune" << Text("--") << true;
        QTest::newRow("different authors")
            << "Dune" << Text("Frank Herbert") << "Dune" << Text("Brian Herbert") << false;
        // Such a title does not match even itself, so adding it twice gives two records with
        // quantity 1 instead of one record with quantity 2.
        QTest::newRow("punctuation-only title never matches") << "!!!" << Text() << "!!!" << Text() << false;
        QTest::newRow("empty title never matches") << "" << Text() << "" << Text() << false;
    }
    void duplicateRule()
    {
        QFETCH(QString, ownedTitle);
        QFETCH(Text, ownedAuthor);
        QFETCH(QString, addedTitle);
        QFETCH(Text, addedAuthor);
        QFETCH(bool, same);

        Book *owned = addOwned(context(), ownedTitle, ownedAuthor);
        Book *result = add(context(), addedTitle, addedAuthor);
        // The three checks belong together: a match returns the owned record, raises it from 1 to
        // 2 and leaves one record; a miss returns another record, leaves the owned one at 1 and
        // makes two.
        QCOMPARE(result == owned, same);
        QCOMPARE(owned->quantity(), same ? 2 : 1);
        QCOMPARE(context().count<Book>(), same ? 1 : 2);
    }

    // Nothing is saved between the two calls, so the lookup has to see records that are still
    // pending in the context.
    void repeatedInsertWithoutSaveIncrements()
    {
        Book *first = add(context(), QStringLiteral("Dune"));
        QCOMPARE(add(context(), QStringLiteral("dune")), first);
        QCOMPARE(first->quantity(), 2);
        QCOMPARE(context().count<Book>(), 1);
    }

    void wishlistBookIsNeverMatched()
    {
        Book *wished = addOwned(context(), QStringLiteral("Dune"));
        wished->setOnWishlist(true);
        Book *added = add(context(), QStringLiteral("Dune"));
        QVERIFY(added != wished);
        QCOMPARE(wished->quantity(), 1);
        QVERIFY(wished->onWishlist());
        QVERIFY(!added->onWishlist());
        // Moving the wished-for book into the library makes it a candidate for the next copy.
        wished->setOnWishlist(false);
        // Both books are now owned and titled Dune. The formerly wished one was inserted first, so
        // it wins over the one added above.
        QCOMPARE(add(context(), QStringLiteral("Dune")), wished);
    }

    // The added title has no author, so it matches both books and only their order decides. The
    // later steps change that order's outcome by renaming, deleting and rolling back, and the
    // lookup must follow each change at once.
    void firstMatchInFetchOrderWins()
    {
        Book *first = addOwned(context(), QStringLiteral("Emma"), QStringLiteral("Jane Austen"));
        Book *second = addOwned(context(), QStringLiteral("Emma"));
        QCOMPARE(add(context(), QStringLiteral("Emma")), first);
        // Only the chosen book is counted up; a second match stays as it was.
        QCOMPARE(second->quantity(), 1);
        // Renaming the first one away leaves the second as the first match.
        first->setTitle(QStringLiteral("Persuasion"));
        QCOMPARE(add(context(), QStringLiteral("Emma")), second);
        // A deleted book is not matched; rolling back brings it back as a candidate.
        QVERIFY(context().save());
        // The save just before makes this removal the first pending change of note, so the
        // rollback below returns to a state where the second book exists.
        context().remove(*second);
        QCOMPARE(add(context(), QStringLiteral("Persuasion")), first);
        // The first book is now Persuasion and the second is deleted, so no Emma is left to match
        // and a new record appears.
        Book *fresh = add(context(), QStringLiteral("Emma"));
        QVERIFY(fresh != second);
        // Undoes the removal and also drops the fresh record, which must not be used after this
        // point.
        context().rollback();
        QCOMPARE(add(context(), QStringLiteral("Emma")), second);
    }

    // Genre, cover and location start with three kinds of existing value. An empty genre counts as
    // present and stays, the old cover stays, but a location of blanks counts as missing and is
    // replaced by the trimmed new one.
    void matchFillsOnlyMissingFields()
    {
        Book *owned = addOwned(context(), QStringLiteral("Dune"));
        owned->setGenre(QString(""));
        owned->setCoverImageData(QByteArray("old"));
        owned->setRawLocation(QStringLiteral("   "));
        Book *result = Book::insertOrIncrement(context(), QStringLiteral("Dune"),
                                               {.author = QStringLiteral("Frank Herbert"),
                                                .genre = QStringLiteral("SF"),
                                                .rawScanText = QStringLiteral("scan"),
                                                .coverImageData = QByteArray("new"),
                                                .location = QStringLiteral("  Shelf 2 "),
                                                .tags = QStringLiteral("tag")});
        QCOMPARE(result, owned);
        QCOMPARE(owned->genre(), Text(""));
        QCOMPARE(owned->coverImageData(), std::optional<QByteArray>("old"));
        QCOMPARE(owned->location(), Text("Shelf 2"));
        // Filling the location writes the storage location as well, so the two fields agree.
        QCOMPARE(owned->storageLocation(), Text("Shelf 2"));
        QCOMPARE(owned->tags(), Text("tag"));
        // Author and scan text stay absent on a match even though both were passed in and the
        // owned book had neither.
        QCOMPARE(owned->author(), Text());
        QCOMPARE(owned->rawScanText(), Text());
    }

    // A new record stores the location exactly as given, in both fields, unlike a match, which
    // trims it. effectiveLocation() trims on reading, so " Shelf 2 " still comes out as "Shelf 2".
    void newBookKeepsLocationUntrimmed()
    {
        Book *book =
            Book::insertOrIncrement(context(), QStringLiteral("Dune"), {.location = QStringLiteral(" Shelf 2 ")});
        QCOMPARE(book->location(), Text(" Shelf 2 "));
        QCOMPARE(book->storageLocation(), Text(" Shelf 2 "));
        QCOMPARE(book->effectiveLocation(), Text("Shelf 2"));
        QCOMPARE(book->quantity(), 1);
        QVERIFY(!book->onWishlist());
        QCOMPARE(book->notes(), Text());
    }

    // If the lookup cannot read the library, the book is inserted as new rather than lost, at the
    // price of a possible duplicate. The switch goes back off before the checks.
    void failedFetchInsertsNewBook()
    {
        Book *owned = addOwned(context(), QStringLiteral("Dune"));
        context().setFetchFailureForTesting(true);
        Book *added = add(context(), QStringLiteral("Dune"));
        context().setFetchFailureForTesting(false);
        QVERIFY(added != owned);
        QCOMPARE(owned->quantity(), 1);
    }

    // At 9223372036854775807 one more copy would overflow a signed 64-bit value, so the match is
    // still made but the quantity stays put.
    void quantitySaturates()
    {
        Book *owned = addOwned(context(), QStringLiteral("Dune"));
        owned->setQuantity(std::numeric_limits<qint64>::max());
        QCOMPARE(add(context(), QStringLiteral("Dune")), owned);
        QCOMPARE(owned->quantity(), std::numeric_limits<qint64>::max());
    }

    // The location is trimmed and used if anything remains; otherwise the storage location gets
    // the same treatment. When both are blank the result is absent, not an empty string.
    void effectiveLocation_data()
    {
        QTest::addColumn<Text>("location");
        QTest::addColumn<Text>("storage");
        QTest::addColumn<Text>("expected");
        QTest::newRow("location wins") << Text(" Hall ") << Text("Attic") << Text("Hall");
        QTest::newRow("blank falls back") << Text("   ") << Text(" Hall ") << Text("Hall");
        QTest::newRow("newline is blank") << Text("\n") << Text() << Text();
        QTest::newRow("both absent") << Text() << Text() << Text();
        QTest::newRow("both blank") << Text(" ") << Text("\t") << Text();
    }
    void effectiveLocation()
    {
        QFETCH(Text, location);
        QFETCH(Text, storage);
        QFETCH(Text, expected);
        Book book;
        // The raw setter is used so that blanks reach the field; setLocation() would turn them
        // into an absent value first.
        book.setRawLocation(location);
        book.setStorageLocation(storage);
        QCOMPARE(book.effectiveLocation(), expected);
    }

    void setLocationTrimsIntoBothFields()
    {
        Book book;
        book.setLocation(QStringLiteral("  Study \n"));
        QCOMPARE(book.location(), Text("Study"));
        QCOMPARE(book.storageLocation(), Text("Study"));
        // Blank text clears both fields, including the value set a moment ago.
        book.setLocation(QStringLiteral("   "));
        QCOMPARE(book.location(), Text());
        QCOMPARE(book.storageLocation(), Text());
    }

    void activeLoansAndFreeCopies()
    {
        Book *book = addOwned(context(), QStringLiteral("Dune"));
        Borrower *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        QVERIFY(book->activeLoans().empty());
        Loan *open = context().insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTimeUtc(), std::nullopt));
        Loan *back = context().insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTimeUtc(), std::nullopt));
        back->setReturnDate(QDateTime::currentDateTimeUtc());
        QCOMPARE(book->activeLoans(), std::vector<Loan *>{open});
        // The book has one copy and one open loan, so 1 - 1 = 0; the returned loan no longer
        // counts.
        QCOMPARE(book->freeCopies(), 0);
        context().insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTimeUtc(), std::nullopt));
        // A second open loan gives 1 - 2 = -1. The result is not held at zero, so callers can see
        // that more copies are lent than owned.
        QCOMPARE(book->freeCopies(), -1);
    }

    // The title index must give exactly the result of scanning the library, whatever happens to titles,
    // authors and the wishlist flag in between.
    void indexAgreesWithPlainScan()
    {
        // A fixed seed repeats the same sequence of steps on each run, so a failure can be
        // reproduced.
        QRandomGenerator random(20261221);
        // The lists mix spellings that fold together, near misses that do not, and titles that can
        // never match, so that a few hundred steps meet many collisions.
        const QStringList titles{
            "Dune",           "dune", "The Hobbit",           "Hobbit", "Emma", "EMMA!", "Les Misérables",
            "Les Miserables", "1984", "Nineteen Eighty-Four", "",       "?!"};
        const QList<Text> authors{Text(),     Text("Frank Herbert"), Text("Herbert, Frank"), Text("Jane Austen"),
                                  Text("--"), Text("Victor Hugo")};
        auto pick = [&](const auto &list) { return list[random.bounded(int(list.size()))]; };

        for (int step = 0; step < 600; ++step) {
            // Fetched anew in each step because removals and rollbacks can leave earlier pointers
            // stale.
            const auto books = context().fetch<Book>();
            switch (random.bounded(6)) {
            case 0:
                if (!books.empty())
                    books[size_t(random.bounded(int(books.size())))]->setTitle(pick(titles));
                break;
            case 1:
                if (!books.empty())
                    books[size_t(random.bounded(int(books.size())))]->setAuthor(pick(authors));
                break;
            case 2:
                if (!books.empty()) {
                    Book *book = books[size_t(random.bounded(int(books.size())))];
                    book->setOnWishlist(!book->onWishlist());
                }
                break;
            case 3:
                // Removal happens in only a third of these cases, about one step in eighteen, so
                // the library keeps enough books to collide.
                if (!books.empty() && random.bounded(3) == 0)
                    context().remove(*books[size_t(random.bounded(int(books.size())))]);
                break;
            // Takes the values 4 and 5, so about a third of the steps add a book.
            default: {
                const QString title = pick(titles);
                const Text author = pick(authors);
                // Must run before the add, which may insert the very book that the scan would then
                // find.
                Book *expected = plainScan(context(), title, author);
                Book *actual = add(context(), title, author);
                if (expected)
                    QCOMPARE(actual, expected);
                else
                    QVERIFY(actual->quantity() == 1 && actual->isLive());
            }
            }
            // Saves fall on steps 0, 97, 194 and so on, rollbacks on 0, 151, 302 and 453. A
            // rollback at 151 therefore undoes everything since the save at 97, and the index has
            // to go back with it. At step 0 the save comes first, leaving nothing to undo.
            if (step % 97 == 0)
                QVERIFY(context().save());
            if (step % 151 == 0)
                context().rollback();
        }
    }

private:
    ModelContext &context() { return m_container->mainContext(); }
    std::unique_ptr<ModelContainer> m_container;
};

QTEST_GUILESS_MAIN(TestBook)
#include "tst_book.moc"
