/*
 * Checks what happens to related records when one is removed. Deleting a book through
 * BookDeletionService leaves a DeletedBook snapshot and takes the book's loans along, while the
 * borrower remains; removing a borrower or a friend's library takes its loans or its books. The
 * tests read both ends of each relation right after the change, often before any save, because the
 * lists must already be correct in the pending state.
 */
#include "models/book.h"
#include "models/bookdeletionservice.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "store/modelcontainer.h"

#include <QtTest>

using namespace tomekeeper;

// Deleting books into Recently Deleted, and the people and friend-library records around them.
class TestBookDeletion : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(m_container);
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    void deleteKeepsSnapshotAndCascadesLoans()
    {
        const QDateTime moment = QDateTime(QDate(2026, 12, 1), QTime(12, 0), Qt::UTC);
        // Fixes the clock for as long as this object lives, so the deletion time can be compared
        // exactly with the chosen moment.
        DayCalendar::TestOverride calendar(DayCalendar(QTimeZone::utc(), DayCalendar::fixedClock(moment)));
        auto *book = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        book->setAuthor(QStringLiteral("Frank Herbert"));
        book->setCoverImageData(QByteArray("cover"));
        book->setDateAdded(moment.addYears(-1));
        QVERIFY(context().save()); // the cover now lives on disk and must be copied from there
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann"), std::nullopt, moment));
        auto *open1 = context().insert(std::make_unique<Loan>(book, ann, moment, std::nullopt));
        // Two open loans and one returned loan, so the cascade is shown to cover finished loans
        // too.
        context().insert(std::make_unique<Loan>(book, ann, moment, std::nullopt));
        auto *back = context().insert(std::make_unique<Loan>(book, ann, moment, std::nullopt));
        back->setReturnDate(moment);
        // Taken before the deletion so that the snapshot can be matched to the book by id.
        const QUuid id = book->id();

        BookDeletionService::deleteBook(*book, context());
        QVERIFY(book->isDeleted());
        QVERIFY(open1->isDeleted() && back->isDeleted());
        QCOMPARE(context().count<Loan>(), 0);
        // The cascade stops at the loans: the borrower stays live, with an empty loan list.
        QVERIFY(ann->isLive());
        QVERIFY(ann->loans().empty());

        const auto snapshots = context().fetch<DeletedBook>();
        QCOMPARE(snapshots.size(), size_t(1));
        QCOMPARE(snapshots[0]->bookID(), id);
        QCOMPARE(snapshots[0]->title(), QStringLiteral("Dune"));
        QCOMPARE(snapshots[0]->author(), std::optional<QString>(QStringLiteral("Frank Herbert")));
        QCOMPARE(snapshots[0]->coverImageData(), std::optional<QByteArray>("cover"));
        QCOMPARE(snapshots[0]->deletedAt(), moment);
        QVERIFY(context().save());
        // Read again after the save, since storing the snapshot must not lose the copied cover.
        QCOMPARE(snapshots[0]->coverImageData(), std::optional<QByteArray>("cover"));
    }

    // Two books with the same title give two snapshots, not one with a count, and a wishlist book
    // leaves one just as an owned book does.
    void snapshotsPerBook()
    {
        auto *wished = context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        wished->setOnWishlist(true);
        auto *twin = context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        BookDeletionService::deleteBook(*wished, context());
        BookDeletionService::deleteBook(*twin, context());
        const auto snapshots = context().fetch<DeletedBook>();
        QCOMPARE(snapshots.size(), size_t(2));
        QVERIFY(snapshots[0]->persistentID() != snapshots[1]->persistentID());
        QCOMPARE(snapshots[1]->author(), std::optional<QString>());
        QVERIFY(!snapshots[1]->hasCoverImageData());
    }

    // Unlike a book's location, a borrower's name is not trimmed, and empty contact information
    // stays distinct from none.
    void borrowerKeepsValuesAsGiven()
    {
        Borrower empty(QStringLiteral(" Ann "), QString(""), QDateTime::currentDateTimeUtc());
        QCOMPARE(empty.contactInfo(), std::optional<QString>(QString("")));
        QCOMPARE(empty.name(), QStringLiteral(" Ann "));
        Borrower none(QStringLiteral("Ann"));
        QCOMPARE(none.contactInfo(), std::optional<QString>());
        QVERIFY(empty.id() != none.id());
        QVERIFY(!none.isRemoved());
    }

    void borrowerLoansFollowTheLoanSide()
    {
        auto *book = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        auto *bob = context().insert(std::make_unique<Borrower>(QStringLiteral("Bob")));
        auto *loan = context().insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTimeUtc(), std::nullopt));
        auto *future =
            context().insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTimeUtc(), std::nullopt));
        // A return date three days ahead already takes the loan off the active list: having a date
        // is what counts, not whether it has passed.
        future->setReturnDate(QDateTime::currentDateTimeUtc().addDays(3));
        QCOMPARE(ann->activeLoans(), std::vector<Loan *>{loan});
        // This only sets a flag; unlike removing the record from the context, it leaves the loans
        // in place.
        ann->setIsRemoved(true);
        QCOMPARE(ann->activeLoans(), std::vector<Loan *>{loan});
        // Only the loan is changed, yet both borrowers' lists follow. Ann keeps one loan, the one
        // with the future return date.
        loan->setBorrower(bob);
        QCOMPARE(bob->activeLoans(), std::vector<Loan *>{loan});
        QVERIFY(ann->activeLoans().empty());
        QCOMPARE(ann->loans().size(), size_t(1));
        context().remove(*bob);
        QVERIFY(loan->isDeleted());
        // Bob's removal took the open loan with it, and the book's other loan has a return date,
        // so none is active.
        QVERIFY(book->activeLoans().empty());
    }

    // Both libraries carry the same name but different ids, so the cascade has to go by the
    // relation and not by the name.
    void friendLibraryCascadesToItsBooksOnly()
    {
        auto *mine = context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Ann")));
        auto *theirs = context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Ann")));
        QVERIFY(mine->books().empty());
        auto book = std::make_unique<FriendBook>(QStringLiteral("Dune"), std::nullopt, false);
        QVERIFY(!book->library());
        QVERIFY(!book->wasAvailable());
        // The link is made before the book is inserted here and after insertion for the next one;
        // both must appear in the library's list.
        book->setLibrary(mine);
        FriendBook *dune = context().insert(std::move(book));
        auto *emma = context().insert(std::make_unique<FriendBook>(QStringLiteral("Emma")));
        emma->setLibrary(mine);
        auto *kept = context().insert(std::make_unique<FriendBook>(QStringLiteral("Kept")));
        kept->setLibrary(theirs);
        QCOMPARE(mine->books().size(), size_t(2));

        context().remove(*dune);
        // Removing a single book shortens the list without touching the library or its other book.
        QCOMPARE(mine->books(), std::vector<FriendBook *>{emma});
        context().remove(*mine);
        QVERIFY(emma->isDeleted());
        QVERIFY(kept->isLive());
        QCOMPARE(theirs->books(), std::vector<FriendBook *>{kept});
    }

private:
    ModelContext &context() { return m_container->mainContext(); }
    std::unique_ptr<ModelContainer> m_container;
};

QTEST_GUILESS_MAIN(TestBookDeletion)
#include "tst_bookdeletion.moc"
