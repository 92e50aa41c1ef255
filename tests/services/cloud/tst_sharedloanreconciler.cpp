/*
 * Checks what one reconcile call does to a local library when given a list of shared loans. Two
 * builders make loans as seen from the owner's and the borrower's side, and run() hands them over
 * with the user's id, the library's context, the reminders and a cover callback. The tests then
 * read loans, people and borrowed books back from that context, and several pass the same list
 * twice to show that a second pass adds nothing. run() returns an error text or nothing, so
 * !run(...) stands for success.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/sharedloanreconciler.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "support/memorylibrary.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

// The signed-in user. A loan with this id as ownerID is about local loans, one with it as
// borrowerID about borrowed books, and a single loan can be both.
const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
const QUuid friendID = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));

// Gives fixed instants in one month so that dates can be compared exactly. The day must lie
// between 1 and 30, as QDate is invalid outside the month.
QDateTime at(int day)
{
    return QDateTime(QDate(2026, 4, day), QTime(10, 0), QTimeZone::utc());
}

} // namespace

// Shared loans brought into the local loans, people and borrowed books.
class TestSharedLoanReconciler : public QObject {
    Q_OBJECT

private slots:
    // The reminder service is built on the notification center, so it comes after it here and goes
    // before it in cleanup.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(at(30));
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        // Qt Test runs these methods on one object, so entries from an earlier test would
        // otherwise carry over.
        m_covered.clear();
        m_book = m_library->book(QStringLiteral("Dune"));
    }
    void cleanup()
    {
        m_reminders.reset();
        m_center.reset();
        m_library.reset();
    }

    void anOwnedLoanBecomesOneLocalLoanToTheMatchingPerson()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"));
        // People are matched without regard to case or outer spaces: "  BO " finds Bo, and the
        // count of people stays at one.
        const SharedLoan shared = owned(QStringLiteral("  BO "));
        QVERIFY(!run({shared}));
        // The second pass has to recognise the loan made by the first instead of lending the book
        // again.
        QVERIFY(!run({shared}));
        const auto loans = context().fetch<Loan>();
        QCOMPARE(loans.size(), size_t(1));
        QCOMPARE(loans.at(0)->cloudLoanID(), std::optional(shared.id));
        QCOMPARE(loans.at(0)->borrower(), bo);
        QCOMPARE(loans.at(0)->book(), m_book);
        QCOMPARE(loans.at(0)->dueDate(), shared.dueDate);
        QCOMPARE(context().count<Borrower>(), 1);
        // The reconciler saves its own changes, so nothing is left for the caller to save.
        QVERIFY(!context().hasChanges());
    }

    void aNewPersonKeepsTheNameAsReceivedAsPlainText()
    {
        Borrower *removed = m_library->borrower(QStringLiteral("<b>Bo</b>"));
        // This person's name would match once trimmed, but removed people are passed over, so a
        // second person is made.
        removed->setIsRemoved(true);
        QVERIFY(!run({owned(QStringLiteral("<b>Bo</b> "))}));
        const auto people = context().fetch<Borrower>();
        QCOMPARE(people.size(), size_t(2));
        // The trailing space is kept as received: trimming serves the comparison and does not
        // alter what is stored.
        QCOMPARE(people.at(1)->name(), QStringLiteral("<b>Bo</b> "));
        QVERIFY(!people.at(1)->isRemoved());
    }

    void aPlaceholderNameMakesARemovedPersonAndIsRelinkedLater()
    {
        // The leading space does not hide the placeholder name. The loan still gets a borrower,
        // but one marked as removed.
        const SharedLoan shared = owned(QStringLiteral(" A Quillory Friend"));
        QVERIFY(!run({shared}));
        Loan *loan = context().fetch<Loan>().at(0);
        QVERIFY(loan->borrower()->isRemoved());
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"));
        // The same shared loan arriving later with a real name moves its existing local loan to
        // the matching person.
        SharedLoan named = shared;
        named.borrowerName = QStringLiteral("bo");
        QVERIFY(!run({named}));
        QCOMPARE(loan->borrower(), bo);
    }

    void aLoanWhoseBookIsGoneProducesNothing()
    {
        SharedLoan shared = owned(QStringLiteral("Bo"));
        // The book is looked up by its local id, not by title: the library does have a Dune, yet
        // nothing is made, not even the person.
        shared.ownerLocalBookID = QUuid::createUuid();
        QVERIFY(!run({shared}));
        QCOMPARE(context().count<Loan>(), 0);
        QCOMPARE(context().count<Borrower>(), 0);
    }

    void aReturnClosesEveryOpenLocalLoanAndCancelsItsReminder()
    {
        SharedLoan shared = owned(QStringLiteral("Bo"));
        Loan *first = m_library->lend(m_book, nullptr, at(1));
        Loan *second = m_library->lend(m_book, nullptr, at(1));
        Loan *closed = m_library->lend(m_book, nullptr, at(1));
        // Three local loans carry one shared id. Both open ones must close, while the one closed
        // on day 3 keeps its date.
        for (Loan *loan : {first, second, closed})
            loan->setCloudLoanID(shared.id);
        closed->setReturnDate(at(3));
        m_reminders->scheduleReminder(first->id(), QStringLiteral("Dune"), QStringLiteral("Bo"), at(1), at(20));
        QTRY_COMPARE(m_center->pendingNotificationRequests().size(), qsizetype(1));
        shared.status = SharedLoanStatus::Returned;
        QVERIFY(!run({shared}));
        // This shared loan has no returnedAt, so its updatedAt, day 5, becomes the return date.
        QCOMPARE(first->returnDate(), std::optional(shared.updatedAt));
        QCOMPARE(second->returnDate(), std::optional(shared.updatedAt));
        QCOMPARE(closed->returnDate(), std::optional(at(3)));
        QCOMPARE(m_center->pendingNotificationRequests().size(), qsizetype(0));
        QCOMPARE(context().count<Loan>(), 3);
    }

    // The local loan a shared loan names was saved before its answer came back (a quit in between): an open,
    // unlinked one is linked instead of lent twice; a closed or otherwise linked one is left as it is.
    void theNamedLocalLoanIsLinkedWhenStillOpenAndUnlinked_data()
    {
        QTest::addColumn<bool>("returned");
        QTest::addColumn<bool>("linkedElsewhere");
        // The expected number of local loans: 1 when the saved loan is taken over, 2 when a new
        // one is made beside it.
        QTest::addColumn<int>("loans");
        QTest::newRow("open, unlinked") << false << false << 1;
        QTest::newRow("returned") << true << false << 2;
        QTest::newRow("linked to another") << false << true << 2;
    }
    void theNamedLocalLoanIsLinkedWhenStillOpenAndUnlinked()
    {
        QFETCH(bool, returned);
        QFETCH(bool, linkedElsewhere);
        QFETCH(int, loans);
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"));
        Loan *saved = m_library->lend(m_book, bo, at(1));
        if (returned)
            saved->setReturnDate(at(2));
        const QUuid other = QUuid::createUuid();
        if (linkedElsewhere)
            saved->setCloudLoanID(other);
        SharedLoan shared = owned(QStringLiteral("Bo"));
        // The saved loan does not carry the shared id, so this field is what leads to it.
        shared.ownerLocalLoanID = saved->id();
        QVERIFY(!run({shared}));
        // In the two-loan cases the first pass makes a linked loan, which the second must
        // recognise while still leaving the saved one alone.
        QVERIFY(!run({shared}));
        QCOMPARE(context().count<Loan>(), loans);
        // In order: the other link is kept, a closed loan stays unlinked, and an open one takes
        // the shared id.
        QCOMPARE(saved->cloudLoanID(), linkedElsewhere ? std::optional(other)
                                       : returned      ? std::nullopt
                                                       : std::optional(shared.id));
        QCOMPARE(saved->returnDate().has_value(), returned);
    }

    void aFirstSeenReturnedLoanIsMadeAndClosed()
    {
        SharedLoan shared = owned(QStringLiteral("Bo"));
        shared.status = SharedLoanStatus::Returned;
        // With returnedAt set, it is used rather than updatedAt: the loan closes on day 9, not on
        // day 5.
        shared.returnedAt = at(9);
        QVERIFY(!run({shared}));
        QCOMPARE(context().fetch<Loan>().at(0)->returnDate(), std::optional(at(9)));
    }

    // Tried from both sides: neither makes a local record for a cancelled loan it has not seen
    // before.
    void aCancelledLoanTouchesNothing()
    {
        SharedLoan mine = owned(QStringLiteral("Bo"));
        mine.status = SharedLoanStatus::Cancelled;
        SharedLoan theirs = borrowed(QStringLiteral("Dune"), QStringLiteral("Ann"));
        theirs.status = SharedLoanStatus::Cancelled;
        QVERIFY(!run({mine, theirs}));
        QCOMPARE(context().count<Loan>(), 0);
        QCOMPARE(context().count<BorrowedBook>(), 0);
    }

    void aBorrowedBookSplitsOffCopiesThenLinksItself()
    {
        auto *held = context().insert(std::make_unique<BorrowedBook>(QStringLiteral("Dune "), QStringLiteral("F. H."),
                                                                     QStringLiteral("ann"), at(1)));
        // One record stands for three copies, and each shared loan takes one. The first splits off
        // a new record and leaves 2, the second does the same and leaves 1, and the third finds a
        // single copy left and links the held record itself.
        held->setQuantity(3);
        QList<SharedLoan> loans;
        // "dune" and " Ann" still match the held "Dune " and "ann", as case and outer spaces are
        // ignored for title and owner alike.
        for (int i = 0; i < 3; ++i)
            loans.append(borrowed(QStringLiteral("dune"), QStringLiteral(" Ann")));
        QVERIFY(!run(loans));
        const auto books = context().fetch<BorrowedBook>();
        QCOMPARE(books.size(), size_t(3));
        QCOMPARE(held->quantity(), qint64(1));
        QCOMPARE(held->cloudLoanID(), std::optional(loans.at(2).id));
        QCOMPARE(books.at(1)->cloudLoanID(), std::optional(loans.at(0).id));
        // A split-off record takes author and owner name from the held one, for the shared loan
        // has no author and spells the owner differently. Its title comes from the shared loan.
        QCOMPARE(books.at(1)->author(), std::optional(QStringLiteral("F. H.")));
        QCOMPARE(books.at(1)->ownerName(), QStringLiteral("ann"));
        QCOMPARE(books.at(1)->title(), QStringLiteral("dune"));
        QVERIFY(!run(loans));
        QCOMPARE(context().count<BorrowedBook>(), 3);
    }

    void aTitleWithAnAccentIsAnotherBook()
    {
        context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("The Hobbit"), std::nullopt, QStringLiteral("Ann"), at(1)));
        // Matching ignores case but not accents: "Thé" and "The" differ, so a new record is made
        // and the existing one stays unlinked.
        QVERIFY(!run({borrowed(QStringLiteral("Thé Hobbit"), QStringLiteral("Ann"))}));
        const auto books = context().fetch<BorrowedBook>();
        QCOMPARE(books.size(), size_t(2));
        QVERIFY(!books.at(0)->cloudLoanID());
    }

    void aReturnedBorrowedBookClosesOnlyTheIndexedRecord()
    {
        SharedLoan shared = borrowed(QStringLiteral("Dune"), QStringLiteral("Ann"));
        auto *first = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), at(1)));
        auto *second = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), at(1)));
        // With two borrowed records under one shared id, the first one inserted is closed and the
        // second stays out. Owned loans behave differently: there both open ones close.
        first->setCloudLoanID(shared.id);
        second->setCloudLoanID(shared.id);
        shared.status = SharedLoanStatus::Returned;
        shared.returnedAt = at(12);
        QVERIFY(!run({shared}));
        QCOMPARE(first->dateReturned(), std::optional(at(12)));
        QVERIFY(!second->dateReturned());
    }

    void anEmptyListMarksPlaceholdersAndStillLooksForCovers()
    {
        // The name alone does not decide. Contact text of nothing but spaces counts as blank and
        // the person is marked removed, while the one below has an address and is kept.
        Borrower *placeholder = m_library->borrower(QStringLiteral("A Quillory Friend"), QStringLiteral("  "));
        Borrower *named = m_library->borrower(QStringLiteral("A Quillory Friend"), QStringLiteral("x@y.org"));
        context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Old"), std::nullopt, QStringLiteral("Cy"), at(1)));
        // Saved beforehand, so that the later hasChanges check speaks for the reconciler's own
        // saving.
        QVERIFY(context().save());
        QVERIFY(!run({}));
        QVERIFY(placeholder->isRemoved());
        QVERIFY(!named->isRemoved());
        QVERIFY(!context().hasChanges());
        // The list holds one entry per callback, not per book. The callback may come after run()
        // has returned, hence the wait.
        QTRY_COMPARE(m_covered.size(), qsizetype(1));
    }

    void aFailedSaveIsReportedAndNoCoversAreLookedUp()
    {
        context().setSaveFailureForTesting(QStringLiteral("disk full"));
        QVERIFY(run({owned(QStringLiteral("Bo"))}));
        context().setSaveFailureForTesting(std::nullopt);
        // Leaves time for a late callback. Checked at once, the list could be empty merely because
        // the callback had not run yet.
        QTest::qWait(10);
        QCOMPARE(m_covered.size(), qsizetype(0));
    }

    void aFailedFetchChangesNothing()
    {
        // When fetching fails, the reconciler cannot tell which records exist, so it must report
        // an error rather than add what might be duplicates.
        context().setFetchFailureForTesting(true);
        QVERIFY(run({owned(QStringLiteral("Bo"))}));
        // Lifted before counting, as the count goes through the same context.
        context().setFetchFailureForTesting(false);
        QCOMPARE(context().count<Loan>(), 0);
    }

    void oneSharedLoanListedTwiceMakesOneRecordOnEachSide()
    {
        SharedLoan shared = owned(QStringLiteral("Bo"));
        // Being owner and borrower at once makes each entry work on both sides. Listed twice in
        // one call, the second entry must find the records made for the first.
        shared.borrowerID = me;
        QVERIFY(!run({shared, shared}));
        QCOMPARE(context().count<Loan>(), 1);
        QCOMPARE(context().count<BorrowedBook>(), 1);
        QCOMPARE(context().count<Borrower>(), 1);
    }

    void bothSidesOfOneLoanToMyself()
    {
        // Owning a loan does not rule out borrowing it: one pass makes both the local loan and the
        // borrowed book.
        SharedLoan shared = owned(QStringLiteral("Me"));
        shared.borrowerID = me;
        QVERIFY(!run({shared}));
        QCOMPARE(context().count<Loan>(), 1);
        QCOMPARE(context().count<BorrowedBook>(), 1);
    }

private:
    ModelContext &context() { return m_library->context(); }
    // Stores the number of books handed over in each cover callback. As the callback can run after
    // reconcile has returned, it captures the test object and no local variable.
    std::optional<QString> run(const QList<SharedLoan> &loans)
    {
        return SharedLoanReconciler::reconcile(
            loans, me, context(), m_reminders.get(),
            [this](const std::vector<BorrowedBook *> &books) { m_covered.append(qsizetype(books.size())); });
    }
    // Each call makes a new id, so a test that needs the same loan twice must reuse or copy the
    // result. The book id is that of m_book, which lets the loan find its book, while the random
    // local loan id names no existing loan. Status and the return dates keep their defaults.
    SharedLoan owned(const QString &borrowerName)
    {
        SharedLoan loan;
        loan.id = QUuid::createUuid();
        loan.ownerID = me;
        loan.borrowerID = friendID;
        loan.ownerLocalBookID = m_book->id();
        loan.ownerLocalLoanID = QUuid::createUuid();
        loan.title = QStringLiteral("Dune");
        loan.ownerName = QStringLiteral("Me");
        loan.borrowerName = borrowerName;
        loan.checkoutDate = at(1);
        loan.dueDate = at(21);
        loan.createdAt = at(1);
        loan.updatedAt = at(5);
        return loan;
    }
    // Takes an owned loan and turns it round by swapping the two ids. Dates are unchanged, and the
    // book id still names m_book.
    SharedLoan borrowed(const QString &title, const QString &ownerName)
    {
        SharedLoan loan = owned(QStringLiteral("Me"));
        loan.ownerID = friendID;
        loan.borrowerID = me;
        loan.title = title;
        loan.ownerName = ownerName;
        return loan;
    }

    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    // Belongs to the library and is set again in init; it must not be used once the library has
    // been reset.
    Book *m_book = nullptr;
    QList<qsizetype> m_covered;
};

QTEST_GUILESS_MAIN(TestSharedLoanReconciler)
#include "tst_sharedloanreconciler.moc"
