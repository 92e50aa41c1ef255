/*
 * Exercises the store against real files, by writing records through one container and then
 * looking at the result through another container or a direct SQL query. Qt Test calls a slot
 * ending in _data first and then runs the slot of the same name once per row. Cases that need a
 * process to die or quit start this same executable again: runChildProcess() passes a switch, an
 * action and a path, and main() hands these to runChild() instead of running the tests.
 * StoreFixture supplies the path and the direct access to the file. Records belong to a
 * container's context, so their pointers must not outlive it.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "store/modelcontainer.h"
#include "support/storefixture.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

#include <csignal>
#include <limits>

using namespace tomekeeper;

namespace {

// Shared by both ends of the child call: runChildProcess() passes it as the first argument and
// main() looks for it in argv[1].
const char *const childSwitch = "--store-child";

// Returns the single record of a type. Both no record and more than one give null, so a duplicate
// is noticed as well as a loss.
template <class T> T *only(ModelContext &context)
{
    const std::vector<T *> all = context.fetch<T>();
    return all.size() == 1 ? all.front() : nullptr;
}

// Lists titles in the order fetch() returns them. The tests compare this with the order of
// insertion, so they also check that order survives a save and a reopen.
template <class T> QStringList titles(ModelContext &context)
{
    QStringList list;
    for (const T *record : context.fetch<T>())
        list << record->title();
    return list;
}

// Reaches the cover's storage through the field table instead of coverImageData(), so a test can
// ask where the bytes are without asking for the bytes themselves.
const ExternalBytes &coverBytes(Book &book)
{
    return Book::entityDescription().fields[Book::CoverImageData].externalBytes(book);
}

// What the child process does before it goes away without the usual clean-up.
int runChild(const QString &action, const QString &path)
{
    // Failures leave through distinct exit codes: 2 when the store does not open, 3 when the save
    // is refused, 4 when changes are still pending after quitting and 5 for an unknown action.
    // runChildProcess() prints the code and reports such an exit as a crash.
    Schema schema = LibrarySchema::schema();
    // The raised version must be in the schema before the store is opened, since opening is what
    // receives it. It is the same version that the "newer" row of badFilesAreRefusedUntouched()
    // writes by hand.
    if (action == QLatin1String("newer-killed"))
        schema.version = QStringLiteral("1.1.0");
    StoreError error;
    auto container = ModelContainer::open(path, schema, &error);
    if (!container)
        return 2;
    ModelContext &context = container->mainContext();
    // The actions below count on 0 meaning that no timed save happens, so that what reaches the
    // file comes from the explicit save or from quitting.
    context.setAutosaveDelay(0);
    if (action == QLatin1String("kill-after-save") || action == QLatin1String("newer-killed")) {
        context.insert(std::make_unique<Book>(QStringLiteral("Saved before the kill")));
        // The kill must come directly after a successful save. SIGKILL cannot be caught, so no
        // destructor or exit handler gets to finish the file.
        if (!context.save())
            return 3;
        ::kill(::getpid(), SIGKILL);
    } else if (action == QLatin1String("quit")) {
        context.insert(std::make_unique<Book>(QStringLiteral("Added before quitting")));
        // The quit is queued because quit() has no effect before exec() is running. By the time
        // exec() returns, the pending book must have been saved.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        // Leave without destroying the container: only the quit itself may have saved.
        ::_exit(context.hasChanges() ? 4 : 0);
    }
    // Reached when the action matches no branch; the other two branches end the process
    // themselves.
    return 5;
}

} // namespace

// Opening, saving and automatic saving of store files, and what a bad file does to opening.
class TestModelContainer : public QObject {
    Q_OBJECT

private:
    // The save's own thread and the worker thread that writes a large save behave alike.
    static void addWritingThreads()
    {
        // Shared by the _data slots of tests that must hold for both ways of writing. A test using
        // these rows has to call chooseWritingThread() before the saves it wants affected.
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("written on this thread") << false;
        QTest::newRow("written by the worker") << true;
    }
    static void chooseWritingThread(ModelContext &context)
    {
        // QFETCH reads the current row, so this works only from a test whose _data slot added the
        // inBackground column. A limit of one record makes even the tiny saves of these tests go
        // to the worker.
        QFETCH(bool, inBackground);
        if (inBackground)
            context.setBackgroundSaveRecordsForTesting(1);
    }

private slots:
    void valuesSurviveReopen_data()
    {
        // The optional columns keep "no value" apart from an empty or null value. A plain QString
        // could not tell the two apart in a comparison, because Qt treats a null and an empty
        // string as equal.
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<std::optional<QDateTime>>("date");
        QTest::addColumn<std::optional<QUuid>>("uuid");
        QTest::addColumn<bool>("flag");
        // The hour that occurs twice when the clocks go back; milliseconds must survive too.
        const QDateTime moment(QDate(2026, 10, 25), QTime(2, 30, 15, 123), QTimeZone("Europe/Berlin"));
        // Here no optional holds a value, so every optional field filled from this row has to come
        // back without one.
        QTest::newRow("absent") << std::optional<QString>() << qint64(0) << std::optional<QDateTime>()
                                << std::optional<QUuid>() << false;
        // The text is present but empty, the counterpart of the row above. The date is compared as
        // a moment in time, so storing the ambiguous local hour without its offset could bring it
        // back an hour off.
        QTest::newRow("empty") << std::optional<QString>(QString()) << qint64(1) << std::optional<QDateTime>(moment)
                               << std::optional<QUuid>(QUuid::createUuid()) << true;
        // Leading spaces, a tab and a newline must not be trimmed, and the highest 64-bit quantity
        // must not pass through a floating-point number. The UUID is present but null, which is
        // not the same as absent.
        QTest::newRow("largest") << std::optional<QString>(QStringLiteral("  spaced\ttext\n"))
                                 << std::numeric_limits<qint64>::max()
                                 << std::optional<QDateTime>(
                                        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC))
                                 << std::optional<QUuid>(QUuid()) << true;
        // Quotes, a semicolon and SQL words must come back as plain text, as must characters
        // outside the basic Unicode plane. The lowest 64-bit quantity and a date long before 1970
        // test the negative end.
        QTest::newRow("smallest") << std::optional<QString>(QStringLiteral("Ünïcødé “quotes” 📚 \"' ; DROP TABLE Book;"))
                                  << std::numeric_limits<qint64>::min()
                                  << std::optional<QDateTime>(QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC))
                                  << std::optional<QUuid>(QUuid::createUuid()) << false;
        // The explicit length of 3 keeps the text as a, NUL, b; without it the string would end at
        // the NUL. The date lies one millisecond before 1970 began, so its millisecond count is
        // -1.
        QTest::newRow("embedded nul") << std::optional<QString>(QString::fromUtf16(u"a\0b", 3)) << qint64(-1)
                                      << std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC))
                                      << std::optional<QUuid>() << true;
    }
    void valuesSurviveReopen()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(qint64, quantity);
        QFETCH(std::optional<QDateTime>, date);
        QFETCH(std::optional<QUuid>, uuid);
        QFETCH(bool, flag);
        StoreFixture store;
        const QUuid bookID = QUuid::createUuid();
        const QDateTime added = QDateTime::currentDateTime();
        {
            // The inner scope destroys this container before the second open, so the values
            // compared further down can only have come from the file.
            auto container = store.open();
            QVERIFY(container);
            ModelContext &context = container->mainContext();
            // A title is not optional, so the "absent" row falls back to "untitled". In the other
            // rows the title carries the same difficult text as the optional fields.
            Book *book = context.insert(std::make_unique<Book>(text.value_or(QStringLiteral("untitled"))));
            book->setId(bookID);
            book->setDateAdded(added);
            book->setQuantity(quantity);
            book->setOnWishlist(flag);
            // These eight setters share one signature, which lets a braced list of member pointers
            // drive the loop. A setter with another parameter type would need a call of its own.
            for (auto setter : {&Book::setAuthor, &Book::setNotes, &Book::setRawScanText, &Book::setWishlistFolder,
                                &Book::setGenre, &Book::setRawLocation, &Book::setStorageLocation, &Book::setTags})
                (book->*setter)(text);
            Borrower *borrower = context.insert(std::make_unique<Borrower>(QStringLiteral("Ada"), text));
            Loan *loan = context.insert(std::make_unique<Loan>(book, borrower, added, date));
            loan->setReturnDate(date);
            loan->setReminderDate(date);
            loan->setCloudLoanID(uuid);
            loan->setNotes(text);
            context.insert(std::make_unique<BorrowedBook>(QStringLiteral("Borrowed"), text, QStringLiteral("Ben"),
                                                          added, date, text, uuid, quantity));
            // The library and the deleted-book entry reuse the book's UUID on purpose: the same
            // identifier in different tables must not clash, and each must read back unchanged.
            auto library = std::make_unique<FriendLibrary>(bookID, QStringLiteral("Friend"), text, added, added, uuid);
            FriendLibrary *friendLibrary = context.insert(std::move(library));
            auto friendBook = std::make_unique<FriendBook>(QStringLiteral("Theirs"), text, flag);
            // The link is set while the friend book is still outside the context, and the insert
            // that follows has to keep it.
            friendBook->setLibrary(friendLibrary);
            context.insert(std::move(friendBook));
            context.insert(std::make_unique<DeletedBook>(bookID, added, QStringLiteral("Gone"), text));
            QVERIFY(context.save());
        }

        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        Book *book = only<Book>(context);
        // Checked before use because only() gives null when the count is not exactly one.
        QVERIFY(book);
        QCOMPARE(book->id(), bookID);
        QCOMPARE(book->title(), text.value_or(QStringLiteral("untitled")));
        QCOMPARE(book->dateAdded(), added);
        QCOMPARE(book->quantity(), quantity);
        QCOMPARE(book->onWishlist(), flag);
        // The getters stand in the same order as the setters above. What setRawLocation() stored
        // is read through location().
        for (const auto &value : {book->author(), book->notes(), book->rawScanText(), book->wishlistFolder(),
                                  book->genre(), book->location(), book->storageLocation(), book->tags()})
            QCOMPARE(value, text);
        QCOMPARE(only<Borrower>(context)->contactInfo(), text);
        Loan *loan = only<Loan>(context);
        // Compares pointers, not contents: after loading, the loan must refer to the very object
        // that fetch() returns for that book.
        QCOMPARE(loan->book(), book);
        QCOMPARE(loan->checkoutDate(), added);
        QCOMPARE(loan->dueDate(), date);
        QCOMPARE(loan->returnDate(), date);
        QCOMPARE(loan->reminderDate(), date);
        QCOMPARE(loan->cloudLoanID(), uuid);
        QCOMPARE(loan->notes(), text);
        BorrowedBook *borrowed = only<BorrowedBook>(context);
        QCOMPARE(borrowed->author(), text);
        QCOMPARE(borrowed->dateReturned(), date);
        QCOMPARE(borrowed->cloudLoanID(), uuid);
        QCOMPARE(borrowed->quantity(), quantity);
        FriendLibrary *friendLibrary = only<FriendLibrary>(context);
        QCOMPARE(friendLibrary->id(), bookID);
        QCOMPARE(friendLibrary->email(), text);
        QCOMPARE(friendLibrary->cloudUserID(), uuid);
        QCOMPARE(friendLibrary->exportDate(), added);
        QCOMPARE(only<FriendBook>(context)->author(), text);
        QCOMPARE(only<FriendBook>(context)->wasAvailable(), flag);
        QCOMPARE(only<FriendBook>(context)->library(), friendLibrary);
        QCOMPARE(only<DeletedBook>(context)->author(), text);
        QCOMPARE(only<DeletedBook>(context)->bookID(), bookID);

        // On disk, too, an absent text is not an empty one.
        const QVariant stored = StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT author FROM Book"));
        // The "absent" row must give an invalid QVariant and the "empty" row a valid one holding
        // an empty string. Reading the column directly shows this without the model classes in
        // between.
        QCOMPARE(stored.isValid(), text.has_value());
        if (text)
            QCOMPARE(stored.toString(), *text);
    }

    void failedSaveChangesNothing_data() { addWritingThreads(); }
    void failedSaveChangesNothing()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        chooseWritingThread(context);
        // The first save sets up a state with something for every kind of change: a book to edit,
        // a book to remove and a loan that depends on the removed book.
        Book *kept = context.insert(std::make_unique<Book>(QStringLiteral("Before")));
        Book *doomed = context.insert(std::make_unique<Book>(QStringLiteral("Doomed")));
        Borrower *ada = context.insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        context.insert(std::make_unique<Loan>(doomed, ada, QDateTime::currentDateTimeUtc(), std::nullopt));
        QVERIFY(context.save());

        // One save now has to carry an edited title, a new cover, an added book and a removal. If
        // only some of them reached the file, one of the checks on the second container would
        // fail.
        kept->setTitle(QStringLiteral("After"));
        kept->setCoverImageData(QByteArray("cover"));
        context.insert(std::make_unique<Book>(QStringLiteral("Added")));
        context.remove(*doomed);
        // Makes the coming save fail with this text. The injected kind keeps it apart from an
        // error reported by the database.
        context.setSaveFailureForTesting(QStringLiteral("The disk is full."));
        QVERIFY(!context.save());
        QCOMPARE(context.lastError().kind(), StoreError::Kind::Injected);
        QCOMPARE(context.lastError().description(), QStringLiteral("The disk is full."));
        // Still pending, in memory as the user left it.
        QVERIFY(context.hasChanges());
        QCOMPARE(titles<Book>(context), QStringList({"After", "Added"}));
        // The object of a removed record must stay usable while its removal is unsaved, since the
        // failed save may be retried or rolled back.
        QVERIFY(doomed->isDeleted());
        QCOMPARE(kept->coverImageData(), QByteArray("cover"));

        {
            // Another look at the file finds the last saved state.
            StoreError error;
            // A second container can be opened on the same file while the first still holds
            // unsaved changes. It sees the old title, both books, the loan and no cover.
            auto second = store.open(&error);
            QVERIFY2(second, qPrintable(error.description()));
            QCOMPARE(titles<Book>(second->mainContext()), QStringList({"Before", "Doomed"}));
            QCOMPARE(second->mainContext().count<Loan>(), 1);
            QVERIFY(!second->mainContext().fetch<Book>().front()->hasCoverImageData());
        }

        context.setSaveFailureForTesting(std::nullopt);
        // The retry needs no repeated edits: clearing the failure is enough, because the refused
        // save left the changes pending.
        QVERIFY(context.save());
        QVERIFY(!context.lastError().isError());
        QVERIFY(!context.hasChanges());
        auto third = store.open();
        QVERIFY(third);
        QCOMPARE(titles<Book>(third->mainContext()), QStringList({"After", "Added"}));
        // Nothing removed the loan directly. It is gone because its book was removed, so the count
        // falls from 1 to 0.
        QCOMPARE(third->mainContext().count<Loan>(), 0);
        QCOMPARE(third->mainContext().fetch<Book>().front()->coverImageData(), QByteArray("cover"));
    }

    void databaseErrorRollsBackWholeSave_data() { addWritingThreads(); }
    void databaseErrorRollsBackWholeSave()
    {
        // SQLite itself refuses a row in the middle of a save, after other rows went in: a row written
        // behind the store's back takes the identifier the third new book is about to get.
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        chooseWritingThread(context);
        Book *kept = context.insert(std::make_unique<Book>(QStringLiteral("Before")));
        QVERIFY(context.save());
        // Relies on identifiers being handed out one after another. If the kept book has 1, the
        // new ones get 2, 3 and 4, and the intruder takes 1 + 3 = 4, so First and Second go in
        // before Third collides.
        const QString intruder = QStringLiteral("INSERT INTO Book (pk, id, title, dateAdded, onWishlist, quantity) "
                                                "VALUES (%1, 'X', 'Intruder', 0, 0, 1)")
                                     .arg(kept->persistentID() + 3);
        StoreFixture::execute(store.storePath(), intruder);
        kept->setTitle(QStringLiteral("After"));
        // The cover is kept in a table of its own, so this save touches more than the Book table
        // before it fails.
        context.insert(std::make_unique<Book>(QStringLiteral("First")))->setCoverImageData(QByteArray("cover"));
        context.insert(std::make_unique<Book>(QStringLiteral("Second")));
        context.insert(std::make_unique<Book>(QStringLiteral("Third")));
        QVERIFY(!context.save());
        // The kind shows that SQLite refused the row, not the injected failure of the previous
        // test.
        QCOMPARE(context.lastError().kind(), StoreError::Kind::Database);
        QVERIFY(!context.lastError().description().isEmpty());
        QVERIFY(context.hasChanges());
        {
            auto second = store.open();
            QVERIFY(second);
            // The edited title is back to "Before" and neither First nor Second is there. The
            // cover table is checked too, because a rollback that covered just the Book table
            // would leave First's cover without an owner.
            QCOMPARE(titles<Book>(second->mainContext()), QStringList({"Before", "Intruder"}));
            QCOMPARE(StoreFixture::queryValue(store.storePath(),
                                              QStringLiteral("SELECT count(*) FROM \"Book.coverImageData\"")),
                     QVariant(qint64(0)));
        }

        // With the intruder gone, the same pending changes must go through unchanged, cover
        // included.
        StoreFixture::execute(store.storePath(), QStringLiteral("DELETE FROM Book WHERE title = 'Intruder'"));
        QVERIFY2(context.save(), qPrintable(context.lastError().description()));
        auto third = store.open();
        QVERIFY(third);
        QCOMPARE(titles<Book>(third->mainContext()), QStringList({"After", "First", "Second", "Third"}));
        QCOMPARE(third->mainContext().fetch<Book>()[1]->coverImageData(), QByteArray("cover"));
    }

    void coverBytesAreReadLazily()
    {
        StoreFixture store;
        const QByteArray cover = QByteArray(64 * 1024, 'c');
        {
            auto container = store.open();
            ModelContext &context = container->mainContext();
            Book *book = context.insert(std::make_unique<Book>(QStringLiteral("With cover")));
            // Setting a cover does not write it; until the save, the getter answers from memory.
            book->setCoverImageData(cover);
            QCOMPARE(book->coverImageData(), cover); // unsaved bytes are in memory
            QVERIFY(context.save());
            // Once written, the bytes leave memory.
            QCOMPARE(coverBytes(*book).state(), ExternalBytes::State::Stored);
            QVERIFY(coverBytes(*book).memoryBytes().isEmpty());
            QCOMPARE(book->coverImageData(), cover);
            // Together with the first book these give the three cases to tell apart after
            // reopening: a cover with bytes, no cover at all and a cover of zero bytes.
            context.insert(std::make_unique<Book>(QStringLiteral("Without")));
            context.insert(std::make_unique<Book>(QStringLiteral("Empty")))->setCoverImageData(QByteArray());
            QVERIFY(context.save());
        }

        auto container = store.open();
        ModelContext &context = container->mainContext();
        const std::vector<Book *> books = context.fetch<Book>();
        QCOMPARE(books.size(), size_t(3));
        Book *with = books[0];
        Book *without = books[1];
        Book *empty = books[2];
        // The state is asked for before any cover is read, so it shows what opening alone leaves
        // behind.
        QCOMPARE(coverBytes(*with).state(), ExternalBytes::State::Stored);
        QVERIFY(with->hasCoverImageData());
        QCOMPARE(coverBytes(*without).state(), ExternalBytes::State::Absent);
        QVERIFY(!without->hasCoverImageData());
        QCOMPARE(without->coverImageData(), std::nullopt);
        QVERIFY(empty->hasCoverImageData());
        QCOMPARE(empty->coverImageData(), QByteArray()); // present and empty, not absent

        // Nothing was read at open: bytes changed behind the store's back since then are what a read finds.
        StoreFixture::execute(store.storePath(),
                              QStringLiteral("UPDATE \"Book.coverImageData\" SET bytes = x'C0FFEE' WHERE owner = %1")
                                  .arg(with->persistentID()));
        QCOMPARE(with->coverImageData(), QByteArray::fromHex("C0FFEE"));
        QCOMPARE(coverBytes(*with).state(), ExternalBytes::State::Stored); // and reading keeps them out of memory

        // Covers the three changes a stored cover can go through: replaced, added where there was
        // none, and taken away with nullopt.
        with->setCoverImageData(QByteArray("replaced"));
        without->setCoverImageData(QByteArray("added"));
        empty->setCoverImageData(std::nullopt);
        QVERIFY(context.save());
        // Closed explicitly first, because a plain assignment would open the new container while
        // the old one was still alive. The book pointers from before are invalid from here on.
        container.reset();
        container = store.open();
        const std::vector<Book *> reopened = container->mainContext().fetch<Book>();
        QCOMPARE(reopened[0]->coverImageData(), QByteArray("replaced"));
        QCOMPARE(reopened[1]->coverImageData(), QByteArray("added"));
        QVERIFY(!reopened[2]->hasCoverImageData());
        QCOMPARE(reopened[2]->coverImageData(), std::nullopt);
        // The replaced and the added cover make two rows. The empty cover had a row as well until
        // nullopt removed it.
        QCOMPARE(
            StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT count(*) FROM \"Book.coverImageData\"")),
            QVariant(qint64(2)));

        // Deleting the record takes its bytes along.
        container->mainContext().remove(*reopened[0]);
        QVERIFY(container->mainContext().save());
        QCOMPARE(
            StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT count(*) FROM \"Book.coverImageData\"")),
            QVariant(qint64(1)));
    }

    void unsavedCoversPastTheMemoryAllowanceWaitOnDisk_data() { addWritingThreads(); }
    void unsavedCoversPastTheMemoryAllowanceWaitOnDisk()
    {
        StoreFixture store;
        auto container = store.open();
        ModelContext &context = container->mainContext();
        chooseWritingThread(context);
        // From here on unsaved covers may take up 1000 bytes of memory. Covers of 600 bytes are
        // used so that one fits and two do not.
        context.setUnsavedExternalBytesInMemoryForTesting(1000);
        Book *kept = context.insert(std::make_unique<Book>(QStringLiteral("Kept")));
        kept->setCoverImageData(QByteArray(600, 'k'));
        QVERIFY(context.save());

        std::vector<Book *> books;
        // Cover a takes 600 of the 1000 bytes and stays in memory. Cover b would bring the total
        // to 1200, so it goes to disk, as do c and d. The first cover of the kept book no longer
        // counts, since its save moved it out of memory.
        for (char c = 'a'; c < 'e'; ++c) {
            books.push_back(context.insert(std::make_unique<Book>(QString(QLatin1Char(c)))));
            books.back()->setCoverImageData(QByteArray(600, c));
        }
        // Replacing a cover that is already stored is held to the same allowance: 600 more bytes
        // do not fit beside cover a, so this one waits on disk too.
        kept->setCoverImageData(QByteArray(600, 'z'));
        QCOMPARE(coverBytes(*books[0]).state(), ExternalBytes::State::InMemory);
        QCOMPARE(coverBytes(*books[1]).state(), ExternalBytes::State::Spilled);
        QCOMPARE(coverBytes(*kept).state(), ExternalBytes::State::Spilled);
        QVERIFY(coverBytes(*books[3]).memoryBytes().isEmpty());
        // Where the bytes wait must not matter to a reader: the getter fetches spilled ones back.
        QCOMPARE(books[3]->coverImageData(), QByteArray(600, 'd'));

        // A failed save keeps them waiting; the next one writes them all.
        context.setSaveFailureForTesting(QStringLiteral("disk full"));
        QVERIFY(!context.save());
        context.setSaveFailureForTesting(std::nullopt);
        QCOMPARE(books[2]->coverImageData(), QByteArray(600, 'c'));
        QVERIFY(context.save());
        QCOMPARE(coverBytes(*books[2]).state(), ExternalBytes::State::Stored);

        // A rollback drops spilled bytes with the records that held them.
        for (int i = 0; i < 3; ++i)
            context.insert(std::make_unique<Book>(QStringLiteral("Dropped")))->setCoverImageData(QByteArray(600, 'x'));
        context.rollback();
        // Destroying a container saves pending changes, so anything left over here would show up
        // as extra books after the reopen.
        QVERIFY(!context.hasChanges());

        container.reset();
        container = store.open();
        const std::vector<Book *> reopened = container->mainContext().fetch<Book>();
        // Five books are the kept one and a to d. The loop below matches index 1 to 'a' and index
        // 4 to 'd'.
        QCOMPARE(reopened.size(), size_t(5));
        QCOMPARE(reopened[0]->coverImageData(), QByteArray(600, 'z'));
        for (size_t i = 1; i < reopened.size(); ++i)
            QCOMPARE(reopened[i]->coverImageData(), QByteArray(600, char('a' + i - 1)));
    }

    void changesWhileABackgroundSaveWritesStayPending_data()
    {
        // The columns say whether the write fails, whether a second save runs during it, and
        // whether the test ends with a rollback instead of another save.
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("savedMeanwhile");
        QTest::addColumn<bool>("rolledBack");
        QTest::newRow("written") << false << false << false;
        QTest::newRow("refused, then saved") << true << false << false;
        QTest::newRow("refused, then rolled back") << true << false << true;
        QTest::newRow("saved again meanwhile") << false << true << false;
    }
    void changesWhileABackgroundSaveWritesStayPending()
    {
        QFETCH(bool, fails);
        QFETCH(bool, savedMeanwhile);
        QFETCH(bool, rolledBack);
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        // A limit of one record sends even these small saves to the worker, which the test needs
        // in order to change records while a save is under way.
        context.setBackgroundSaveRecordsForTesting(1);
        Book *saved = context.insert(std::make_unique<Book>(QStringLiteral("Saved")));
        QVERIFY(context.save());

        saved->setTitle(QStringLiteral("Renamed"));
        Book *added = context.insert(std::make_unique<Book>(QStringLiteral("Added")));
        added->setCoverImageData(QByteArray("first cover"));
        Book *dropped = context.insert(std::make_unique<Book>(QStringLiteral("Dropped")));
        // Must be connected before the save starts, or the first progress signal, which has to
        // report 0, would be missed.
        QSignalSpy progress(&context, &ModelContext::saveProgress);
        bool ranMeanwhile = false;
        // Runs while save() is busy. Nothing counts as changed at first, because the save has
        // already taken over the earlier edits; the edits made here are new ones on top. In the
        // last row a save is even started from inside the running one.
        context.setWhileSavingForTesting([&] {
            ranMeanwhile = true;
            QVERIFY(!context.hasChanges());
            saved->setTitle(QStringLiteral("Renamed twice"));
            added->setCoverImageData(QByteArray("second cover"));
            context.remove(*dropped);
            context.insert(std::make_unique<Book>(QStringLiteral("Later")));
            if (savedMeanwhile)
                QVERIFY(context.save());
        });
        if (fails)
            context.setSaveFailureForTesting(QStringLiteral("The disk is full."));
        // The result belongs to the write that was begun here and says nothing about the edits
        // made meanwhile. Those stay pending whether it succeeds or fails, unless the inner save
        // has written them.
        QCOMPARE(context.save(), !fails);
        QVERIFY(ranMeanwhile);
        QCOMPARE(context.hasChanges(), !savedMeanwhile);
        QCOMPARE(titles<Book>(context), QStringList({"Renamed twice", "Added", "Later"}));
        QCOMPARE(added->coverImageData(), QByteArray("second cover"));
        QVERIFY(dropped->isDeleted());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first().at(0).value<qsizetype>(), qsizetype(0));
        {
            auto second = store.open();
            QVERIFY(second);
            // A refused write leaves just "Saved". A successful one holds the records as they were
            // at its start, so "Dropped" is still on disk although memory has already removed it.
            // The inner save brings the file up to the state in memory.
            const QStringList onDisk = fails            ? QStringList({"Saved"})
                                       : savedMeanwhile ? QStringList({"Renamed twice", "Added", "Later"})
                                                        : QStringList({"Renamed", "Added", "Dropped"});
            QCOMPARE(titles<Book>(second->mainContext()), onDisk);
            // The write holds each record as it was when the save began.
            if (!fails && !savedMeanwhile)
                QCOMPARE(second->mainContext().fetch<Book>()[1]->coverImageData(), QByteArray("first cover"));
        }

        context.setSaveFailureForTesting(std::nullopt);
        if (rolledBack) {
            // After a refused save, a rollback has to undo both the edits that save was carrying
            // and those made while it ran, which leads back to the single book of the first save.
            context.rollback();
            QCOMPARE(titles<Book>(context), QStringList({"Saved"}));
            QVERIFY(!context.hasChanges());
            // A save with nothing pending succeeds and leaves the file as it is.
            QVERIFY(context.save());
            QCOMPARE(titles<Book>(store.open()->mainContext()), QStringList({"Saved"}));
            return;
        }
        // Where the inner save already wrote everything this has nothing to do; in the other rows
        // it writes the edits made meanwhile, and after a refusal the older ones too. All three
        // end in the same file.
        QVERIFY(context.save());
        QVERIFY(!context.hasChanges());
        auto third = store.open();
        QVERIFY(third);
        QCOMPARE(titles<Book>(third->mainContext()), QStringList({"Renamed twice", "Added", "Later"}));
        QCOMPARE(third->mainContext().fetch<Book>()[1]->coverImageData(), QByteArray("second cover"));
    }

    void largeTablesLoadWholeInOrder()
    {
        // Tables this large are read in ranges on several connections at once.
        constexpr int count = 8'500;
        StoreFixture store;
        {
            auto container = store.open();
            QVERIFY(container);
            ModelContext &context = container->mainContext();
            std::vector<Borrower *> people;
            for (int i = 0; i < 7; ++i)
                people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i))));
            for (int i = 0; i < count; ++i) {
                Book *book = context.insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(i)));
                // Loan i belongs to book i and to person i modulo 7, so the expected partner of
                // each record can be worked out again after loading: loan 8 must point to book 8
                // and Person 1.
                context.insert(
                    std::make_unique<Loan>(book, people[size_t(i % 7)], QDateTime::currentDateTimeUtc(), std::nullopt));
            }
            QVERIFY(context.save());
        }
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        const std::vector<Book *> books = context.fetch<Book>();
        // A row missed or read twice where two ranges meet would change this count, and ranges
        // joined in the wrong order would break the titles below.
        QCOMPARE(books.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(books[size_t(i)]->title(), QStringLiteral("Book %1").arg(i));
            QCOMPARE(books[size_t(i)]->loans().size(), size_t(1));
        }
        const std::vector<Loan *> loans = context.fetch<Loan>();
        QCOMPARE(loans.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            // Pointer equality shows that links between separately read tables end up at the
            // loaded objects.
            QCOMPARE(loans[size_t(i)]->book(), books[size_t(i)]);
            QCOMPARE(loans[size_t(i)]->borrower()->name(), QStringLiteral("Person %1").arg(i % 7));
        }
        // The next insert follows the last loaded one.
        Book *next = context.insert(std::make_unique<Book>(QStringLiteral("Next")));
        // A new identifier must lie above every loaded one, otherwise the next insert could
        // collide with an existing row or sort before it.
        QVERIFY(next->persistentID() > books.back()->persistentID());
    }

    void savesAutomatically()
    {
        StoreFixture store;
        auto container = store.open();
        QVERIFY(container);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(50);
        QSignalSpy failures(&context, &ModelContext::saveFailed);
        Book *book = context.insert(std::make_unique<Book>(QStringLiteral("Dune")));
        QVERIFY(context.hasChanges());
        // Nothing can have been written yet: the delayed save needs the event loop, which does not
        // run before the QTRY macro below.
        QCOMPARE(StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT count(*) FROM Book")),
                 QVariant(qint64(0)));
        // Waits by processing events, which is what lets the delayed save happen. The 5 seconds
        // are just an upper limit for slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(!context.hasChanges(), 5000);
        QCOMPARE(StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT title FROM Book")),
                 QVariant(QStringLiteral("Dune")));

        // A failing automatic save keeps the changes and says so.
        context.setSaveFailureForTesting(QStringLiteral("No space left."));
        book->setTitle(QStringLiteral("Dune Messiah"));
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 5000);
        QCOMPARE(failures.first().at(0).value<StoreError>().description(), QStringLiteral("No space left."));
        QVERIFY(context.hasChanges());
        // It is tried again without another change, and a save that works says so.
        QSignalSpy saves(&context, &ModelContext::saved);
        context.setSaveFailureForTesting(std::nullopt);
        // No edit is made between the failure and this wait, so the save that ends it must be a
        // retry started by the context.
        QTRY_VERIFY_WITH_TIMEOUT(!context.hasChanges(), 5000);
        QCOMPARE(saves.count(), 1);
        // A further edit shows that saving on a delay still works after a failure and a retry.
        book->setNotes(QStringLiteral("try again"));
        QTRY_VERIFY_WITH_TIMEOUT(!context.hasChanges(), 5000);
        QCOMPARE(StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT title FROM Book")),
                 QVariant(QStringLiteral("Dune Messiah")));

        // Destroying the container saves what is pending.
        context.setAutosaveDelay(0);
        // The event loop does not run between this edit and the reset, so the new title can reach
        // the file just through the destruction of the container.
        book->setTitle(QStringLiteral("Children of Dune"));
        container.reset();
        QCOMPARE(StoreFixture::queryValue(store.storePath(), QStringLiteral("SELECT title FROM Book")),
                 QVariant(QStringLiteral("Children of Dune")));
    }

    void childProcessKeepsChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("crashes");
        QTest::addColumn<QString>("title");
        QTest::newRow("killed right after save") << "kill-after-save" << true << "Saved before the kill";
        QTest::newRow("quit without saving") << "quit" << false << "Added before quitting";
    }
    void childProcessKeepsChanges()
    {
        QFETCH(QString, action);
        QFETCH(bool, crashes);
        QFETCH(QString, title);
        StoreFixture store;
        // Each run adds one book with the same title, so one is expected after the first run and
        // two after the second. The container closes at the end of the loop body, before the next
        // child starts.
        for (int run = 1; run <= 2; ++run) {
            // A child that failed or timed out is also reported as CrashExit, so in the "killed"
            // row it is the title check below that proves the book was saved first.
            QCOMPARE(runChildProcess(action, store.storePath()), crashes ? QProcess::CrashExit : QProcess::NormalExit);

            // The second run opens what the first one left behind, possibly with a write-ahead log.
            StoreError error;
            auto container = store.open(&error);
            QVERIFY2(container, qPrintable(error.description()));
            QCOMPARE(titles<Book>(container->mainContext()), QStringList(run, title));
        }
    }

    void badFilesAreRefusedUntouched_data()
    {
        QTest::addColumn<QString>("setup");
        // The kind matters as much as the refusal: it separates a file that is no store, a store
        // that is broken and a store whose version does not fit.
        QTest::addColumn<StoreError::Kind>("kind");
        QTest::newRow("text file") << "text" << StoreError::Kind::NotAStore;
        QTest::newRow("random bytes after an SQLite header") << "corrupt" << StoreError::Kind::NotAStore;
        QTest::newRow("truncated store") << "truncated" << StoreError::Kind::Damaged;
        QTest::newRow("damaged rows") << "damaged" << StoreError::Kind::Damaged;
        QTest::newRow("someone else's tables") << "foreign" << StoreError::Kind::NotAStore;
        QTest::newRow("newer schema version") << "newer" << StoreError::Kind::NewerSchema;
        QTest::newRow("older schema version") << "older" << StoreError::Kind::UnsupportedSchema;
        QTest::newRow("newer version killed, log left") << "newer-killed" << StoreError::Kind::NewerSchema;
        QTest::newRow("a folder") << "folder" << StoreError::Kind::NotAStore;
    }
    void badFilesAreRefusedUntouched()
    {
        QFETCH(QString, setup);
        QFETCH(StoreError::Kind, kind);
        StoreFixture store;
        const QString path = store.storePath();
        // Opening with WriteOnly empties an existing file first, and the QFile closes on return,
        // so the bytes are on disk before the store is opened.
        const auto writeFile = [&](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // Makes a store large enough to damage in the middle: 200 books with 200 characters of
        // notes and 500 bytes of cover come to at least 140,000 bytes. The container closes on
        // return, so the file can then be altered directly.
        const auto makeStore = [&] {
            auto container = store.open();
            QVERIFY(container);
            for (int i = 0; i < 200; ++i) {
                Book *book = container->mainContext().insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(i)));
                book->setNotes(QString(200, QLatin1Char('n')));
                book->setCoverImageData(QByteArray(500, 'x'));
            }
            QVERIFY(container->mainContext().save());
        };
        if (setup == QLatin1String("text")) {
            writeFile("My books:\nDune\nEmma\n");
        } else if (setup == QLatin1String("corrupt")) {
            // The explicit length of 16 keeps the NUL that ends SQLite's file signature. The fixed
            // seed gives the same bytes in every run, so a failure can be repeated.
            QByteArray bytes("SQLite format 3\0", 16);
            QRandomGenerator random(2026);
            while (bytes.size() < 8192)
                bytes.append(char(random.bounded(256)));
            writeFile(bytes);
        } else if (setup == QLatin1String("truncated")) {
            makeStore();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // An SQLite file header is 100 bytes long. What is left still identifies itself as a
            // database but has lost its pages, hence "damaged" and not "no store".
            const QByteArray head = file.read(100);
            file.close();
            writeFile(head);
        } else if (setup == QLatin1String("damaged")) {
            // The header and the table of contents are fine; pages of book rows are not.
            makeStore();
            QFile file(path);
            // ReadWrite keeps the existing contents, so just the bytes from 24 KiB up to 40 KiB
            // are overwritten. The size check makes sure that stretch lies well inside the file.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.size() > 64 * 1024);
            QVERIFY(file.seek(24 * 1024));
            file.write(QByteArray(16 * 1024, '\xA5'));
        } else if (setup == QLatin1String("foreign")) {
            // A sound database that lacks the store's own tables must be turned down without
            // adding any to it.
            StoreFixture::execute(path, QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                                                       "INSERT INTO notes (body) VALUES ('keep me');"));
        } else if (setup == QLatin1String("newer") || setup == QLatin1String("older")) {
            makeStore();
            // The books stay intact and just the recorded version changes, so the refusal can rest
            // on nothing but the version.
            StoreFixture::execute(path,
                                  QStringLiteral("UPDATE quillory_store SET value = '%1' WHERE key = 'schemaVersion'")
                                      .arg(setup == QLatin1String("newer") ? "1.1.0" : "0.9.0"));
        } else if (setup == QLatin1String("newer-killed")) {
            // A newer version of the program was killed: its last saves are still in the write-ahead log.
            QCOMPARE(runChildProcess(setup, path), QProcess::CrashExit);
            // Confirms that the kill left the log in place. The refusal then has to take the log
            // into account and still not fold it into the main file.
            QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        // The image covers contents, modification time and folder entries, so a side file such as
        // a log or a journal left by the attempt would be noticed as well.
        const StoreFixture::FileImage before = StoreFixture::image(path);
        QTest::qWait(20); // a write during the attempt would show in the modification time

        StoreError error;
        QVERIFY(!store.open(&error));
        QCOMPARE(error.kind(), kind);
        QVERIFY(!error.description().isEmpty());
        const StoreFixture::FileImage after = StoreFixture::image(path);
        QVERIFY(after.bytes == before.bytes);
        QCOMPARE(after.modified, before.modified);
        QCOMPARE(after.folderEntries, before.folderEntries);
    }

private:
    // Runs this executable as the child; a normal exit must also be a successful one.
    static QProcess::ExitStatus runChildProcess(const QString &action, const QString &path)
    {
        // A nonzero exit code is returned as CrashExit, so comparing the result with NormalExit is
        // enough for a caller to know that the child succeeded.
        QProcess child;
        // The child's error output goes straight to this process's own, so its messages show up in
        // the test log.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childSwitch), action, path});
        // Also false when the child could not be started. A child still running after 60 seconds
        // is killed when the QProcess is destroyed.
        if (!child.waitForFinished(60000))
            return QProcess::CrashExit;
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0)
            qWarning("child %s exited with %d", qPrintable(action), child.exitCode());
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0 ? QProcess::CrashExit
                                                                                   : child.exitStatus();
    }

private slots:
    void emptyFileBecomesFreshStore_data()
    {
        QTest::addColumn<bool>("headerOnly");
        QTest::newRow("zero bytes") << false;
        QTest::newRow("a database without tables, as when creating one was cut short") << true;
    }
    void emptyFileBecomesFreshStore()
    {
        QFETCH(bool, headerOnly);
        StoreFixture store;
        if (headerOnly) {
            // Switching the journal mode makes SQLite write a file header without creating a
            // table, which gives a file that is not empty but holds no data.
            StoreFixture::execute(store.storePath(), QStringLiteral("PRAGMA journal_mode=WAL"));
            QVERIFY(QFileInfo(store.storePath()).size() > 0);
        } else {
            // Opening for writing is enough to create the file; closing it again without a write
            // leaves zero bytes.
            QFile file(store.storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        StoreError error;
        auto container = store.open(&error);
        QVERIFY2(container, qPrintable(error.description()));
        QCOMPARE(container->mainContext().count<Book>(), 0);
        container->mainContext().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        QVERIFY(container->mainContext().save());
        // The second open shows that the file has become a complete store, not merely one usable
        // by the container that set it up.
        container.reset();
        container = store.open(&error);
        QVERIFY2(container, qPrintable(error.description()));
        QCOMPARE(titles<Book>(container->mainContext()), QStringList({"Dune"}));
    }
};

int main(int argc, char **argv)
{
    // Created before the two roles part, because the child needs an application object for its
    // event loop and the tests need one for timers and for the path of the executable.
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the switch, the action and the path. Anything else goes to
    // Qt Test, so its usual options for choosing tests keep working.
    if (argc == 4 && qstrcmp(argv[1], childSwitch) == 0)
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestModelContainer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_modelcontainer.moc"
