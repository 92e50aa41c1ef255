/*
 * Checks the rules behind the person page and the edit form without building a widget. Before each
 * test, init makes a new in-memory library holding one book and one person, plus the notification
 * centre, reminder service and lending actions that work on it. Tests make loans with the lend
 * helper, call the rules or the form, and then read the models, the context's unsaved state and
 * the pending notifications. Reminders arrive through the event loop, so deliverQueued has to run
 * before pending requests are counted.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "support/memorylibrary.h"
#include "views/common/loanreturn.h"
#include "views/common/undobanner.h"
#include "views/lentout/checkedoutrules.h"
#include "views/people/borrowerdetailrules.h"
#include "views/people/borrowerlistrules.h"
#include "views/people/editfriendform.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

// A fixed UTC moment at noon keeps the day counts and the expected date texts the same on whatever
// day the tests run.
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());
const QDateTime march4 = QDateTime(QDate(2026, 3, 4), QTime(10, 0), QTimeZone::utc());

void deliverQueued()
{
    // The second pass delivers work that handlers run by the first pass may have queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The person page (its sections, texts, return with Undo, removal) and the edit sheet.
class TestBorrowerDetailRules : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The order matters: the reminder service takes the notification centre, and the lending
        // actions take both the library's context and the reminder service.
        m_library = std::make_unique<MemoryLibrary>(now);
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        m_lending = std::make_unique<LendingActions>(context(), *m_reminders);
        m_book = m_library->book(QStringLiteral("Emma"));
        m_sam = m_library->borrower(QStringLiteral("Sam"), QStringLiteral("sam@example.org"));
    }
    void cleanup()
    {
        m_library.reset();
    }

    void currentAndHistorySections()
    {
        QVERIFY(BorrowerDetailRules::currentLoans(*m_sam).empty());
        QVERIFY(BorrowerDetailRules::historyLoans(*m_sam).empty());

        // The loans are made out of date order: lent on 9 March, 4 March, 12 February, 4 March and
        // 13 March. Both lists are expected with the latest lend date first, and the two returned
        // loans of the same moment keep the order in which they were made.
        Loan *laterOpen = lend(march4.addDays(5));
        Loan *firstSameMoment = lend(march4, now);
        Loan *earlierOpen = lend(march4.addDays(-20));
        Loan *secondSameMoment = lend(march4, now);
        Loan *latestReturned = lend(march4.addDays(9), now);
        QCOMPARE(BorrowerDetailRules::currentLoans(*m_sam), (std::vector<Loan *>{laterOpen, earlierOpen}));
        QCOMPARE(BorrowerDetailRules::historyLoans(*m_sam),
                 (std::vector<Loan *>{latestReturned, firstSameMoment, secondSameMoment}));

        // A return moves the loan into the history by its lend date at once; Undo moves it back.
        UndoBanner banner(BorrowerDetailRules::undoLifetime);
        LoanReturn::markReturned(*laterOpen, *m_lending, banner);
        QCOMPARE(BorrowerDetailRules::currentLoans(*m_sam), std::vector<Loan *>{earlierOpen});
        // The loan lent on 9 March lands between the one of 13 March and the two of 4 March.
        QCOMPARE(BorrowerDetailRules::historyLoans(*m_sam),
                 (std::vector<Loan *>{latestReturned, laterOpen, firstSameMoment, secondSameMoment}));
        QCOMPARE(BorrowerDetailRules::undoBannerText(*laterOpen), QStringLiteral("Returned “Emma”"));
        LoanReturn::undo(*laterOpen, *m_lending, banner);
        QCOMPARE(BorrowerDetailRules::currentLoans(*m_sam), (std::vector<Loan *>{laterOpen, earlierOpen}));
        // Undo also has to clear the banner, or it would go on offering to undo a return that no
        // longer stands.
        QCOMPARE(banner.item(), nullptr);
    }

    void statusLine_data()
    {
        // The kind is passed as an int, and an invalid QDateTime in the due column stands for a
        // loan without a due date.
        QTest::addColumn<QDateTime>("lent");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using K = BorrowerDetailRules::StatusLine::Kind;
        // Due at noon on 9 May and read at noon on 10 May, which makes one day and the singular
        // "day".
        QTest::newRow("one day overdue") << march4 << now.addDays(-1) << int(K::Overdue) << "Overdue by 1 day";
        QTest::newRow("two days overdue") << march4 << now.addDays(-2) << int(K::Overdue) << "Overdue by 2 days";
        // Due at 13:00, one hour after the current moment, so the loan is not overdue yet and the
        // line shows the date.
        QTest::newRow("due today") << march4 << now.addSecs(3600) << int(K::Due) << "Due back May 10, 2026";
        QTest::newRow("no due date, one day out")
            << now.addDays(-1) << QDateTime() << int(K::Since) << "Since May 9, 2026 — 1 days";
        // Lent at 11:59 on the same day, so the count starts at 0.
        QTest::newRow("no due date, lent today")
            << now.addSecs(-60) << QDateTime() << int(K::Since) << "Since May 10, 2026 — 0 days";
    }
    void statusLine()
    {
        QFETCH(QDateTime, lent);
        QFETCH(QDateTime, due);
        QFETCH(int, kind);
        QFETCH(QString, text);
        Loan *loan = lend(lent);
        // The loan keeps no due date when the row gives none, and that is what selects the Since
        // line.
        if (due.isValid())
            loan->setDueDate(due);
        const BorrowerDetailRules::StatusLine line = BorrowerDetailRules::statusLine(*loan);
        QCOMPARE(int(line.kind), kind);
        QCOMPARE(line.text, text);
    }

    void historyLineAndMissingBook()
    {
        // With no return date the range ends in "still out"; setting one replaces that with the
        // date.
        Loan *loan = lend(march4);
        QCOMPARE(BorrowerDetailRules::loanRangeText(*loan), QStringLiteral("Mar 4, 2026 → still out"));
        loan->setReturnDate(now);
        QCOMPARE(BorrowerDetailRules::loanRangeText(*loan), QStringLiteral("Mar 4, 2026 → May 10, 2026"));

        // Without a book there is no title to name, and so no reminder after Undo.
        loan->setBook(nullptr);
        // A due date five days ahead would normally call for a reminder once the loan is open
        // again, so the empty list below can only be due to the missing book.
        loan->setDueDate(now.addDays(5));
        // The two fallbacks differ: the page shows "Unknown Book", while the banner puts the plain
        // word "book" between its quotes.
        QCOMPARE(BorrowerDetailRules::bookTitle(*loan), QStringLiteral("Unknown Book"));
        QCOMPARE(BorrowerDetailRules::undoBannerText(*loan), QStringLiteral("Returned “book”"));
        UndoBanner banner(BorrowerDetailRules::undoLifetime);
        LoanReturn::undo(*loan, *m_lending, banner);
        // Without this the list could be empty only because the request had not been delivered
        // yet.
        deliverQueued();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
    }

    void contactField()
    {
        QCOMPARE(BorrowerDetailRules::contactFieldText(*m_sam), QStringLiteral("sam@example.org"));
        // Only an empty field becomes "no contact". Two spaces are stored as they are, unlike in
        // EditFriendForm, whose save trims the contact.
        QCOMPARE(BorrowerDetailRules::storedContact(QString()), std::optional<QString>());
        QCOMPARE(BorrowerDetailRules::storedContact(QStringLiteral("  ")),
                 std::optional<QString>(QStringLiteral("  ")));
        m_sam->setContactInfo(std::nullopt);
        QCOMPARE(BorrowerDetailRules::contactFieldText(*m_sam), QString());
    }

    void removalKeepsOpenLoansAndTheirReminders()
    {
        QCOMPARE(BorrowerDetailRules::removeConfirmationTitle(*m_sam), QStringLiteral("Remove Sam from Friends?"));
        Loan *open = lend(march4);
        open->setDueDate(now.addDays(5));
        // The lend helper does not go through the lending actions, so the reminder that must
        // survive the removal is scheduled by hand.
        m_reminders->scheduleReminder(open->id(), QStringLiteral("Emma"), m_sam->name(), march4, *open->dueDate());
        deliverQueued();

        BorrowerListRules::remove(*m_sam, context());
        QVERIFY(m_sam->isRemoved());
        // The removal saves by itself; the caller has no save to add.
        QVERIFY(!context().hasChanges());
        // Removing a person sets a flag and deletes nothing, so the open loan is still found by
        // the query and still points to its borrower.
        QCOMPARE(context().fetch(CheckedOutRules::openLoans()), std::vector<Loan *>{open});
        QCOMPARE(open->borrower(), m_sam);
        QCOMPARE(m_center->pendingNotificationRequests().size(), 1);
    }

    void editSheetStartsWithTheStoredValues()
    {
        m_sam->setContactInfo(QStringLiteral("+44 20 7946 0000"));
        EditFriendForm form(*m_sam);
        QCOMPARE(form.name, QStringLiteral("Sam"));
        // The form's email field takes whatever contact is stored, here a phone number, without
        // checking that it is an address.
        QCOMPARE(form.email, QStringLiteral("+44 20 7946 0000"));
        form.name = QStringLiteral(" \t ");
        // Tabs count as blank too. The save below is called in spite of canSave, because save has
        // to refuse a blank name by itself.
        QVERIFY(!form.canSave());
        form.save(context()); // a blank name is never written
        QCOMPARE(m_sam->name(), QStringLiteral("Sam"));
    }

    void editCarriesOverToFriendLibraries_data()
    {
        QTest::addColumn<QString>("libraryName");
        QTest::addColumn<std::optional<QString>>("libraryEmail");
        QTest::addColumn<QString>("newEmail");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<std::optional<QString>>("resultEmail");
        QTest::newRow("name differs only in case")
            << "SAM" << std::optional<QString>() << " sam@new.org " << true << std::optional<QString>("sam@new.org");
        // Only case is ignored: the library's name is not trimmed before comparing, so " Sam" is a
        // different name and the library stays as it was.
        QTest::newRow("name with a leading space")
            << " Sam" << std::optional<QString>() << "sam@new.org" << false << std::optional<QString>();
        QTest::newRow("accents count") << "Säm" << std::optional<QString>() << "sam@new.org" << false
                                       << std::optional<QString>();
        // The name does not match here, so the e-mail alone links the library to the person.
        QTest::newRow("by e-mail, ignoring case") << "Samuel's books" << std::optional<QString>("SAM@Example.org")
                                                  << "sam@new.org" << true << std::optional<QString>("sam@new.org");
        // The e-mail is compared untrimmed as well; one trailing space is enough to miss, and the
        // library keeps its old value.
        QTest::newRow("e-mail with a trailing space")
            << "Samuel's books" << std::optional<QString>("sam@example.org ") << "sam@new.org" << false
            << std::optional<QString>("sam@example.org ");
        // The two spaces are trimmed to nothing, which removes the e-mail from the person and from
        // the matched library.
        QTest::newRow("empty e-mail field clears the library's")
            << "Sam" << std::optional<QString>("sam@example.org") << "  " << true << std::optional<QString>();
    }
    void editCarriesOverToFriendLibraries()
    {
        QFETCH(QString, libraryName);
        QFETCH(std::optional<QString>, libraryEmail);
        QFETCH(QString, newEmail);
        QFETCH(bool, matched);
        QFETCH(std::optional<QString>, resultEmail);
        FriendLibrary *library =
            context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), libraryName, libraryEmail));
        // Saved beforehand, so that the final hasChanges check speaks only of what the form's save
        // left behind.
        QVERIFY(context().save());

        EditFriendForm form(*m_sam);
        form.name = QStringLiteral("  Samuel\n");
        form.email = newEmail;
        // The library has to be matched by the person's old name and e-mail. "SAM" equals the old
        // "Sam" but not the new "Samuel", so comparing after the overwrite would find nothing.
        form.save(context());
        QCOMPARE(m_sam->name(), QStringLiteral("Samuel"));
        const QString trimmed = newEmail.trimmed();
        QCOMPARE(m_sam->contactInfo(), trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
        QCOMPARE(library->name(), matched ? QStringLiteral("Samuel") : libraryName);
        QCOMPARE(library->email(), resultEmail);
        QVERIFY(!context().hasChanges());
    }

    void aFailedLibraryFetchStillKeepsThePersonsEdit()
    {
        FriendLibrary *library =
            context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Sam")));
        // The library is called "Sam" and would match by name, so its unchanged name below shows
        // that the lookup failed. The person's new name must be saved all the same.
        context().setFetchFailureForTesting(true);
        EditFriendForm form(*m_sam);
        form.name = QStringLiteral("Samuel");
        form.save(context());
        context().setFetchFailureForTesting(false);
        QCOMPARE(m_sam->name(), QStringLiteral("Samuel"));
        QCOMPARE(library->name(), QStringLiteral("Sam"));
        QVERIFY(!context().hasChanges());
    }

private:
    // Lends the one book to the one person; without a second argument the loan stays open. It
    // writes the models directly, so it schedules no reminder.
    Loan *lend(const QDateTime &when, const std::optional<QDateTime> &returned = {})
    {
        Loan *loan = m_library->lend(m_book, m_sam, when);
        loan->setReturnDate(returned);
        return loan;
    }
    ModelContext &context() { return m_library->context(); }

    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<LendingActions> m_lending;
    // Plain pointers to models obtained from the current library. They are set again by init and
    // must not be used after cleanup.
    Book *m_book = nullptr;
    Borrower *m_sam = nullptr;
};

// Runs with a QCoreApplication only, so a test added here must not create widgets.
QTEST_GUILESS_MAIN(TestBorrowerDetailRules)
#include "tst_borrowerdetailrules.moc"
