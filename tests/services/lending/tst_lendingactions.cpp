/*
 * Runs the lending actions against an in-memory store and an in-memory notification centre, and
 * checks after each action both the records and the pending reminders. An action changes the
 * records through the context and passes reminders to the ReminderService, which adds a request
 * only once the permission answer has come through the event loop. Tests therefore call answer()
 * before they look for a new reminder, while a cancelled one is gone at once. The clock is fixed
 * at one moment, so dates taken from it can be compared exactly.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontainer.h"
#include "store/uuidtext.h"

#include <QtTest>

#include <functional>

using namespace tomekeeper;

namespace {

// Far enough from UTC that the two often differ in date: 10:00 on 20 May here is 22:00 on 19 May
// in UTC.
const QTimeZone auckland("Pacific/Auckland");

QDateTime local(int y, int m, int d, int h = 10)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), auckland);
}

// Must stand below auckland, which local() reads: globals of one source file are initialised in
// the order they are written.
const QDateTime now = local(2026, 5, 10, 12);

// Lets the permission answers, queued by the centre, arrive.
void answer()
{
    // No event loop runs between the steps of a test, so queued answers wait until it is turned by
    // hand. The second pass takes up what the first left queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Remembers each removal, and what the test wanted to know at that moment.
class RecordingNotificationCenter : public InMemoryNotificationCenter {
public:
    // Records and calls the hook before passing the removal on, so the hook sees the state at the
    // moment the cancelling was asked for. An empty hook is skipped, as calling it would throw.
    void removePendingNotificationRequests(const QStringList &identifiers) override
    {
        removals << identifiers;
        if (onRemove)
            onRemove();
        InMemoryNotificationCenter::removePendingNotificationRequests(identifiers);
    }

    QStringList removals;
    std::function<void()> onRemove;
};

} // namespace

// What the screens' lending actions do to the records and to the due-date reminders, with a fixed clock.
class TestLendingActions : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so no record or reminder
    // carries over. The clock is fixed first, before any record is made.
    void init()
    {
        m_calendar = std::make_unique<DayCalendar::TestOverride>(DayCalendar(auckland, DayCalendar::fixedClock(now)));
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        // Keeps automatic saving out of the way: returnThenUndo() turns the event loop and must
        // still find unsaved changes afterwards.
        context().setAutosaveDelay(0);
        m_center = std::make_unique<RecordingNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        m_lending = std::make_unique<LendingActions>(context(), *m_reminders);
        // The context takes over the ownership; the pointer that comes back is only borrowed.
        m_book = context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        m_sam = context().insert(std::make_unique<Borrower>(QStringLiteral("Sam")));
    }
    // The actions go before the container whose context they were given, and the fixed clock
    // outlasts the records.
    void cleanup()
    {
        m_lending.reset();
        m_container.reset();
        m_calendar.reset();
    }

    // A reminder date alone is enough for a reminder after Undo, and a missing borrower becomes
    // someone. Without a date or without a book there is none, even though the loan had one before
    // its return.
    void returnThenUndo_data()
    {
        QTest::addColumn<QString>("dueBy"); // "due", "reminder" or "none"
        QTest::addColumn<bool>("hasBook");
        QTest::addColumn<bool>("hasBorrower");
        QTest::addColumn<QString>("body"); // empty: no reminder after Undo
        QTest::newRow("due date") << "due" << true << true
                                  << "“Emma” is due back from Sam today — open Quillory to send a reminder.";
        QTest::newRow("reminder date only")
            << "reminder" << true << true << "“Emma” is due back from Sam today — open Quillory to send a reminder.";
        QTest::newRow("nobody") << "due" << true << false
                                << "“Emma” is due back from someone today — open Quillory to send a reminder.";
        QTest::newRow("open-ended") << "none" << true << true << "";
        QTest::newRow("no book") << "due" << false << true << "";
    }
    void returnThenUndo()
    {
        QFETCH(QString, dueBy);
        QFETCH(bool, hasBook);
        QFETCH(bool, hasBorrower);
        QFETCH(QString, body);
        const QDateTime due = local(2026, 5, 20, 23);
        Loan *loan = context().insert(
            std::make_unique<Loan>(hasBook ? m_book : nullptr, hasBorrower ? m_sam : nullptr, local(2026, 5, 1),
                                   dueBy == QLatin1String("due") ? std::optional(due) : std::nullopt));
        if (dueBy == QLatin1String("reminder"))
            loan->setReminderDate(due);
        // Scheduled directly, for rows without a date too, so that returnLoan() has a pending
        // reminder to take away in each case.
        m_reminders->scheduleReminder(loan->id(), QStringLiteral("Emma"), QStringLiteral("Sam"), loan->checkoutDate(),
                                      due);
        answer();

        m_lending->returnLoan(*loan);
        QCOMPARE(loan->returnDate(), std::optional(now)); // the calendar's moment, not the system clock's
        // Exactly one removal, so the scheduling before it removed nothing.
        QCOMPARE(m_center->removals, QStringList{uuidText(loan->id())});
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());

        m_lending->undoReturn(*loan);
        QCOMPARE(loan->returnDate(), std::optional<QDateTime>());
        // undoReturn() only asks for permission; the new reminder is added when the answer
        // arrives.
        answer();
        const QList<NotificationRequest> pending = m_center->pendingNotificationRequests();
        QCOMPARE(pending.size(), body.isEmpty() ? 0 : 1);
        if (!body.isEmpty()) {
            QCOMPARE(pending.first().identifier, uuidText(loan->id()));
            QCOMPARE(pending.first().content.body, body);
            QCOMPARE(pending.first().trigger->dateComponents.day, std::optional(20));
        }
        QVERIFY(context().hasChanges()); // left to the automatic saving
    }

    void aReturnRightAfterAnUndoKeepsNoReminder()
    {
        Loan *loan = context().insert(std::make_unique<Loan>(m_book, m_sam, local(2026, 5, 1), local(2026, 5, 20)));
        m_lending->returnLoan(*loan);
        m_lending->undoReturn(*loan);
        // At this point the reminder of the undo is not pending yet, so there is nothing in the
        // centre to remove. The cancelling must also void the answer still on its way, or the
        // returned book would get a reminder after all.
        m_lending->returnLoan(*loan); // before the permission answer of the undo arrives
        answer();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
        QCOMPARE(loan->returnDate(), std::optional(now));
    }

    void deletingABookCancelsEveryLoansReminderFirst()
    {
        m_book->setAuthor(QStringLiteral("Jane Austen"));
        Loan *open = context().insert(std::make_unique<Loan>(m_book, m_sam, local(2026, 5, 1), local(2026, 5, 20)));
        // Already returned and never given a reminder, yet its identifier is expected among the
        // removals: deleteBook() cancels for each loan of the book without asking whether one is
        // pending.
        Loan *returned = context().insert(std::make_unique<Loan>(m_book, m_sam, local(2026, 3, 1), std::nullopt));
        returned->setReturnDate(local(2026, 4, 1));
        Book *other = context().insert(std::make_unique<Book>(QStringLiteral("Persuasion")));
        Loan *elsewhere = context().insert(std::make_unique<Loan>(other, m_sam, local(2026, 5, 2), local(2026, 5, 21)));
        for (Loan *loan : {open, elsewhere})
            m_reminders->scheduleReminder(loan->id(), loan->book()->title(), QStringLiteral("Sam"),
                                          loan->checkoutDate(), *loan->dueDate());
        answer();
        const QUuid bookID = m_book->id();
        bool bookStillThere = true;
        // Once false it stays false, so a single removal that comes after the book's deletion is
        // enough to fail the check below.
        m_center->onRemove = [&] { bookStillThere = bookStillThere && !m_book->isDeleted(); };

        m_lending->deleteBook(*m_book);
        QCOMPARE(m_center->removals, (QStringList{uuidText(open->id()), uuidText(returned->id())}));
        QVERIFY(bookStillThere);
        QVERIFY(m_book->isDeleted() && open->isDeleted() && returned->isDeleted());
        QVERIFY(!elsewhere->isDeleted());
        const QList<NotificationRequest> pending = m_center->pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().identifier, uuidText(elsewhere->id()));

        // Deleting leaves one record behind that keeps the book's id, title and author and the
        // moment from the fixed clock.
        const std::vector<DeletedBook *> deleted = context().fetch<DeletedBook>({});
        QCOMPARE(deleted.size(), size_t(1));
        QCOMPARE(deleted.front()->bookID(), bookID);
        QCOMPARE(deleted.front()->title(), QStringLiteral("Emma"));
        QCOMPARE(deleted.front()->author(), std::optional(QStringLiteral("Jane Austen")));
        QCOMPARE(deleted.front()->deletedAt(), now);
    }

    void lend_data()
    {
        QTest::addColumn<bool>("newPerson");
        QTest::addColumn<bool>("hasDueDate");
        QTest::newRow("someone known, due back") << false << true;
        QTest::newRow("someone known, open-ended") << false << false;
        QTest::newRow("someone new, due back") << true << true;
        QTest::newRow("someone new, open-ended") << true << false;
    }
    void lend()
    {
        QFETCH(bool, newPerson);
        QFETCH(bool, hasDueDate);
        // A week before the fixed now, so the two cannot be mixed up: the checkout date must be
        // this one, while a new borrower's dateAdded is now.
        const QDateTime lent = local(2026, 5, 3, 8);
        const std::optional<QDateTime> due = hasDueDate ? std::optional(local(2026, 6, 14, 8)) : std::nullopt;

        const LendingActions::LendResult result =
            newPerson
                ? m_lending->lend(*m_book, LendingActions::NewBorrower{QStringLiteral("Ana"), std::nullopt}, lent, due)
                : m_lending->lend(*m_book, *m_sam, lent, due);
        QVERIFY(result.loan);
        QVERIFY(!result.saveError.isError());
        QVERIFY(!context().hasChanges()); // saved
        Loan &loan = *result.loan;
        QCOMPARE(loan.book(), m_book);
        QCOMPARE(loan.checkoutDate(), lent);
        QCOMPARE(loan.dueDate(), due);
        // The reminder follows from the due date alone; lend() stores no reminder date of its own.
        QVERIFY(!loan.returnDate() && !loan.reminderDate() && !loan.cloudLoanID());
        QVERIFY(loan.borrower());
        if (newPerson) {
            QCOMPARE(loan.borrower()->name(), QStringLiteral("Ana"));
            QCOMPARE(loan.borrower()->dateAdded(), now);
            QCOMPARE(context().fetch<Borrower>({}).size(), size_t(2));
        } else {
            QCOMPARE(loan.borrower(), m_sam);
        }

        answer();
        const QList<NotificationRequest> pending = m_center->pendingNotificationRequests();
        QCOMPARE(pending.size(), hasDueDate ? 1 : 0);
        if (hasDueDate) {
            QCOMPARE(pending.first().identifier, uuidText(loan.id()));
            QCOMPARE(pending.first().content.body,
                     ReminderService::reminderBody(QStringLiteral("Emma"), loan.borrower()->name()));
            // 08:00 on 14 June is still 20:00 on 13 June in UTC, so a day taken from UTC would
            // give 13.
            QCOMPARE(pending.first().trigger->dateComponents.day, std::optional(14));
        }
    }

    void aLendingThatCannotBeSavedLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("newPerson");
        QTest::newRow("someone known") << false;
        QTest::newRow("someone new") << true;
    }
    void aLendingThatCannotBeSavedLeavesNothingBehind()
    {
        QFETCH(bool, newPerson);
        // Stores the book and Sam first, so that only the lending is unsaved when the failure
        // comes. What has to vanish is then the loan and, in the second row, Ana, while Sam stays.
        QVERIFY(context().save());
        context().setSaveFailureForTesting(QStringLiteral("The disk is full."));

        const QDateTime lent = local(2026, 5, 3);
        const LendingActions::LendResult result =
            newPerson ? m_lending->lend(*m_book, LendingActions::NewBorrower{QStringLiteral("Ana"), std::nullopt}, lent,
                                        local(2026, 6, 14))
                      : m_lending->lend(*m_book, *m_sam, lent, local(2026, 6, 14));
        QCOMPARE(result.loan, nullptr);
        QVERIFY(result.saveError.isError());
        QVERIFY(result.saveError.description().contains(QStringLiteral("The disk is full.")));
        QVERIFY(context().fetch<Loan>({}).empty());
        QCOMPARE(context().fetch<Borrower>({}), std::vector<Borrower *>{m_sam});
        answer();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
    }

private:
    ModelContext &context() { return m_container->mainContext(); }

    std::unique_ptr<DayCalendar::TestOverride> m_calendar;
    std::unique_ptr<ModelContainer> m_container;
    // These three are declared in the order they depend on each other. Members are destroyed in
    // reverse, so the actions go before the reminders and the reminders before the centre.
    std::unique_ptr<RecordingNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<LendingActions> m_lending;
    // Owned by the container's context, so valid only from init() until cleanup() drops the
    // container.
    Book *m_book = nullptr;
    Borrower *m_sam = nullptr;
};

QTEST_GUILESS_MAIN(TestLendingActions)
#include "tst_lendingactions.moc"
