/*
 * Checks the rules behind the Lent Out cards with no window: which loans are open, how they are
 * ordered, what a card says, which buttons it offers, and how a return and its Undo move the
 * reminder. Each test starts from an in-memory library whose clock stands at one fixed moment,
 * with a notification center, reminder service and lending actions wired to one another. Loans
 * come from lend() and then take whatever dates, links or missing book the case needs. Scheduling
 * and removing reminders goes through the event loop, so a test calls deliverQueued() before it
 * looks at the pending notifications.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "store/uuidtext.h"
#include "support/memorylibrary.h"
#include "views/common/loanreturn.h"
#include "views/common/undobanner.h"
#include "views/lentout/checkedoutrules.h"
#include "views/lentout/loanactionpolicy.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

// Noon on May 10, 2026 is "today" for the tests. With midday as the reference, a moment on the
// same day can lie before or after it, such as 18:00 for a loan that is due today but not yet
// overdue.
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());

// The default hour, 10:00, is earlier than the noon of now, so whole days add up without a
// remainder below zero: at(2026, 5, 1) is nine days and two hours ago, which reads as 9 days.
QDateTime at(int y, int m, int d, int h = 10)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc());
}

// Runs the event loop twice, so that work still queued after the first pass gets its turn in the
// second. It does not wait for timers that are not due yet.
void deliverQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Lent Out: the order of the cards, their texts, and a return with its Undo and reminder.
class TestCheckedOutRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each row of a data-driven one,
    // so no loan or notification carries over. The order matters: the reminder service is given
    // the notification center, and the lending actions are given both the library's context and
    // the reminder service.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        m_lending = std::make_unique<LendingActions>(context(), *m_reminders);
        m_book = m_library->book(QStringLiteral("Emma"));
        m_sam = m_library->borrower(QStringLiteral("Sam"));
    }
    // The next init() looks m_book and m_sam up again, because they come from the library dropped
    // here.
    void cleanup()
    {
        m_library.reset();
    }

    // The effective due moment is the due date or, failing that, the reminder date. Loans sort by
    // it with the earliest first, which puts the overdue ones on top, and loans with neither date
    // follow at the end, oldest lending first.
    void overdueFirstThenByDueDateThenByLendDate()
    {
        Loan *noDueOld = lend(at(2026, 2, 1), {});
        // Lent a year ago, yet due after all the other dated loans: June 10 puts it seventh, so a
        // long time out does not move a card up.
        Loan *dueNextMonthLentLongAgo = lend(at(2025, 5, 10), at(2026, 6, 10));
        Loan *overdueLentLastWeek = lend(at(2026, 5, 3), at(2026, 5, 8));
        Loan *overdueLonger = lend(at(2026, 5, 1), at(2026, 5, 5));
        Loan *reminderOnly = lend(at(2026, 4, 1), {});
        reminderOnly->setReminderDate(at(2026, 5, 9)); // due by its reminder date, and so overdue
        // Due six hours after now. It sorts right behind the overdue loans but is not counted
        // among them.
        Loan *dueLaterToday = lend(at(2026, 4, 2), at(2026, 5, 10, 18));
        // Two loans share June 1 as their due date, and the one lent later is created first. The
        // order of creation therefore cannot produce the expected result.
        Loan *sameDueLentLater = lend(at(2026, 4, 20), at(2026, 6, 1));
        Loan *sameDueLentEarlier = lend(at(2026, 4, 10), at(2026, 6, 1));
        Loan *noDueNewer = lend(at(2026, 3, 1), {});
        // Already returned, so it must not be fetched. Its due date of January 5 would otherwise
        // put it at the top and raise the overdue count to four.
        lend(at(2026, 1, 1), at(2026, 1, 5))->setReturnDate(at(2026, 1, 20));

        // Ten loans were lent and nine are open. The fetch already has to hand over the April 10
        // loan before the April 20 one, since sortedLoans() leaves loans with the same due moment
        // in the order they arrive.
        const std::vector<Loan *> open = context().fetch(CheckedOutRules::openLoans());
        QCOMPARE(qsizetype(open.size()), 9);
        const std::vector<Loan *> expected{
            overdueLonger,    overdueLentLastWeek,     reminderOnly, dueLaterToday, sameDueLentEarlier,
            sameDueLentLater, dueNextMonthLentLongAgo, noDueOld,     noDueNewer};
        QCOMPARE(CheckedOutRules::sortedLoans(open), expected);
        // Counted are May 5, May 8 and the reminder date of May 9. The loan due at 18:00 today is
        // left out.
        QCOMPARE(CheckedOutRules::overdueCount(open), 3);

        // Loans without a due date go by lend date whatever order they come in; equal due moments keep theirs.
        const std::vector<Loan *> reversed(open.rbegin(), open.rend());
        // Reversed input separates the two tie rules. The June 1 pair now arrives with the April
        // 20 loan ahead and stays that way, at index 4, while the loans without a date are sorted
        // again, so February 1 is still at index 7, before March 1.
        const std::vector<Loan *> sorted = CheckedOutRules::sortedLoans(reversed);
        QCOMPARE(sorted[4], sameDueLentLater);
        QCOMPARE(sorted[7], noDueOld);
    }

    // Overdue days are counted by calendar date and not by elapsed hours, and the wording switches
    // between "day" and "days".
    void dueLine_data()
    {
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<bool>("byReminder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        using K = CheckedOutRules::DueStatus::Kind;
        // Only 13 hours before now, but on the previous date, hence one full day overdue.
        QTest::newRow("one day overdue") << at(2026, 5, 9, 23) << false << int(K::Overdue) << "Overdue by 1 day"
                                         << "exclamationmark.circle.fill";
        QTest::newRow("two days overdue") << at(2026, 5, 8) << false << int(K::Overdue) << "Overdue by 2 days"
                                          << "exclamationmark.circle.fill";
        // Still today, so the line names the date and keeps the calendar symbol.
        QTest::newRow("due later today") << at(2026, 5, 10, 23) << false << int(K::Due) << "Due May 10, 2026"
                                         << "calendar";
        // With no due date set, the reminder date is shown in the same words as a due date would
        // be.
        QTest::newRow("reminder date only") << at(2026, 6, 1) << true << int(K::Due) << "Due Jun 1, 2026"
                                            << "calendar";
        // The invalid date tells the test to set neither date on the loan.
        QTest::newRow("no due date") << QDateTime() << false << int(K::NoDueDate) << "No due date"
                                     << "infinity";
    }
    void dueLine()
    {
        QFETCH(QDateTime, due);
        QFETCH(bool, byReminder);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        // The loan starts with neither date, so the row's value is the sole source of the status,
        // whichever of the two setters receives it.
        Loan *loan = lend(at(2026, 4, 1), {});
        if (due.isValid()) {
            if (byReminder)
                loan->setReminderDate(due);
            else
                loan->setDueDate(due);
        }
        const CheckedOutRules::DueStatus status = CheckedOutRules::dueStatus(*loan);
        QCOMPARE(int(status.kind), kind);
        QCOMPARE(status.text, text);
        QCOMPARE(status.symbol, symbol);
    }

    // Goes through the texts first with a book and a borrower, then with both taken away from the
    // same loan.
    void cardAndScreenTexts()
    {
        Loan *loan = lend(at(2026, 5, 1), {});
        QCOMPARE(CheckedOutRules::bookTitle(*loan), QStringLiteral("Emma"));
        QCOMPARE(CheckedOutRules::borrowedByLine(*loan), QStringLiteral("Borrowed by Sam"));
        QCOMPARE(CheckedOutRules::lentLine(*loan), QStringLiteral("Lent May 1, 2026"));
        // From May 1, 10:00 to May 10, 12:00 is nine days and two hours; the started tenth day
        // does not count.
        QCOMPARE(CheckedOutRules::daysOutText(*loan), QStringLiteral("9 days out"));
        QCOMPARE(CheckedOutRules::detailsAccessibilityLabel(*loan), QStringLiteral("View details for Emma"));
        QCOMPARE(CheckedOutRules::undoBannerText(*loan), QStringLiteral("Returned “Emma”."));
        // The spoken text joins the card's lines with commas in a fixed order: title, borrower,
        // due line, lending date, days out.
        QCOMPARE(CheckedOutRules::accessibleText(*loan),
                 QStringLiteral("Emma, Borrowed by Sam, No due date, Lent May 1, 2026, 9 days out"));

        // A loan can outlive its book and borrower. Each text has its own fallback that fits its
        // sentence: "Unknown Book" on the card, a plain "book" in the banner, "someone" in the
        // reminder.
        loan->setBook(nullptr);
        loan->setBorrower(nullptr);
        QCOMPARE(CheckedOutRules::bookTitle(*loan), QStringLiteral("Unknown Book"));
        QCOMPARE(CheckedOutRules::borrowedByLine(*loan), QStringLiteral("Borrowed by Unknown"));
        QCOMPARE(CheckedOutRules::detailsAccessibilityLabel(*loan), QStringLiteral("View details for Unknown Book"));
        QCOMPARE(CheckedOutRules::undoBannerText(*loan), QStringLiteral("Returned “book”."));
        QCOMPARE(LendingActions::reminderBorrowerName(*loan), QStringLiteral("someone"));

        QCOMPARE(CheckedOutRules::title(0), QStringLiteral("Lent Out (0)"));
        QCOMPARE(CheckedOutRules::overdueLabel(2), QStringLiteral("2 overdue"));
        const CheckedOutRules::EmptyState empty = CheckedOutRules::emptyState();
        QCOMPARE(empty.title, QStringLiteral("Nothing Lent Out Right Now"));
        QCOMPARE(empty.message, QStringLiteral("All your books are on the shelf."));
        QCOMPARE(empty.quotation, QStringLiteral("“Give to the one who begs from you, and do not refuse the one who "
                                                 "would borrow from you.”"));
        QCOMPARE(empty.reference, QStringLiteral("Matthew 5:42"));
    }

    // The policy looks at the cloud loan ID alone: no ID allows a local return, and an ID made up
    // on the spot already forbids it, with no look at a cache or a status.
    void onlyLocalLoansAreReturnedHere()
    {
        QVERIFY(LoanActionPolicy::allowsLocalReturn(std::nullopt));
        QVERIFY(!LoanActionPolicy::allowsLocalReturn(QUuid::createUuid()));
    }

    // Two sets of rules meet here. A local loan always gets Return, and Send to Friend joins it
    // when the user is signed in, the contact holds a usable address and the loan has a book. A
    // linked loan gets its buttons from the cached shared loan's status.
    void actionRow_data()
    {
        QTest::addColumn<QString>("kind"); // "local", "uncached", or the cached shared loan's stored status
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<bool>("hasBook");
        QTest::addColumn<QString>("inFlight"); // whose shared action runs: "", "this" or "other"
        QTest::addColumn<QString>("buttons");  // labels, "!" after a prominent one; "none": no row at all
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("progress");
        QTest::addColumn<QString>("email");
        QTest::newRow("signed out") << "local" << false << "ada@example.org" << true << ""
                                    << "Return!" << true << false << "";
        // The address is picked out of the longer contact text and put in lower case. Send to
        // Friend comes first, but Return remains the prominent button.
        QTest::newRow("phone, then an address in capitals")
            << "local" << true << "+44 20 7946 0958 ADA@EXAMPLE.ORG" << true << ""
            << "Send to Friend|Return!" << true << false << "ada@example.org";
        QTest::newRow("address without a dotted ending") << "local" << true << "ada@example" << true << ""
                                                         << "Return!" << true << false << "";
        QTest::newRow("address, no book") << "local" << true << "ada@example.org" << false << ""
                                          << "Return!" << true << false << "";
        QTest::newRow("no contact") << "local" << true << "" << true << ""
                                    << "Return!" << true << false << "";
        // Local cards pay no attention to a running shared action, so Return stays enabled here,
        // unlike the buttons of the linked card in the last row.
        QTest::newRow("a shared action elsewhere leaves Return alone") << "local" << false << "" << true << "other"
                                                                       << "Return!" << true << false << "";
        // The loan has a cloud ID but no shared loan to go with it, so there is no status to
        // choose buttons by. "enabled" and "progress" are not compared in a row without buttons.
        QTest::newRow("linked, not in the cache") << "uncached" << true << "" << true << ""
                                                  << "none" << true << false << "";
        QTest::newRow("active") << "active" << true << "" << true << ""
                                << "Ask for It Back!|Mark Returned" << true << false << "";
        // Once the borrower has asked to return the book, asking for it back is pointless, and
        // Mark Returned becomes the prominent button.
        QTest::newRow("return requested") << "return_requested" << true << "" << true << ""
                                          << "Mark Returned!" << true << false << "";
        QTest::newRow("returned") << "returned" << true << "" << true << ""
                                  << "none" << true << false << "";
        QTest::newRow("cancelled") << "cancelled" << true << "" << true << ""
                                   << "none" << true << false << "";
        // Both buttons are held back and the progress shows on this card, because the running
        // action's ID is this loan's own.
        QTest::newRow("its own action in flight") << "active" << true << "" << true << "this"
                                                  << "Ask for It Back!|Mark Returned" << false << true << "";
        // Any running shared action disables the buttons of a linked card, but the progress
        // belongs to the card it was started from.
        QTest::newRow("another card's action in flight") << "return_requested" << true << "" << true << "other"
                                                         << "Mark Returned!" << false << false << "";
    }
    void actionRow()
    {
        QFETCH(QString, kind);
        QFETCH(bool, signedIn);
        QFETCH(QString, contact);
        QFETCH(bool, hasBook);
        QFETCH(QString, inFlight);
        QFETCH(QString, buttons);
        QFETCH(bool, enabled);
        QFETCH(bool, progress);
        QFETCH(QString, email);
        Loan *loan = lend(at(2026, 5, 1), {});
        loan->setBook(hasBook ? m_book : nullptr);
        // An empty column stands for a borrower with no contact at all, not for one with an empty
        // text.
        m_sam->setContactInfo(contact.isEmpty() ? std::nullopt : std::optional(contact));
        std::optional<SharedLoan> shared;
        // "local" leaves the cloud ID unset; "uncached" sets the ID but leaves shared empty; any
        // other kind is taken as a stored status. fromRawValue() is dereferenced without a check,
        // so a new row must use a status text it knows.
        if (kind != QLatin1String("local")) {
            loan->setCloudLoanID(QUuid::createUuid());
            if (kind != QLatin1String("uncached")) {
                shared = SharedLoan{};
                // The cached loan must carry the same ID as the link.
                shared->id = *loan->cloudLoanID();
                shared->status = *SharedLoanStatusText::fromRawValue(kind);
            }
        }
        std::optional<QUuid> actionLoanID;
        if (inFlight == QLatin1String("this"))
            actionLoanID = loan->cloudLoanID();
        else if (inFlight == QLatin1String("other"))
            actionLoanID = QUuid::createUuid();

        const std::optional<CheckedOutRules::ActionRow> row =
            CheckedOutRules::actionRow(*loan, shared, signedIn, actionLoanID, false);
        // The address is empty for the signed-out row although the contact holds one:
        // friendEmail() also depends on the sign-in.
        QCOMPARE(CheckedOutRules::friendEmail(*loan, signedIn), email.isEmpty() ? std::nullopt : std::optional(email));
        QStringList labels;
        if (row) {
            for (const CheckedOutRules::ActionButton &button : row->buttons) {
                // For the active row this gives "Ask for It Back!|Mark Returned", so one
                // comparison covers the labels, their order and which one is prominent.
                labels << button.label + (button.prominent ? QStringLiteral("!") : QString());
                QCOMPARE(button.enabled, enabled);
            }
            QCOMPARE(row->showsProgress, progress);
        }
        // No row at all reads "none", which keeps it apart from a row with an empty list of
        // buttons.
        QCOMPARE(row ? labels.join(QLatin1Char('|')) : QStringLiteral("none"), buttons);

        // A screen reader hears the card's lines and every button drawn on it.
        QString description = QStringLiteral("Buttons: View details for ") + CheckedOutRules::bookTitle(*loan);
        // The "!" is this test's own mark and is taken off again. A local loan with a usable
        // address expects "Buttons: View details for Emma, Send to Friend, Return".
        for (const QString &label : std::as_const(labels))
            description += QStringLiteral(", ") + QString(label).remove(QLatin1Char('!'));
        QCOMPARE(CheckedOutRules::accessibleDescription(*loan, row), description);
    }

    // While the loan is being sent to the borrower's account, a second send waits; Return stays.
    void sendingHoldsBackASecondSend()
    {
        Loan *loan = lend(at(2026, 5, 1), {});
        m_sam->setContactInfo(QStringLiteral("ada@example.org"));
        // The last argument says that a send is under way. There is no shared loan yet and no
        // shared action running, so nothing else could disable a button.
        const std::optional<CheckedOutRules::ActionRow> row =
            CheckedOutRules::actionRow(*loan, std::nullopt, true, std::nullopt, true);
        QVERIFY(row);
        QCOMPARE(row->buttons.size(), size_t(2));
        QCOMPARE(row->buttons[0].action, CheckedOutRules::CardAction::SendToFriend);
        QVERIFY(!row->buttons[0].enabled);
        QCOMPARE(row->buttons[1].action, CheckedOutRules::CardAction::Return);
        QVERIFY(row->buttons[1].enabled);
    }

    // A reminder comes back after Undo if the loan has a book and either a due date or a reminder
    // date. A missing borrower does not prevent it and just changes the name in the text.
    void returnThenUndo_data()
    {
        QTest::addColumn<bool>("hasBook");
        QTest::addColumn<bool>("hasBorrower");
        QTest::addColumn<QString>("dueBy"); // "due", "reminder" or "none"
        QTest::addColumn<QString>("body");  // empty: no reminder after Undo
        QTest::newRow("due date") << true << true << "due"
                                  << "“Emma” is due back from Sam today — open Quillory to send a reminder.";
        QTest::newRow("reminder date only") << true << true << "reminder"
                                            << "“Emma” is due back from Sam today — open Quillory to send a reminder.";
        QTest::newRow("nobody") << true << false << "due"
                                << "“Emma” is due back from someone today — open Quillory to send a reminder.";
        // There is no date to plan a new reminder for, so the one removed by the return stays
        // away.
        QTest::newRow("no due date") << true << true << "none"
                                     << "";
        QTest::newRow("no book") << false << true << "due"
                                 << "";
    }
    // Follows one loan from a pending reminder through the return, which removes it, to Undo,
    // which builds a new one from the loan as it then stands.
    void returnThenUndo()
    {
        QFETCH(bool, hasBook);
        QFETCH(bool, hasBorrower);
        QFETCH(QString, dueBy);
        QFETCH(QString, body);
        const QDateTime due = at(2026, 5, 20);
        Loan *loan = lend(at(2026, 5, 1), dueBy == QLatin1String("due") ? std::optional(due) : std::nullopt);
        if (dueBy == QLatin1String("reminder"))
            loan->setReminderDate(due);
        loan->setBook(hasBook ? m_book : nullptr);
        loan->setBorrower(hasBorrower ? m_sam : nullptr);
        // Planned by hand with fixed names and date, whatever the row takes away from the loan.
        // Each row thus starts with a reminder for the return to remove, even where the loan has
        // no book or no date.
        m_reminders->scheduleReminder(loan->id(), QStringLiteral("Emma"), QStringLiteral("Sam"), loan->checkoutDate(),
                                      due);
        // The first reminder has to be pending before the return; otherwise the empty list after
        // it would prove nothing.
        deliverQueued();
        UndoBanner banner(CheckedOutRules::undoLifetime);

        LoanReturn::markReturned(*loan, *m_lending, banner);
        // The return takes its time from the library's clock, so it equals now exactly.
        QCOMPARE(loan->returnDate(), std::optional(now));
        QCOMPARE(banner.item(), loan);
        // The loan leaves the open loans at once, without a turn of the event loop; just the
        // reminder needs one.
        QVERIFY(context().fetch(CheckedOutRules::openLoans()).empty());
        deliverQueued();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());

        LoanReturn::undo(*loan, *m_lending, banner);
        QCOMPARE(loan->returnDate(), std::optional<QDateTime>());
        QCOMPARE(banner.item(), nullptr);
        QCOMPARE(context().fetch(CheckedOutRules::openLoans()), std::vector<Loan *>{loan});
        deliverQueued();
        const QList<NotificationRequest> pending = m_center->pendingNotificationRequests();
        QCOMPARE(pending.size(), body.isEmpty() ? 0 : 1);
        if (!body.isEmpty()) {
            // The loan's ID is the notification's identifier, which is how a later return finds
            // the reminder to remove.
            QCOMPARE(pending.first().identifier, uuidText(loan->id()));
            QCOMPARE(pending.first().content.body, body);
            // The reminder fires on the due date, May 20, so its text can say "today".
            QCOMPARE(pending.first().trigger->dateComponents.day, std::optional(20));
        }
    }

    // Nothing is delivered between the three calls, so the reminder asked for by Undo is still
    // waiting when the loan is returned again. It must not turn up afterwards for a book that is
    // back.
    void aReturnUndoneAndReturnedAgainAtOnceGetsNoReminder()
    {
        Loan *loan = lend(at(2026, 5, 1), at(2026, 5, 20));
        UndoBanner banner(CheckedOutRules::undoLifetime);
        LoanReturn::markReturned(*loan, *m_lending, banner);
        LoanReturn::undo(*loan, *m_lending, banner);
        LoanReturn::markReturned(*loan, *m_lending, banner); // before the permission answer arrives
        deliverQueued();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
        QVERIFY(loan->returnDate());
    }

private:
    // Lends the same book to the same borrower each time, so a test may have several open loans of
    // Emma at once. The rules under test look at each loan by itself and do not mind.
    Loan *lend(const QDateTime &when, const std::optional<QDateTime> &due)
    {
        return m_library->lend(m_book, m_sam, when, due);
    }
    ModelContext &context() { return m_library->context(); }

    // Declared in the order they are built. Members are destroyed in reverse, so the lending
    // actions go before the reminder service they were given, and that goes before its
    // notification center.
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<LendingActions> m_lending;
    Book *m_book = nullptr;
    Borrower *m_sam = nullptr;
};

// Starts a QCoreApplication, which the event loop needs, but no graphical one, so these tests run
// without a display and cannot create widgets.
QTEST_GUILESS_MAIN(TestCheckedOutRules)
#include "tst_checkedoutrules.moc"
