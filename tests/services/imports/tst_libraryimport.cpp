/*
 * Exercises LibraryImportService against an in-memory library that init() builds anew for each
 * test function and data row. The tests turn short "Title|Author" strings into entries, hand them
 * to the service together with the library's context, then compare the returned records and the
 * counts left in that context. They cover matching against books already there, insertion in
 * steps, adding a friend to the people, replacing a friend's library by name or by identifier, and
 * the fill-ins that finish on the event loop. Returned pointers refer to records of the context,
 * so they are used only while m_library lives.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "services/imports/libraryimportservice.h"
#include "support/memorylibrary.h"

#include <QtTest>

using namespace tomekeeper;

namespace {
// The library is opened at this fixed moment, so the tests can compare stored dates for equality
// instead of allowing a tolerance.
const QDateTime now(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());

// Nothing is trimmed, so spaces in a test line reach the service. "Dune|" would give an author
// that is present but empty, while "Dune" gives none. parts[0] exists even for an empty line,
// because split() then returns one empty part.
std::vector<ParsedBookEntry> entriesFrom(const QStringList &lines)
{
    // "Title|Author", or a bare title.
    std::vector<ParsedBookEntry> entries;
    for (const QString &line : lines) {
        const QStringList parts = line.split(u'|');
        entries.push_back({parts[0], parts.size() > 1 ? std::optional(parts[1]) : std::nullopt});
    }
    return entries;
}

// Keeps the order of the records, so a comparison with a list of titles also checks the order in
// which they were created.
template <class T> QStringList titles(const std::vector<T *> &records)
{
    QStringList result;
    for (const T *record : records)
        result.append(record->title());
    return result;
}
} // namespace

class TestLibraryImport : public QObject {
    Q_OBJECT

private slots:
    void init() { m_library = std::make_unique<MemoryLibrary>(now); }

    void cleanup() { m_library.reset(); }

    // In the owned column a leading "*" puts the book on the wishlist. The created column lists
    // the titles the import must add, in order; an empty list means that each entry matched a
    // book.
    void ownLibraryDuplicates_data()
    {
        QTest::addColumn<QStringList>("owned");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("created");
        const QStringList emma = {"Emma|Jane Austen"};
        // A missing author on either side matches on the title alone; the row with the authorless
        // owned book is the mirror of this one.
        QTest::newRow("no author") << emma << QStringList{"Emma"} << QStringList{};
        QTest::newRow("author words in another order") << emma << QStringList{"Emma|Austen, Jane"} << QStringList{};
        QTest::newRow("owned book without author")
            << QStringList{"Emma"} << QStringList{"Emma|Jane Austen"} << QStringList{};
        // The words of the author are compared as a whole: "M." has no partner in "Jane Austen",
        // so this counts as another author and a second Emma is made.
        QTest::newRow("an initial more") << emma << QStringList{"Emma|Jane M. Austen"} << QStringList{"Emma"};
        // Unlike author words, title words must come in the same order to match.
        QTest::newRow("word order of titles")
            << QStringList{"The Garden"} << QStringList{"Garden, The"} << QStringList{"Garden, The"};
        // Both entries match the single owned book, as case, accents and the exclamation mark are
        // left out of the comparison.
        QTest::newRow("case and diacritics") << QStringList{"Café"} << QStringList{"CAFE", "café!"} << QStringList{};
        // A title without a letter or digit matches nothing, not even the same text earlier in the
        // list, so two entries make two more books.
        QTest::newRow("punctuation only, every time")
            << QStringList{"!!!"} << QStringList{"!!!", "!!!"} << QStringList{"!!!", "!!!"};
        QTest::newRow("wishlist does not count") << QStringList{"*Dune"} << QStringList{"Dune"} << QStringList{"Dune"};
        // The list is also matched against itself. "Dune|Frank Herbert" makes a book, "dune"
        // matches it for want of an author, and "Dune|Herbert" makes a second because its author
        // words differ from "Frank Herbert".
        QTest::newRow("twice in one list") << QStringList{} << QStringList{"Dune|Frank Herbert", "dune", "Dune|Herbert"}
                                           << QStringList{"Dune", "Dune"};
        QStringList tenWriters;
        // Gives authors "Writer 0" to "Writer 9" under one title. "5 Writer" then finds "Writer
        // 5", while "Writer 10" is one past the end and becomes the only new book.
        for (int i = 0; i < 10; ++i)
            tenWriters << QStringLiteral("Dune|Writer %1").arg(i);
        QTest::newRow("author words in another order, among many")
            << tenWriters << QStringList{"Dune|5 Writer", "Dune|Writer 10"} << QStringList{"Dune"};
        QTest::newRow("stored as given") << QStringList{} << QStringList{"  Dune  | Frank  "}
                                         << QStringList{"  Dune  "};
    }

    void ownLibraryDuplicates()
    {
        QFETCH(QStringList, owned);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, created);
        // The owned books go straight into the context and not through the import, which would
        // apply the matching under test to them.
        for (const auto &entry : entriesFrom(owned)) {
            const bool wished = entry.title.startsWith(u'*');
            auto book = std::make_unique<Book>(wished ? entry.title.mid(1) : entry.title);
            book->setAuthor(entry.author);
            book->setOnWishlist(wished);
            context().insert(std::move(book));
        }
        // Taken after the owned books are in, so the later difference comes from the import alone
        // and must equal the number of books it returned.
        const qsizetype before = context().count<Book>();
        const auto made = LibraryImportService::importIntoOwnLibrary(entriesFrom(entries), context());
        QCOMPARE(titles(made), created);
        QCOMPARE(context().count<Book>(), before + qsizetype(made.size()));
        for (const Book *book : context().fetch<Book>())
            QCOMPARE(book->quantity(), 1); // a matched book gains no copy
    }

    // All entries share one title, so the title alone narrows nothing down. Comparing each entry
    // with each earlier one would take about 200 million comparisons (20000 × 19999 / 2) in the
    // first import alone.
    void oneTitleWithThousandsOfAuthors()
    {
        // Each author is a new book of the same title; a second import of the list matches every line.
        std::vector<ParsedBookEntry> entries;
        for (int i = 0; i < 20000; ++i)
            entries.push_back({QStringLiteral("Atlas"), QStringLiteral("Author %1").arg(i)});
        QCOMPARE(LibraryImportService::importIntoOwnLibrary(entries, context()).size(), entries.size());
        QVERIFY(LibraryImportService::importIntoOwnLibrary(entries, context()).empty());
        // Without an author, one line matches the title whichever of the 20000 authors it belongs
        // to.
        QVERIFY(
            LibraryImportService::importIntoOwnLibrary({{QStringLiteral("atlas"), std::nullopt}}, context()).empty());
        // A title this crowded still takes a new book when the author is unknown to it.
        QCOMPARE(LibraryImportService::importIntoOwnLibrary({{QStringLiteral("Atlas"), QStringLiteral("Someone")}},
                                                            context())
                     .size(),
                 size_t(1));
    }

    // A unit at a time, the books there first: the list ends as the one-call import ends it.
    void insertionInSteps()
    {
        using ListInsertion = LibraryImportService::ListInsertion;
        // Both targets start with an Emma, so the same list must give the same result in the own
        // library and in Mira's.
        context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *mira = context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Mira")));
        context().insert(std::make_unique<FriendBook>(QStringLiteral("Emma")))->setLibrary(mira);
        const auto entries = entriesFrom({"Emma", "Dune", "dune", "Atlas"});
        for (const bool toFriend : {false, true}) {
            ListInsertion insertion = toFriend ? ListInsertion::intoFriendLibrary(entries, *mira, context())
                                               : ListInsertion::intoOwnLibrary(entries, context());
            // Books already in the target count as units too: one Emma to take in plus four
            // entries to store makes five.
            QCOMPARE(insertion.total(), size_t(5));
            // Starts at one because the call that returns true ends the loop without being
            // counted: four calls return false and the fifth returns true.
            int steps = 1;
            while (!insertion.step(1))
                ++steps;
            QCOMPARE(steps, 5);
            QCOMPARE(insertion.done(), size_t(5));
            // A further step after the end still reports completion, and the created list checked
            // below shows that it adds nothing.
            QVERIFY(insertion.step(1));
            const QStringList created =
                toFriend ? titles(insertion.createdFriendBooks()) : titles(insertion.createdBooks());
            // "Emma" matches the book that was there, and "dune" matches the "Dune" stored one
            // step earlier.
            QCOMPARE(created, QStringList({"Dune", "Atlas"}));
        }
        // Her own Emma plus Dune and Atlas; the pass into the own library left her books alone.
        QCOMPARE(mira->books().size(), size_t(3));

        // A friend library that goes while its list is stored takes no more books.
        auto *bo = context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Bo")));
        // Bo has no books to take in, so the first step already stores an entry, "Emma".
        ListInsertion insertion = ListInsertion::intoFriendLibrary(entries, *bo, context());
        QVERIFY(!insertion.step(1));
        context().remove(*bo);
        // With the library removed, step() reports completion although three entries are left. A
        // caller looping until true therefore ends, and the list of created books still holds what
        // was stored before.
        QVERIFY(insertion.step(1));
        QCOMPARE(titles(insertion.createdFriendBooks()), QStringList({"Emma"}));
    }

    // The import stores the outer spaces of title and author as they came; trimming, where wanted,
    // has to happen before the entries reach it.
    void newOwnBooksAreBare()
    {
        const auto made =
            LibraryImportService::importIntoOwnLibrary(entriesFrom({"  Dune |Frank Herbert "}), context());
        QCOMPARE(made.size(), size_t(1));
        const Book &book = *made[0];
        QCOMPARE(book.title(), QStringLiteral("  Dune "));
        QCOMPARE(book.author(), std::optional<QString>(QStringLiteral("Frank Herbert ")));
        QCOMPARE(book.quantity(), 1);
        QCOMPARE(book.dateAdded(), now);
        // Fields that a book list cannot supply stay unset until something else fills them.
        QVERIFY(!book.onWishlist() && !book.genre() && !book.location() && !book.storageLocation() &&
                !book.hasCoverImageData() && book.loans().empty());
        // A second import of the same list adds nothing.
        QVERIFY(LibraryImportService::importIntoOwnLibrary(entriesFrom({"  Dune |Frank Herbert "}), context()).empty());
    }

    // addFriendToPeople() returns true only when it creates a person. A match on the name,
    // ignoring case and outer white space, returns false but may still fill in missing contact
    // details.
    void friendJoinsPeople()
    {
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("ann"), std::nullopt, now));
        // Bo covers two cases at once: an empty contact, which counts as missing, and a person
        // marked as removed.
        auto *bo = context().insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QString(""), now));
        bo->setIsRemoved(true);

        QVERIFY(!LibraryImportService::addFriendToPeople(QStringLiteral("  Ann \n"), QStringLiteral(" ann@x.org"),
                                                         context()));
        // The name is trimmed for the match, but the contact is stored with its leading space.
        QCOMPARE(ann->contactInfo(), std::optional<QString>(QStringLiteral(" ann@x.org")));
        // Contact details that are already there are not overwritten.
        QVERIFY(
            !LibraryImportService::addFriendToPeople(QStringLiteral("ANN"), QStringLiteral("other@x.org"), context()));
        QCOMPARE(ann->contactInfo(), std::optional<QString>(QStringLiteral(" ann@x.org")));
        QVERIFY(!LibraryImportService::addFriendToPeople(QStringLiteral("bo"), QStringLiteral("bo@x.org"), context()));
        // A removed person is matched and gets the contact, yet stays removed; importing a friend
        // does not bring them back.
        QVERIFY(bo->isRemoved());
        QCOMPARE(bo->contactInfo(), std::optional<QString>(QStringLiteral("bo@x.org")));
        // A blank name creates nobody, so the count below stays at two, a figure that includes the
        // removed Bo.
        QVERIFY(!LibraryImportService::addFriendToPeople(QStringLiteral(" \t"), QStringLiteral("x@x.org"), context()));
        QCOMPARE(context().count<Borrower>(), 2);

        // A new person gets the trimmed name, and an empty contact is stored as none.
        QVERIFY(LibraryImportService::addFriendToPeople(QStringLiteral(" Cy "), QString(""), context()));
        // Relies on fetch() listing the newest person last.
        const auto cy = context().fetch<Borrower>().back();
        QCOMPARE(cy->name(), QStringLiteral("Cy"));
        QCOMPARE(cy->contactInfo(), std::optional<QString>());
        QCOMPARE(cy->dateAdded(), now);
    }

    // Friend libraries made from a plain list have no identifier to go by, so the trimmed name,
    // compared without case, decides which ones are replaced.
    void createFriendLibraryReplacesByName()
    {
        // Two of the three match " Ann " and must both go. Each holds one book, so the final count
        // shows whether the books went with their library.
        for (const char *name : {"ann", "ANN", "Bo"}) {
            auto *library =
                context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QString::fromUtf8(name)));
            context().insert(std::make_unique<FriendBook>(QStringLiteral("Old")))->setLibrary(library);
        }
        const auto result =
            LibraryImportService::createFriendLibrary(QStringLiteral(" Ann "), QStringLiteral("  "),
                                                      entriesFrom({"Emma", "emma", "Dune|Frank Herbert"}), context());
        // Repeats within the list are dropped here as in the own library: "emma" adds nothing
        // after "Emma".
        QCOMPARE(titles(result.books), QStringList({"Emma", "Dune"}));
        QVERIFY(result.addedToPeople);
        QCOMPARE(result.library->name(), QStringLiteral("Ann"));
        QCOMPARE(result.library->email(), std::optional<QString>());
        QCOMPARE(result.library->dateImported(), now);
        QCOMPARE(result.library->books().size(), size_t(2));
        for (const FriendBook *book : result.books)
            QVERIFY(book->wasAvailable());
        QStringList names;
        for (const FriendLibrary *library : context().fetch<FriendLibrary>())
            names.append(library->name());
        QCOMPARE(names, QStringList({"Bo", "Ann"}));
        // Bo's "Old" plus the new Emma and Dune; the books of the two replaced libraries are gone.
        QCOMPARE(context().count<FriendBook>(), 3);

        // A blank name still gives a result, but nobody joins the people, so Ann remains the
        // single person.
        const auto blank = LibraryImportService::createFriendLibrary(QStringLiteral(" "), std::nullopt, {}, context());
        QVERIFY(!blank.addedToPeople);
        QCOMPARE(context().count<Borrower>(), 1);
    }

    void structuredLibraryReplacesByIdentifier()
    {
        LibraryShareService::ParsedLibrary parsed;
        parsed.libraryID = QUuid::createUuid();
        parsed.ownerName = QStringLiteral("Ann");
        parsed.ownerEmail = QString("");
        parsed.exportDate = now.addDays(-3);
        // The last value tells whether the book is available. The two Emmas disagree on it, which
        // shows below which of them is kept.
        parsed.books = {{QStringLiteral("Emma"), std::nullopt, false},
                        {QStringLiteral("Dune"), QStringLiteral("Frank Herbert"), true},
                        {QStringLiteral("EMMA"), std::nullopt, true}};

        const auto first = LibraryImportService::importStructuredFriendLibrary(parsed, context());
        // Marks a book of the first import, so the second import can be seen to build new books
        // instead of carrying old ones over.
        first.books[0]->setCoverImageData(QByteArray("cover"));
        QVERIFY(first.addedToPeople);
        // The empty address becomes no contact for the person, whereas the library itself keeps
        // the empty string, as checked further down.
        QCOMPARE(context().fetch<Borrower>().front()->contactInfo(), std::optional<QString>());

        const auto second = LibraryImportService::importStructuredFriendLibrary(parsed, context());
        QVERIFY(!second.addedToPeople);
        // The replaced library can still be asked through the old pointer whether it was deleted.
        QVERIFY(first.library->isDeleted());
        QCOMPARE(context().count<FriendLibrary>(), 1);
        QCOMPARE(second.library->id(), parsed.libraryID);
        QCOMPARE(second.library->email(), std::optional<QString>(QString("")));
        QCOMPARE(second.library->exportDate(), parsed.exportDate);
        QCOMPARE(titles(second.books), QStringList({"Emma", "Dune"}));
        // The first Emma wins over the later "EMMA", so its "not available" stands.
        QVERIFY(!second.books[0]->wasAvailable());
        QVERIFY(!second.books[0]->hasCoverImageData());
        QCOMPARE(context().count<FriendBook>(), 2);
    }

    void fillInsChangeNothingAndFinish()
    {
        auto *covered = context().insert(std::make_unique<Book>(QStringLiteral("Covered")));
        covered->setCoverImageData(QByteArray("c"));
        auto *bare = context().insert(std::make_unique<Book>(QStringLiteral("Bare")));
        QVERIFY(context().save());

        int done = 0;
        // The callback reports that the work has ended, not that something was found. It also
        // comes for an empty list, so a caller may wait for it in either case.
        LibraryImportService::fetchOwnBookDetails({covered, bare}, [&done] { ++done; });
        LibraryImportService::fetchOwnBookDetails({}, [&done] { ++done; });
        QCOMPARE(done, 0); // they return at once and finish on the event loop
        QTRY_COMPARE(done, 2);
        LibraryImportService::fetchFriendBookCovers({});
        LibraryImportService::fetchBorrowedBookCovers(
            {context().insert(std::make_unique<BorrowedBook>(QStringLiteral("Borrowed")))});
        // These two calls take no callback here, so a short run of the event loop gives them the
        // chance to act before the check.
        QTest::qWait(10);
        QVERIFY(!bare->hasCoverImageData() && !bare->author() && !bare->genre());
    }

    void fillInStopsWithItsContext()
    {
        int done = 0;
        LibraryImportService::fetchOwnBookDetails({context().insert(std::make_unique<Book>(QStringLiteral("Bare")))},
                                                  [&done] { ++done; });
        // Closing must come before the event loop runs, while the work is still pending; the
        // callback is then dropped.
        m_library->close();
        // Without this wait the count would be zero simply because nothing had run yet.
        QTest::qWait(10);
        QCOMPARE(done, 0);
    }

private:
    ModelContext &context() { return m_library->context(); }

    // Owns the records behind the raw pointers in the tests; it is set from init() to cleanup()
    // only.
    std::unique_ptr<MemoryLibrary> m_library;
};

// Starts a QCoreApplication, whose event loop the waiting tests need, without requiring a display.
QTEST_GUILESS_MAIN(TestLibraryImport)
#include "tst_libraryimport.moc"
