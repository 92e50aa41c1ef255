/*
 * Drives a CheckoutForm without widgets against an in-memory library, a settings file in a
 * temporary folder and a notification centre that keeps its requests in memory. Before each test,
 * init() builds these with the clock at the moment the sheet opens; the test adds people or sets a
 * preference and then calls open(), which makes the people query and the form on top of it.
 * checkOut() gets the LendingActions and returns an outcome with the loan, which the tests compare
 * with what the context holds. Reminders and query updates pass through the event loop, so
 * deliverQueued() has to run before they are checked.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "store/livequery.h"
#include "store/uuidtext.h"
#include "support/memorylibrary.h"
#include "views/lentout/checkoutform.h"
#include "views/people/borrowerlistrules.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Has to stay above opened: globals in one source file are initialised from top to bottom, and
// opened is computed by local(), which reads this zone.
const QTimeZone berlin("Europe/Berlin");

// Without a time this gives 15:30, the same as opened, because the form keeps the time of day when
// just the day is changed. Expected values can therefore be written as plain days: after
// setCheckoutDay() with 8 March the form must return local(2026, 3, 8).
QDateTime local(int y, int m, int d, int h = 15, int min = 30)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), berlin);
}

// The lend sheet opens on 1 March 2026 in the afternoon.
const QDateTime opened = local(2026, 3, 1);

void deliverQueued()
{
    // Two passes, so that work queued while the first one runs gets its turn before a test looks
    // at the result.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The lend sheet: who can be chosen, the due date that follows the lend date, when lending is allowed,
// and a lend that either is stored with its reminder or leaves nothing behind.
class TestCheckoutForm : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(opened, berlin);
        // The folder lives as long as the test object, so every test opens the same settings.ini.
        // Removing the key next keeps a period written by one data row from changing the default
        // due date of the following tests.
        m_preferences = Preferences::inFile(m_settingsDir.filePath(QStringLiteral("settings.ini")));
        m_preferences->remove(Preferences::defaultLendingWeeksKey);
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        m_lending = std::make_unique<LendingActions>(context(), *m_reminders);
        m_book = m_library->book(QStringLiteral("Emma"));
    }
    void cleanup()
    {
        // Taken down in the reverse order of building: the form was made from the people query,
        // and the query from the library's context. Otherwise the next init() would replace the
        // library while they still exist.
        m_form.reset();
        m_people.reset();
        m_library.reset();
    }

    void modeAndOfferedPeople_data()
    {
        QTest::addColumn<QStringList>("people"); // a leading "-" marks a removed person
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("nobody") << QStringList() << QStringList();
        QTest::newRow("only removed people") << QStringList{"-Ann", "-Bob"} << QStringList();
        // Plain text order: capitals before small letters.
        QTest::newRow("by name, removed left out")
            << QStringList{"anna", "-Carl", "Bob", "Zoe"} << QStringList{"Bob", "Zoe", "anna"};
    }
    // People are inserted in the order of the row, so the sorted result has to come from the form
    // and its query. In the last row "anna" goes in first and comes out last, since 'a' (97) sorts
    // after 'B' (66) and 'Z' (90).
    void modeAndOfferedPeople()
    {
        QFETCH(QStringList, people);
        QFETCH(QStringList, offered);
        for (const QString &entry : people) {
            Borrower *person = addPerson(entry.startsWith('-') ? entry.mid(1) : entry);
            person->setIsRemoved(entry.startsWith('-'));
        }
        CheckoutForm &form = open();

        QStringList names;
        for (const Borrower *person : form.activeBorrowers())
            names.append(person->name());
        QCOMPARE(names, offered);
        // With nobody to choose the sheet asks for a new person and offers no way back to a picker.
        QCOMPARE(form.isPickerMode(), !offered.isEmpty());
        QCOMPARE(form.isAddingNew, offered.isEmpty());
        QCOMPARE(form.offersChooseExisting(), !offered.isEmpty());
        // Neither mode is ready at the start: the picker has no choice yet, and the new-person
        // fields have no name.
        QVERIFY(!form.canSave());
    }

    // Each row fills both ways of naming a person, to show that only the current mode counts.
    // "Sam" does not help while the picker has no choice, and a chosen Ann does not help while the
    // new name is blank.
    void canSave_data()
    {
        QTest::addColumn<bool>("addingNew");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("nobody chosen") << false << false << "Sam" << false;
        QTest::newRow("someone chosen") << false << true << "" << true;
        QTest::newRow("new person named") << true << true << " Sam " << true;
        // The em space (U+2003) makes sure that blank is judged by Unicode white space and not
        // just by ASCII spaces and line ends.
        QTest::newRow("new person of spaces and newlines") << true << true << " \n\t\u2003" << false;
    }
    void canSave()
    {
        QFETCH(bool, addingNew);
        QFETCH(bool, choose);
        QFETCH(QString, name);
        QFETCH(bool, canSave);
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        CheckoutForm &form = open();
        if (choose)
            form.selectedBorrowerID = ann->id();
        form.newBorrowerName = name;
        form.isAddingNew = addingNew;
        QCOMPARE(form.canSave(), canSave);

        // A blank form changes nothing, even when the action runs regardless.
        if (!canSave) {
            QCOMPARE(form.checkOut(*m_lending).outcome, CheckoutForm::Outcome::NotReady);
            QCOMPARE(context().count<Loan>(), 0);
            // Ann alone is left, so a lend that is not ready has not added a person on its way to
            // being turned down.
            QCOMPARE(context().count<Borrower>(), 1);
        }
    }

    void choosingNobodyAgainDisablesLending()
    {
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        CheckoutForm &form = open();
        form.selectedBorrowerID = ann->id();
        QVERIFY(form.canSave());
        form.selectedBorrowerID.reset(); // "Choose a friend..."
        QVERIFY(!form.canSave());
    }

    // Follows one form through the life of its due date. While untouched it is the lend date plus
    // 26 weeks, or 182 days: 1 March gives 30 August and 8 March gives 6 September. Once the user
    // picks a due day, later changes of the lend date leave it alone.
    void dueDateFollowsTheLendDateUntilMoved()
    {
        CheckoutForm &form = open();
        QCOMPARE(form.checkoutDate(), opened);
        QCOMPARE(form.dueDate(), local(2026, 8, 30)); // 26 weeks on, at the same local time across the clock change
        // The flag means that the user has moved the due date, not that the date has a value; it
        // is false here although dueDate() is already filled.
        QVERIFY(!form.dueDateInitialized());

        form.setCheckoutDay(QDate(2026, 3, 8));
        QCOMPARE(form.checkoutDate(), local(2026, 3, 8));
        QCOMPARE(form.dueDate(), local(2026, 9, 6));

        form.setDueDay(QDate(2026, 9, 20));
        QVERIFY(form.dueDateInitialized());
        // Back to 1 March, where a due date that still followed would return to 30 August. The
        // picked 20 September has to stay.
        form.setCheckoutDay(QDate(2026, 3, 1));
        QCOMPARE(form.dueDate(), local(2026, 9, 20));

        // Turning the due date off and on keeps it; appearing again does not reset it either.
        form.hasDueDate = false;
        form.hasDueDate = true;
        form.appear();
        QCOMPARE(form.dueDate(), local(2026, 9, 20));
    }

    // Setting the value that is already the default does not count as a choice. A date field that
    // merely reports its current value therefore does not cut the link: moving the lend date to 15
    // March still moves the due date to 13 September.
    void dueDateSetToTheDefaultKeepsFollowing()
    {
        CheckoutForm &form = open();
        form.setDueDate(form.defaultDueDate());
        QVERIFY(!form.dueDateInitialized());
        form.setCheckoutDay(QDate(2026, 3, 15));
        QCOMPARE(form.dueDate(), local(2026, 9, 13));
    }

    // The stored number of weeks is moved to the nearest offered period. For 20 the distance to 26
    // is 6 and to 13 it is 7, so 26 wins; for 8 it is 4 to the period of 4 weeks and 5 to 13. 1000
    // ends at 52 weeks, or 364 days, which is 28 February 2027.
    void lendingPeriodIsSnapped_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QDateTime>("due");
        QTest::newRow("unset") << QVariant() << local(2026, 8, 30);
        QTest::newRow("4 weeks") << QVariant(4) << local(2026, 3, 29);
        QTest::newRow("20 is nearer 26 than 13") << QVariant(20) << local(2026, 8, 30);
        QTest::newRow("8 is nearer 4") << QVariant(8) << local(2026, 3, 29);
        QTest::newRow("a year and more") << QVariant(1000) << local(2027, 2, 28);
    }
    void lendingPeriodIsSnapped()
    {
        QFETCH(QVariant, setting);
        QFETCH(QDateTime, due);
        // An invalid QVariant stands for no setting at all: the key stays absent, as init() left
        // it. The value is written before open(), so the form finds it from the start.
        if (setting.isValid())
            m_preferences->setValue(Preferences::defaultLendingWeeksKey, setting);
        QCOMPARE(open().dueDate(), due);
    }

    void texts()
    {
        // Quotes inside the title are kept as they are, so the heading shows them within its own
        // pair.
        m_book->setTitle(QStringLiteral("The \"Best\" Book"));
        CheckoutForm &form = open();
        QCOMPARE(form.heading(), QStringLiteral("Lend \"The \"Best\" Book\""));
        QCOMPARE(form.dueDateCaption(), QStringLiteral("You'll get a reminder on August 30, 2026, and it'll show as "
                                                       "overdue after that if it hasn't come back."));
        form.hasDueDate = false;
        QCOMPARE(form.dueDateCaption(), QStringLiteral("Open-ended loan — it won't be flagged as overdue."));
    }

    void lendsToTheChosenPersonWithAReminder()
    {
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        QVERIFY(context().save());
        CheckoutForm &form = open();
        form.selectedBorrowerID = ann->id();

        const CheckoutForm::Result result = form.checkOut(*m_lending);
        QCOMPARE(result.outcome, CheckoutForm::Outcome::Lent);
        // No pending changes means that checkOut() has saved the loan itself; the caller does not
        // have to.
        QVERIFY(!context().hasChanges());
        QCOMPARE(context().count<Borrower>(), 1);
        Loan *loan = result.loan;
        QVERIFY(loan);
        QCOMPARE(loan->book(), m_book);
        QCOMPARE(loan->borrower(), ann);
        QCOMPARE(loan->checkoutDate(), opened);
        QCOMPARE(loan->dueDate(), std::optional(local(2026, 8, 30)));
        // The optional fields stay empty on a fresh loan. It has no cloud ID either, because
        // lending from this form stores a local loan.
        QVERIFY(!loan->returnDate() && !loan->reminderDate() && !loan->notes() && !loan->cloudLoanID());

        deliverQueued();
        const QList<NotificationRequest> pending = m_center->pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        // The loan's ID serves as the identifier of its reminder, which ties the two together.
        QCOMPARE(pending.first().identifier, uuidText(loan->id()));
        QCOMPARE(pending.first().content.body,
                 QStringLiteral("“Emma” is due back from Ann today — open Quillory to send a reminder."));
        // The trigger falls on the due day, 30 August, and not on the day of lending.
        QCOMPARE(pending.first().trigger->dateComponents.day, std::optional(30));
    }

    void lendsToANewPerson_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<std::optional<QString>>("storedContact");
        QTest::newRow("name trimmed, contact as typed") << " Sam\n"
                                                        << " sam@example.org "
                                                        << "Sam" << std::optional<QString>(" sam@example.org ");
        QTest::newRow("empty contact stores none") << "Sam"
                                                   << ""
                                                   << "Sam" << std::optional<QString>();
        QTest::newRow("a contact that is no address") << "Ann"
                                                      << "call after six"
                                                      << "Ann" << std::optional<QString>("call after six");
    }
    void lendsToANewPerson()
    {
        QFETCH(QString, name);
        QFETCH(QString, contact);
        QFETCH(QString, storedName);
        QFETCH(std::optional<QString>, storedContact);
        Borrower *existing = addPerson(QStringLiteral("Ann"));
        CheckoutForm &form = open();
        form.selectedBorrowerID = existing->id(); // the picker's choice does not count in the new-person fields
        form.isAddingNew = true;
        form.newBorrowerName = name;
        form.newBorrowerContact = contact;
        form.hasDueDate = false;

        // Ann is still selected here, so a lend that went by the picker's choice would pass the
        // outcome check but fail the comparison of persons below.
        const CheckoutForm::Result result = form.checkOut(*m_lending);
        QCOMPARE(result.outcome, CheckoutForm::Outcome::Lent);
        Borrower *person = result.loan->borrower();
        QVERIFY(person != existing); // the same name makes a second person
        QCOMPARE(person->name(), storedName);
        QCOMPARE(person->contactInfo(), storedContact);
        // The new person carries the time of the lend. addPerson() dates people 30 days earlier,
        // so the two cannot be mixed up.
        QCOMPARE(person->dateAdded(), opened);
        QCOMPARE(context().count<Borrower>(), 2);

        // Without a due date: no due date stored, and no reminder asked for.
        QCOMPARE(result.loan->dueDate(), std::optional<QDateTime>());
        deliverQueued();
        QCOMPARE(m_center->authorizationRequestCount(), 0);
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
    }

    // The form neither corrects nor refuses odd dates: a lend date in the future and a due date
    // before it, here 1 December 2026 against 10 January 2027, reach the loan unchanged.
    void datesAreStoredAsChosen()
    {
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        CheckoutForm &form = open();
        form.selectedBorrowerID = ann->id();
        form.setCheckoutDay(QDate(2027, 1, 10)); // in the future
        form.setDueDay(QDate(2026, 12, 1));      // before the lend date
        const Loan *loan = form.checkOut(*m_lending).loan;
        QCOMPARE(loan->checkoutDate(), local(2027, 1, 10));
        QCOMPARE(loan->dueDate(), std::optional(local(2026, 12, 1)));
    }

    // The choice is checked again when lending, not just when it is made. Ann's ID is still
    // selected, but she is no longer among the active people, so the result is NotReady and no
    // notice is set, unlike after a failed save.
    void aPersonRemovedMeanwhileStopsTheLend()
    {
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        addPerson(QStringLiteral("Bob"));
        CheckoutForm &form = open();
        form.selectedBorrowerID = ann->id();
        ann->setIsRemoved(true);
        deliverQueued(); // the people query sees the change
        QCOMPARE(form.checkOut(*m_lending).outcome, CheckoutForm::Outcome::NotReady);
        QCOMPARE(context().count<Loan>(), 0);
        QVERIFY(!form.cloudNotice());
    }

    void aFailedSaveLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("newPerson");
        QTest::newRow("chosen person") << false;
        QTest::newRow("new person") << true;
    }
    void aFailedSaveLeavesNothingBehind()
    {
        QFETCH(bool, newPerson);
        Borrower *ann = addPerson(QStringLiteral("Ann"));
        // Ann is stored before the failure is set up, so undoing the lend must bring the library
        // back to exactly her and the book, in both rows.
        QVERIFY(context().save());
        CheckoutForm &form = open();
        form.selectedBorrowerID = ann->id();
        form.isAddingNew = newPerson;
        form.newBorrowerName = QStringLiteral("Sam");
        context().setSaveFailureForTesting(QStringLiteral("The disk is full."));

        const CheckoutForm::Result result = form.checkOut(*m_lending);
        QCOMPARE(result.outcome, CheckoutForm::Outcome::NotSaved);
        QCOMPARE(result.loan, nullptr);
        QCOMPARE(form.cloudNotice(),
                 std::optional<QString>(QStringLiteral("The loan could not be saved: The disk is full.")));
        QCOMPARE(context().count<Loan>(), 0);
        QCOMPARE(context().fetch<Borrower>(), std::vector<Borrower *>{ann});
        // Both ends of the relation are checked, since a loan taken back must not linger in the
        // lists of its book or its borrower.
        QVERIFY(m_book->loans().empty());
        QVERIFY(ann->loans().empty());
        QVERIFY(!context().hasChanges());
        deliverQueued();
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());

        form.dismissNotice();
        QVERIFY(!form.cloudNotice());
    }

private:
    // The context takes ownership and the returned pointer is just borrowed. Nothing is saved
    // here; a test that needs a stored person calls save() itself.
    Borrower *addPerson(const QString &name)
    {
        return context().insert(std::make_unique<Borrower>(name, std::nullopt, opened.addDays(-30)));
    }
    // Call this after the people and preferences are in place. The query has to exist before the
    // form that is given it, and appear() runs before the form is returned, so tests see it as the
    // user first does.
    CheckoutForm &open()
    {
        m_people = std::make_unique<LiveQuery<Borrower>>(context(), BorrowerListRules::allBorrowers());
        m_form = std::make_unique<CheckoutForm>(*m_book, *m_people, *m_preferences);
        m_form->appear();
        return *m_form;
    }
    ModelContext &context() { return m_library->context(); }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<LendingActions> m_lending;
    std::unique_ptr<LiveQuery<Borrower>> m_people;
    std::unique_ptr<CheckoutForm> m_form;
    // Owned by the library and fetched anew by init(); it must not be used after the library is
    // reset.
    Book *m_book = nullptr;
};

// A core application is enough, since no widget is made, and it supplies the event loop that
// deliverQueued() turns.
QTEST_GUILESS_MAIN(TestCheckoutForm)
#include "tst_checkoutform.moc"
