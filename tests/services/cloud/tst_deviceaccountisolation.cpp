/*
 * Checks what happens to the local library when an account signs in on a computer that may have
 * belonged to another one. init() saves a library with one book, one borrower and one loan, and
 * each test sets the stored account id before it calls reconcile(). The outcome is read from the
 * returned result, the row counts and the stored id. That id may move to the new account only when
 * the switch has gone through, so a failed switch is still seen as one at the next sign-in.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/backup/backupservice.h"
#include "services/cloud/deviceaccountisolation.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/memorylibrary.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// One account's library per computer: when the wipe happens, what it backs up first, and how it fails.
class TestDeviceAccountIsolation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // One test counts the copies in this folder, so it has to start out empty.
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        // A new folder per test means a new settings file, with no account id in it.
        m_folder = std::make_unique<QTemporaryDir>();
        m_preferences = Preferences::inFile(m_folder->filePath(QStringLiteral("settings.ini")));
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        Book *book = m_library->book(QStringLiteral("Dune"));
        Borrower *person = m_library->borrower(QStringLiteral("Bo"));
        m_loan = m_library->lend(book, person, DayCalendar::current().now(), DayCalendar::current().now().addDays(7));
        // Saved so that tests start with no pending changes; the hasChanges() checks after a
        // failure rely on that.
        QVERIFY(context().save());
    }
    void cleanup()
    {
        // The reminder service was given the notification center, so it goes first. The folder
        // stays until the next init() replaces it, after the preferences on it are gone.
        m_reminders.reset();
        m_center.reset();
        m_library.reset();
        m_preferences.reset();
    }

    void theFirstAccountKeepsTheLibrary_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("nothing stored") << QString();
        // A stored value that is not an id names no earlier owner, so it is treated like no value
        // and must not cause a wipe.
        QTest::newRow("not an id") << QStringLiteral("not-a-uuid");
    }
    void theFirstAccountKeepsTheLibrary()
    {
        QFETCH(QString, stored);
        if (!stored.isEmpty())
            m_preferences->setValue(Preferences::lastDeviceAccountUserIDKey, stored);
        const auto result = reconcile(m_ann);
        QVERIFY(!result.wiped && !result.error);
        QCOMPARE(context().count<Book>(), 1);
        // The library now belongs to this account, and the next sign-in is compared with this id.
        QCOMPARE(m_preferences->value(Preferences::lastDeviceAccountUserIDKey).toString(), uuidText(m_ann));
    }

    void theSameAccountInAnyCaseKeepsTheLibrary()
    {
        // The same id is stored in lowercase, so the match must not depend on the letter case
        // uuidText() writes.
        m_preferences->setValue(Preferences::lastDeviceAccountUserIDKey,
                                m_ann.toString(QUuid::WithoutBraces).toLower());
        const auto result = reconcile(m_ann);
        QVERIFY(!result.wiped && !result.error);
        QCOMPARE(context().count<Book>(), 1);
    }

    void anotherAccountGetsAnEmptyLibraryAfterABackup()
    {
        m_reminders->scheduleReminder(m_loan->id(), QStringLiteral("Dune"), QStringLiteral("Bo"),
                                      m_loan->checkoutDate(), *m_loan->effectiveDueDate());
        // Waits until the reminder is really pending, or the check for an empty list after the
        // wipe would prove nothing.
        QTRY_COMPARE(m_center->pendingNotificationRequests().size(), 1);
        m_preferences->setValue(Preferences::lastDeviceAccountUserIDKey, uuidText(m_ann));
        context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Emma"))); // unsaved: saved before the copy is made
        const auto result = reconcile(m_bo);
        QVERIFY2(!result.error, qPrintable(result.error.value_or(QString())));
        QVERIFY(result.wiped);
        // The sum is zero just when each kind is gone, the unsaved BorrowedBook included.
        QCOMPARE(context().count<Book>() + context().count<Borrower>() + context().count<Loan>() +
                     context().count<BorrowedBook>(),
                 0);
        // The deletions have been saved, not merely marked.
        QVERIFY(!context().hasChanges());
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
        QCOMPARE(m_preferences->value(Preferences::lastDeviceAccountUserIDKey).toString(), uuidText(m_bo));
        const QStringList copies = QDir(BackupService::backupsFolderPath())
                                       .entryList({QStringLiteral("Before Account Switch *.json")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
    }

    void aFailedSaveTakesBackTheWipe()
    {
        m_preferences->setValue(Preferences::lastDeviceAccountUserIDKey, uuidText(m_ann));
        // The wipe cannot be saved, so the deletions must be rolled back in the context too, not
        // left pending for a later save to carry out.
        context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        const auto result = reconcile(m_bo);
        context().setSaveFailureForTesting(std::nullopt);
        QVERIFY(result.error);
        QVERIFY(!result.wiped);
        QCOMPARE(context().count<Book>(), 1);
        QCOMPARE(context().count<Loan>(), 1);
        QVERIFY(!context().hasChanges());
        // Still the old account, so the next try is again a switch and not a first sign-in.
        QCOMPARE(m_preferences->value(Preferences::lastDeviceAccountUserIDKey).toString(), uuidText(m_ann));
    }

    void aFailedFetchEndsTheSwitchWithNothingDeleted()
    {
        m_preferences->setValue(Preferences::lastDeviceAccountUserIDKey, uuidText(m_ann));
        // Rows that cannot be read cannot be copied either, so the switch has to stop before it
        // deletes anything.
        context().setFetchFailureForTesting(true);
        const auto result = reconcile(m_bo);
        // Switched back before count() reads from the same context.
        context().setFetchFailureForTesting(false);
        QVERIFY(result.error);
        QCOMPARE(context().count<Book>(), 1);
        QVERIFY(!context().hasChanges());
        QCOMPARE(m_preferences->value(Preferences::lastDeviceAccountUserIDKey).toString(), uuidText(m_ann));
    }

private:
    ModelContext &context() { return m_library->context(); }
    // Passes the test's own context, preferences and reminder service, so their state can be
    // checked afterwards.
    DeviceAccountIsolation::Result reconcile(const QUuid &user)
    {
        return DeviceAccountIsolation::reconcile(user, context(), *m_preferences, m_reminders.get());
    }

    // Fixed ids that differ from each other, so a switch between them is certain.
    const QUuid m_ann = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
    const QUuid m_bo = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    // Points into the library made by init() and is not owned here. A wipe deletes the loan, so it
    // is used before reconcile() and not after.
    Loan *m_loan = nullptr;
};

QTEST_GUILESS_MAIN(TestDeviceAccountIsolation)
#include "tst_deviceaccountisolation.moc"
