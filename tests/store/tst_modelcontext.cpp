/*
 * Exercises a ModelContext through its public calls: records go in with insert and remove, links
 * are set on the dependent record, and the results are read back with fetch, the owners' lists and
 * the change signal. Graph builds a shared set of linked records and describe turns a context into
 * one line of text, so whole states can be compared before and after a delete, a rollback or a
 * reopen. Tests about persistence save, destroy the container, open the same StoreFixture again
 * and look at freshly fetched records. The others work in a single container, on disk or in
 * memory. Each test slot creates its own container, so no records are shared between tests.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "store/modelcontainer.h"
#include "support/storefixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace tomekeeper;

namespace {

// Keeps the order of the input, so comparing the result with a list also checks the fetch order.
// Use sortedTitles where order carries no meaning.
template <class T> QStringList titles(const std::vector<T *> &records)
{
    QStringList list;
    for (const T *record : records)
        list << record->title();
    return list;
}

template <class T> QStringList sortedTitles(const std::vector<T *> &records)
{
    QStringList list = titles(records);
    list.sort();
    return list;
}

// Gives null both when nothing matches and when several records share the title, so a duplicate
// cannot pass as a hit. Callers that dereference the result directly rely on the title being
// present exactly once.
template <class T> T *byTitle(ModelContext &context, const QString &title)
{
    const auto found = context.fetch<T>({[&](const T &r) { return r.title() == title; }, {}, {}});
    return found.size() == 1 ? found.front() : nullptr;
}

// Sorted, as to-many lists have no meaningful order.
QStringList loanNotes(const std::vector<Loan *> &loans)
{
    QStringList list;
    // A loan without notes shows up as "?" instead of an empty entry, which makes it visible in a
    // failed comparison.
    for (const Loan *loan : loans)
        list << loan->notes().value_or(QStringLiteral("?"));
    list.sort();
    return list;
}

// Sorts a copy by address. The order itself means nothing, but two lists then compare equal
// exactly when they hold the same objects, which is a stricter check than equal contents.
template <class T> std::vector<T *> asSet(std::vector<T *> records)
{
    std::ranges::sort(records);
    return records;
}

// Compares addresses only and does not read the record, so it can be asked about a deleted one as
// well as a live one.
template <class T> bool isListed(ModelContext &context, const T *record)
{
    const std::vector<T *> live = context.fetch<T>();
    return std::ranges::find(live, record) != live.end();
}

// Notes and return date are set while the loan is still held by the unique_ptr, so it enters the
// context complete. The returned pointer is non-owning, since ownership moves into insert.
Loan *lend(ModelContext &context, Book *book, Borrower *borrower, const QString &note, bool returned = false)
{
    auto loan = std::make_unique<Loan>(book, borrower, QDateTime::currentDateTimeUtc(), std::nullopt);
    loan->setNotes(note);
    if (returned)
        loan->setReturnDate(QDateTime::currentDateTimeUtc());
    return context.insert(std::move(loan));
}

// A small library with every relationship: two books, two people, three loans, two friends' libraries.
struct Graph {
    // The order of insertion matters: describe lists records as fetch returns them, and the
    // expected texts of the tests are written in this order. Nothing is saved here; a test that
    // needs a stored starting point calls save itself.
    explicit Graph(ModelContext &context)
    {
        dune = context.insert(std::make_unique<Book>(QStringLiteral("Dune")));
        emma = context.insert(std::make_unique<Book>(QStringLiteral("Emma")));
        ada = context.insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        ben = context.insert(std::make_unique<Borrower>(QStringLiteral("Ben")));
        lend(context, dune, ada, QStringLiteral("dune-ada"));
        lend(context, dune, ben, QStringLiteral("dune-ben returned"), true);
        lend(context, emma, ada, QStringLiteral("emma-ada"));
        north = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("North")));
        south = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("South")));
        for (const auto &[library, title] :
             {std::pair{north, QStringLiteral("N1")}, std::pair{north, QStringLiteral("N2")},
              std::pair{south, QStringLiteral("S1")}}) {
            auto friendBook = std::make_unique<FriendBook>(title);
            friendBook->setLibrary(library); // before insertion: the context links it on insert
            context.insert(std::move(friendBook));
        }
    }
    // Non-owning pointers into the context the graph was built in. After a container is reset and
    // reopened, the tests fetch again instead of using these.
    Book *dune;
    Book *emma;
    Borrower *ada;
    Borrower *ben;
    FriendLibrary *north;
    FriendLibrary *south;
};

// The whole graph as text, so that one comparison shows both sides of every relationship. To-many lists
// have no meaningful order, so they are compared sorted.
QString describe(ModelContext &context)
{
    // One part per record, grouped as books, borrowers, loans, libraries and friends' books. A
    // loan therefore appears three times: the one noted "emma-ada" is in "Emma:emma-ada", in Ada's
    // list and as "emma-ada>Emma/Ada". If only one side of a link is updated, these disagree with
    // the expected text. An owner without dependents leaves a bare "Emma:".
    QStringList parts;
    for (Book *book : context.fetch<Book>())
        parts << book->title() + QLatin1Char(':') + loanNotes(book->loans()).join(QLatin1Char(','));
    for (Borrower *borrower : context.fetch<Borrower>())
        parts << borrower->name() + QLatin1Char(':') + loanNotes(borrower->loans()).join(QLatin1Char(','));
    for (Loan *loan : context.fetch<Loan>()) {
        // A missing book or borrower prints as "-", so a loan that lost one owner is still listed
        // and shows which side is gone.
        parts << loan->notes().value_or(QString()) + QLatin1Char('>') +
                     (loan->book() ? loan->book()->title() : QStringLiteral("-")) + QLatin1Char('/') +
                     (loan->borrower() ? loan->borrower()->name() : QStringLiteral("-"));
    }
    for (FriendLibrary *library : context.fetch<FriendLibrary>())
        parts << library->name() + QLatin1Char(':') + sortedTitles(library->books()).join(QLatin1Char(','));
    for (FriendBook *book : context.fetch<FriendBook>())
        parts << book->title() + QLatin1Char('>') + (book->library() ? book->library()->name() : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The context's contract: one object per row, fetches, both sides of relationships, cascades,
// rollback and the per-turn change signal.
class TestModelContext : public QObject {
    Q_OBJECT

private slots:
    void identityMap()
    {
        StoreFixture store;
        QVERIFY(store.isValid());
        {
            // The surrounding block destroys this container before the store is opened again, so
            // the second half works with objects rebuilt from the saved rows and not with the ones
            // created here.
            auto container = store.open();
            QVERIFY(container);
            ModelContext &context = container->mainContext();
            Book *dune = context.insert(std::make_unique<Book>(QStringLiteral("Dune")));
            QVERIFY(dune->isLive());
            QCOMPARE(dune->modelContext(), &context);
            // Not saved yet, and already the one object a fetch returns.
            QCOMPARE(context.fetch<Book>(), std::vector<Book *>{dune});
            QCOMPARE(byTitle<Book>(context, QStringLiteral("Dune")), dune);
            QCOMPARE(context.count<Book>(), 1);
            Borrower *ada = context.insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
            lend(context, dune, ada, QStringLiteral("first"));
            lend(context, dune, ada, QStringLiteral("second"));
            QVERIFY(context.save());
        }
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        const std::vector<Book *> books = context.fetch<Book>();
        QCOMPARE(books.size(), size_t(1));
        // Vectors of pointers are compared, so this passes only if the second fetch hands out the
        // same object and not an equal copy.
        QCOMPARE(context.fetch<Book>(), books);
        Book *dune = books.front();
        const std::vector<Loan *> loans = context.fetch<Loan>();
        QCOMPARE(loans.size(), size_t(2));
        QVERIFY(loans[0] != loans[1]);
        // Relationships lead to the same objects the fetches return.
        QCOMPARE(asSet(dune->loans()), asSet(loans));
        for (Loan *loan : loans) {
            QCOMPARE(loan->book(), dune);
            QCOMPARE(loan->borrower(), context.fetch<Borrower>().front());
        }
        QCOMPARE(asSet(context.fetch<Borrower>().front()->loans()), asSet(loans));
        // Loading records and following their relationships must not count as a modification.
        QVERIFY(!context.hasChanges());
    }

    void unsortedOrderIsInsertionOrder()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        for (const char *title : {"C", "A", "D", "B"})
            context.insert(std::make_unique<Book>(QString::fromLatin1(title)));
        // The titles are deliberately out of alphabetical order, so a fetch that sorted by title
        // would fail here.
        QCOMPARE(titles(context.fetch<Book>()), QStringList({"C", "A", "D", "B"}));
        QVERIFY(context.save());

        // From here on the context holds an unsaved insert (E) and two unsaved deletes of stored
        // records (A and B). The fetch must reflect both kinds before any save, and the rollback
        // must undo both.
        context.insert(std::make_unique<Book>(QStringLiteral("E")));
        context.remove(*byTitle<Book>(context, QStringLiteral("A")));
        context.remove(*byTitle<Book>(context, QStringLiteral("B")));
        QCOMPARE(titles(context.fetch<Book>()), QStringList({"C", "D", "E"}));
        context.rollback();
        // Deleted records come back at their old places; the unsaved insert is gone.
        QCOMPARE(titles(context.fetch<Book>()), QStringList({"C", "A", "D", "B"}));

        context.insert(std::make_unique<Book>(QStringLiteral("F")));
        QCOMPARE(titles(context.fetch<Book>()), QStringList({"C", "A", "D", "B", "F"}));
        QVERIFY(context.save());
        // The reset has to come first. In the assignment alone, store.open() would run while the
        // old container still existed, and the old one would be destroyed only afterwards.
        container.reset();
        container = store.open();
        QCOMPARE(titles(container->mainContext().fetch<Book>()), QStringList({"C", "A", "D", "B", "F"}));
    }

    void fetchDescriptor_data()
    {
        // Qt Test runs fetchDescriptor once for each row. An empty "contains" leaves the predicate
        // unset and a negative limit leaves the limit unset, which keeps "no limit" apart from a
        // limit of 0.
        QTest::addColumn<QString>("contains");
        QTest::addColumn<bool>("byAuthor");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        // Titles are "<author letter><number>": equal authors must keep insertion order when sorted.
        const QStringList all{"b1", "a1", "c1", "b2", "a2", "b3"};
        QTest::newRow("everything") << QString() << false << -1 << all;
        QTest::newRow("predicate") << "b" << false << -1 << QStringList({"b1", "b2", "b3"});
        QTest::newRow("stable sort") << QString() << true << -1 << QStringList({"a1", "a2", "b1", "b2", "b3", "c1"});
        // Pins the order of the steps: "2" matches b2 and a2, sorting puts a2 first, and the limit
        // keeps it. Cutting to one record before sorting would give b2.
        QTest::newRow("predicate, sort, limit") << "2" << true << 1 << QStringList({"a2"});
        // Limiting first would take b1, a1, c1 and return them as a1, b1, c1; sorting all six
        // first gives a1, a2, b1.
        QTest::newRow("sort then limit") << QString() << true << 3 << QStringList({"a1", "a2", "b1"});
        QTest::newRow("limit 0") << QString() << false << 0 << QStringList();
        QTest::newRow("limit above count")
            << QString() << true << 100 << QStringList({"a1", "a2", "b1", "b2", "b3", "c1"});
        QTest::newRow("nothing matches") << "z" << true << 2 << QStringList();
    }
    void fetchDescriptor()
    {
        QFETCH(QString, contains);
        QFETCH(bool, byAuthor);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        auto container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(0);
        for (const char *title : {"b1", "a1", "c1", "b2", "a2", "b3"}) {
            Book *book = context.insert(std::make_unique<Book>(QString::fromLatin1(title)));
            // The author is the letter alone, so b1, b2 and b3 compare equal and only a stable
            // sort keeps them in that order. Nothing is saved in this test, so the descriptor has
            // to work on pending records and see values set after insertion.
            book->setAuthor(book->title().left(1));
        }
        FetchDescriptor<Book> descriptor;
        if (!contains.isEmpty())
            descriptor.predicate = [&](const Book &book) { return book.title().contains(contains); };
        // Dereferences the optional author without a check, which needs an author on each book.
        // The loop above sets one.
        if (byAuthor)
            descriptor.lessThan = [](const Book &a, const Book &b) { return *a.author() < *b.author(); };
        if (limit >= 0)
            descriptor.limit = limit;
        QCOMPARE(titles(context.fetch(descriptor)), expected);

        // A failed fetch and an empty result differ only in tryFetch, which returns no value on
        // failure. Plain fetch gives an empty list in both cases. Once the failure is switched
        // off, the same descriptor must work again.
        context.setFetchFailureForTesting(true);
        QVERIFY(!context.tryFetch(descriptor));
        QVERIFY(context.fetch(descriptor).empty());
        context.setFetchFailureForTesting(false);
        QCOMPARE(titles(*context.tryFetch(descriptor)), expected);
    }

    void relationshipsKeptOnBothSides()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        Graph graph(context);
        const QString initial = QStringLiteral("Dune:dune-ada,dune-ben returned Emma:emma-ada "
                                               "Ada:dune-ada,emma-ada Ben:dune-ben returned "
                                               "dune-ada>Dune/Ada dune-ben returned>Dune/Ben emma-ada>Emma/Ada "
                                               "North:N1,N2 South:S1 N1>North N2>North S1>South");
        QCOMPARE(describe(context), initial);

        // Re-pointing moves a dependent from one owner's list to the other's.
        Loan *loan = graph.dune->loans().front();
        loan->setBook(graph.emma);
        loan->setBorrower(graph.ben);
        // Each setter call has changed two lists. Dune goes from two loans to one and Emma from
        // one to two; Ada goes from two to one and Ben from one to two. The loan itself was only
        // told its new owners.
        QCOMPARE(loanNotes(graph.dune->loans()), QStringList({"dune-ben returned"}));
        QCOMPARE(loanNotes(graph.emma->loans()), QStringList({"dune-ada", "emma-ada"}));
        QCOMPARE(loanNotes(graph.ada->loans()), QStringList({"emma-ada"}));
        QCOMPARE(loanNotes(graph.ben->loans()), QStringList({"dune-ada", "dune-ben returned"}));
        FriendBook *s1 = graph.south->books().front();
        s1->setLibrary(graph.north);
        QCOMPARE(sortedTitles(graph.north->books()), QStringList({"N1", "N2", "S1"}));
        QVERIFY(graph.south->books().empty());
        // A friend's book may exist without a library. Clearing the link takes it out of the list
        // of North, its current owner, but does not delete it.
        s1->setLibrary(nullptr);
        QVERIFY(!s1->library());
        QCOMPARE(sortedTitles(graph.north->books()), QStringList({"N1", "N2"}));
        // Puts the links back to where they started before saving, so the stored state comes from
        // records that have been moved and returned.
        s1->setLibrary(graph.south);
        loan->setBook(graph.dune);
        loan->setBorrower(graph.ada);
        QVERIFY(context.save());
        const QString saved = describe(context);

        // A reopened store rebuilds both sides from the rows.
        container.reset();
        container = store.open();
        QVERIFY(container);
        QCOMPARE(describe(container->mainContext()), saved);
    }

    void dependentInsertedBeforeItsOwner()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        auto book = std::make_unique<Book>(QStringLiteral("Dune"));
        Borrower *ada = context.insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        // The loan points to a book the context does not hold yet. Moving the unique_ptr into
        // insert passes on the same heap object, so the loan's pointer stays valid, and inserting
        // the book must then pick up the loan that already refers to it.
        Loan *loan =
            context.insert(std::make_unique<Loan>(book.get(), ada, QDateTime::currentDateTimeUtc(), std::nullopt));
        Book *dune = context.insert(std::move(book));
        QCOMPARE(dune->loans(), std::vector<Loan *>{loan});
        // The cascade has to work over a link completed late, and the deleted loan must also leave
        // the list of its other owner, the borrower.
        context.remove(*dune);
        QVERIFY(loan->isDeleted());
        QVERIFY(ada->loans().empty());
    }

    void cascadingDelete_data()
    {
        QTest::addColumn<QString>("victim");
        QTest::addColumn<QString>("expected");
        // Dune takes both of its loans along, including the returned one. Ada keeps only emma-ada,
        // and Ben stays with an empty list, hence the bare "Ben:".
        QTest::newRow("book: its loans, open and returned; people stay")
            << "Dune"
            << "Emma:emma-ada Ada:emma-ada Ben: emma-ada>Emma/Ada North:N1,N2 South:S1 N1>North N2>North S1>South";
        // Ada's two loans are on different books, so both books lose an entry: Dune keeps Ben's
        // loan and Emma, whose only loan was Ada's, is left with none.
        QTest::newRow("borrower: their loans; books stay")
            << "Ada"
            << "Dune:dune-ben returned Emma: Ben:dune-ben returned dune-ben returned>Dune/Ben "
               "North:N1,N2 South:S1 N1>North N2>North S1>South";
        QTest::newRow("friend's library: its books only")
            << "North"
            << "Dune:dune-ada,dune-ben returned Emma:emma-ada Ada:dune-ada,emma-ada Ben:dune-ben returned "
               "dune-ada>Dune/Ada dune-ben returned>Dune/Ben emma-ada>Emma/Ada South:S1 S1>South";
    }
    void cascadingDelete()
    {
        QFETCH(QString, victim);
        QFETCH(QString, expected);
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        Graph graph(context);
        // Saved first, so that the rollback below has a stored state to return to and the final
        // delete has rows to remove.
        QVERIFY(context.save());
        const QString initial = describe(context);
        // Collected before the removal, because a later fetch no longer returns the deleted
        // dependents and their state could not be checked.
        const std::vector<Loan *> loans = context.fetch<Loan>();
        const std::vector<FriendBook *> friendBooks = context.fetch<FriendBook>();

        // The casts give the branches a common pointer type. Any victim other than "Dune" or "Ada"
        // selects North, so a new data row for another record needs a branch of its own.
        Record *record = victim == QLatin1String("Dune")  ? static_cast<Record *>(graph.dune)
                         : victim == QLatin1String("Ada") ? static_cast<Record *>(graph.ada)
                                                          : static_cast<Record *>(graph.north);
        context.remove(*record);
        QVERIFY(record->isDeleted());
        QCOMPARE(describe(context), expected);
        // Dependents that went with their owner stay readable as deleted objects.
        for (Loan *loan : loans)
            QCOMPARE(loan->isDeleted(), !isListed(context, loan));
        for (FriendBook *book : friendBooks)
            QCOMPARE(book->isDeleted(), !isListed(context, book));
        QVERIFY(context.hasChanges());

        // Rollback brings the owner and its dependents back, linked as before.
        context.rollback();
        QVERIFY(!context.hasChanges());
        QVERIFY(record->isLive());
        QCOMPARE(describe(context), initial);
        for (Loan *loan : loans)
            QVERIFY(loan->isLive());

        // Deletes the same object a second time, after it was restored, and saves. The reopened
        // store then shows that the cascade reached the dependents' rows and not just the objects
        // in memory.
        context.remove(*record);
        QVERIFY(context.save());
        container.reset();
        container = store.open();
        QVERIFY(container);
        QCOMPARE(describe(container->mainContext()), expected);
    }

    void rollback()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        Graph graph(context);
        // Saved with the graph, so the rollback has to bring back earlier image data and not
        // merely clear the new one.
        graph.dune->setCoverImageData(QByteArray("old cover"));
        QVERIFY(context.save());
        const QString initial = describe(context);
        Loan *loan = graph.dune->loans().front();

        // The edits mix plain values, a moved loan, new records linked to a stored borrower, and a
        // delete with a dependent, all pending at once. A single rollback has to undo them
        // together.
        graph.dune->setTitle(QStringLiteral("Dune Messiah"));
        graph.dune->setAuthor(QStringLiteral(""));
        graph.dune->setQuantity(7);
        graph.dune->setOnWishlist(true);
        graph.dune->setCoverImageData(QByteArray("new cover"));
        graph.ada->setContactInfo(QStringLiteral("ada@example.org"));
        loan->setReturnDate(QDateTime::currentDateTimeUtc());
        loan->setBook(graph.emma);
        Book *added = context.insert(std::make_unique<Book>(QStringLiteral("Added")));
        lend(context, added, graph.ben, QStringLiteral("new loan"));
        context.remove(*graph.south);
        QVERIFY(context.hasChanges());

        context.rollback();
        QVERIFY(!context.hasChanges());
        QCOMPARE(graph.dune->title(), QStringLiteral("Dune"));
        QCOMPARE(graph.dune->author(), std::nullopt);
        // Graph sets no author, quantity or wishlist flag, so the values expected here are those a
        // new Book starts with.
        QCOMPARE(graph.dune->quantity(), qint64(1));
        QVERIFY(!graph.dune->onWishlist());
        QCOMPARE(graph.dune->coverImageData(), QByteArray("old cover"));
        QCOMPARE(graph.ada->contactInfo(), std::nullopt);
        QVERIFY(loan->isOpen());
        QCOMPARE(loan->book(), graph.dune);
        QVERIFY(added->isDeleted());
        // The graph's three loans. The one lent on the added book must vanish with it, and Ben's
        // list must no longer contain it, which the describe comparison checks.
        QCOMPARE(context.count<Loan>(), 3);
        QCOMPARE(describe(context), initial);

        // Nothing of the rolled-back work reaches the disk with the next save.
        graph.emma->setTitle(QStringLiteral("Emma (annotated)"));
        QVERIFY(context.save());
        context.rollback(); // back to that save, not further
        QCOMPARE(graph.emma->title(), QStringLiteral("Emma (annotated)"));
        container.reset();
        container = store.open();
        QCOMPARE(titles(container->mainContext().fetch<Book>()), QStringList({"Dune", "Emma (annotated)"}));
        QCOMPARE(container->mainContext().count<Loan>(), 3);
        QCOMPARE(container->mainContext().count<FriendLibrary>(), 2);
    }

    void hasChanges()
    {
        auto container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(0);
        QVERIFY(!context.hasChanges());
        Book *book = context.insert(std::make_unique<Book>(QStringLiteral("Dune")));
        QVERIFY(context.hasChanges());
        // The insert and the delete cancel out, so hasChanges must go back to false without a
        // save. Removing a stored record, as done further down, does count as a change until it is
        // saved.
        context.remove(*book); // never saved: nothing left to write
        QVERIFY(!context.hasChanges());

        book = context.insert(std::make_unique<Book>(QStringLiteral("Emma")));
        QVERIFY(context.save());
        QVERIFY(!context.hasChanges());
        book->setTitle(QStringLiteral("Emma")); // the same value is no change
        QVERIFY(!context.hasChanges());
        book->setTitle(QStringLiteral("Persuasion"));
        QVERIFY(context.hasChanges());
        QVERIFY(context.save());
        context.remove(*book);
        QVERIFY(context.hasChanges());
        QVERIFY(context.save());
        QVERIFY(!context.hasChanges());
        QVERIFY(context.fetch<Book>().empty());
        QCOMPARE(book->title(), QStringLiteral("Persuasion")); // a deleted object stays readable
    }

    void changedOncePerTurn()
    {
        auto container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(0);
        Graph graph(context);
        QVERIFY(context.save());
        // Delivers the signal still queued from building the graph. Without this, it would reach
        // the spy and be counted with the edits below.
        StoreFixture::processQueuedEvents();
        QSignalSpy spy(&context, &ModelContext::changed);

        Loan *loan = graph.emma->loans().front();
        for (int i = 0; i < 5; ++i)
            graph.dune->setTitle(QStringLiteral("Dune %1").arg(i));
        graph.north->setName(QStringLiteral("Far North"));
        loan->setNotes(QStringLiteral("changed"));
        Book *added = context.insert(std::make_unique<Book>(QStringLiteral("Added")));
        context.remove(*graph.south);
        QCOMPARE(spy.count(), 0); // reported in the next turn, not from inside the setter
        StoreFixture::processQueuedEvents();
        QCOMPARE(spy.count(), 1);
        // A second pass shows that the signal was not queued once per edit.
        StoreFixture::processQueuedEvents();
        QCOMPARE(spy.count(), 1);

        // takeFirst also empties the spy, so the later counts start from zero again.
        const auto changes = spy.takeFirst().at(0).value<ChangeSet>();
        QVERIFY(changes.inserted.contains(added));
        QVERIFY(changes.deleted.contains(graph.south));
        QVERIFY(changes.updated.contains(graph.dune));
        QVERIFY(changes.updated.contains(graph.north));
        QVERIFY(changes.updated.contains(loan));
        // The loan's owners show values derived from it, so they are listed too.
        QVERIFY(changes.updated.contains(graph.emma));
        QVERIFY(changes.updated.contains(graph.ada));
        // Ben has a loan on Dune, whose title changed, yet he is not listed: a change to a book
        // does not spread through its loans to the borrowers.
        QVERIFY(!changes.updated.contains(graph.ben));
        // No borrower or friend's book was edited directly. Ada is reported through the changed
        // loan, and S1 was deleted along with South, so this also checks that indirect changes are
        // reported under their own entity.
        for (const EntityDescription *entity :
             {&Book::entityDescription(), &Borrower::entityDescription(), &Loan::entityDescription(),
              &FriendLibrary::entityDescription(), &FriendBook::entityDescription()})
            QVERIFY2(changes.touches(*entity), qPrintable(entity->name));
        QVERIFY(!changes.reset);

        // Re-pointing a loan touches the owner it left and the one it joined.
        loan->setBorrower(graph.ben);
        StoreFixture::processQueuedEvents();
        QCOMPARE(spy.count(), 1);
        const auto moved = spy.takeFirst().at(0).value<ChangeSet>();
        QVERIFY(moved.updated.contains(graph.ada));
        QVERIFY(moved.updated.contains(graph.ben));
        QVERIFY(moved.updated.contains(graph.emma));
        // Libraries changed only in the earlier turn, so finding one here would mean that the set
        // was not cleared after it was reported.
        QVERIFY(!moved.touches(FriendLibrary::entityDescription()));

        // A turn without changes stays silent; rollback reports a reset.
        StoreFixture::processQueuedEvents();
        QCOMPARE(spy.count(), 0);
        context.rollback();
        StoreFixture::processQueuedEvents();
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.takeFirst().at(0).value<ChangeSet>().reset);
    }
};

// Runs the tests with a QCoreApplication, which provides event delivery for the queued signal
// without needing a display. The moc file is included below because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestModelContext)
#include "tst_modelcontext.moc"
