/*
 * Drives a CloudSession through its network client against a gateway with a real database behind
 * it, and checks the session's state, the stored login, the local library and the requests the
 * gateway recorded. init() builds a new gateway, storage, library, preferences and reminder
 * service for each test, then a session on top of them. Tests go through signIn(), signOut() and
 * restore(), which start an asynchronous call and run the event loop until its callback fires. A
 * relaunch is played by calling makeSession() again over the same storage and preferences.
 * passTime() shifts the client's and the gateway's clock together, which is how tokens and codes
 * expire without waiting.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/backup/backupservice.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/deviceaccountisolation.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"
#include "support/memorylibrary.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// Requests go through a real database and gateway; under a sanitizer on a busy machine they can take seconds.
constexpr int requestWait = 30000;

// Sign-in, restore at relaunch, sign-out and the account switch, end to end against the loopback gateway.
class TestCloudSessionGateway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QStandardPaths answers with test locations from here on, keeping paths built on it away
        // from the user's own folders. It has to be on before init() deletes the backups folder.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        // A copy left by an earlier test would break the check for exactly one backup after an
        // account switch.
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        QVERIFY2(m_gateway, qPrintable(error));
        // signIn() enters this code, so the tests never have to read it out of a message.
        m_gateway->setFixedCode(QStringLiteral("123456"));
        // A test that moved time by 7200 seconds would otherwise leave the client's clock two
        // hours ahead of the new gateway, whose clock has not been set.
        m_offset = 0;
        m_storage = std::make_shared<MemoryAuthStorage>();
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        QVERIFY(m_folder.isValid());
        // The folder lives as long as the test object, so the settings file is removed by hand.
        // Otherwise the last account's id would carry over, and the next sign-in could count as an
        // account switch.
        QFile::remove(m_folder.filePath(QStringLiteral("settings.ini")));
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
        // Comes last because makeSession() reads the gateway's address and hands over the storage,
        // the preferences and the reminder service.
        m_session = makeSession();
    }
    void cleanup()
    {
        // Users go before what they use: the session was given the preferences and a plain pointer
        // to the reminder service, and the reminder service was given the notification center.
        m_session.reset();
        m_reminders.reset();
        m_center.reset();
        m_preferences.reset();
        m_library.reset();
        m_gateway.reset();
    }

    void signsInWithTheCodeInThreeRequests()
    {
        // The spaces and capitals are deliberate: the session must trim and lowercase the address
        // before it sends or shows it.
        QVERIFY(signIn(QStringLiteral("  Reader@Example.COM ")));
        QVERIFY(m_session->isSignedIn());
        QCOMPARE(m_session->accountEmail(), std::optional<QString>(QStringLiteral("reader@example.com")));
        QVERIFY(m_session->profile());
        QCOMPARE(m_session->profile()->email, QStringLiteral("reader@example.com"));
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::connected);
        // One request sends the code, one verifies it and the third reads the profile. An extra
        // round trip during sign-in fails here.
        QCOMPARE(m_gateway->requests().size(), 3);
        // Compared byte for byte, so the order of the keys and the absence of spaces count too.
        QCOMPARE(m_gateway->requests().at(0).body, QByteArray(R"({"create_user":true,"email":"reader@example.com"})"));
        QVERIFY(m_gateway->requests().at(2).target.startsWith(QStringLiteral("/rest/v1/profiles?")));
        // The session is kept under the project host's key.
        QCOMPARE(m_storage->count(), 1);
    }

    void restoresAtRelaunchWithOneRequest()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // Copied out first, because the next line destroys the session it comes from.
        const QUuid user = *m_session->userID();
        // The new session shares just the storage, preferences and reminder service with the old
        // one, so whatever it knows about the account was read back from them.
        m_session = makeSession();
        m_gateway->clearRequests();
        restore();
        QCOMPARE(m_session->userID(), std::optional(user));
        QVERIFY(m_session->profile());
        // The profile is there after a single request, so the stored token was used as it is, with
        // no refresh.
        QCOMPARE(m_gateway->requests().size(), 1);
    }

    void restoresAnExpiredSessionWithTwoRequests()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // Two hours is past the token's life, so the restore has to refresh before it can ask for
        // anything else.
        passTime(7200);
        m_session = makeSession();
        m_gateway->clearRequests();
        restore();
        QVERIFY(m_session->isSignedIn());
        // The refresh comes first and one more request follows it, against a single request when
        // the token is still good.
        QCOMPARE(m_gateway->requests().size(), 2);
        QVERIFY(m_gateway->requests().at(0).target.startsWith(QStringLiteral("/auth/v1/token")));
    }

    void restoresSignedOutWithoutARequest()
    {
        // init() made an empty storage, so there is no login to restore and the answer is found
        // without the network.
        restore();
        QVERIFY(!m_session->isSignedIn());
        QVERIFY(!m_session->isRestoring());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::signedOut);
        QCOMPARE(m_gateway->requests().size(), 0);
    }

    void keepsTheStoredSessionWhenTheRefreshConnectionDrops()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        passTime(7200);
        m_session = makeSession();
        // A dropped connection is not a refusal: the service has not said the session is over. The
        // session must therefore keep the stored login and just report the error.
        m_gateway->dropNext("POST", QStringLiteral("/auth/v1/token"));
        restore();
        QVERIFY(!m_session->isSignedIn());
        QVERIFY(m_session->lastSyncError());
        QCOMPARE(m_storage->count(), 1);
        // The next launch tries again and gets in (after the gateway stops dropping the network stack's resends).
        QTest::qWait(2100);
        m_session = makeSession();
        restore();
        QVERIFY(m_session->isSignedIn());
    }

    void signsOutEverywhere()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // a failure. Before the answer result is empty; after a success it holds an empty
        // optional, so has_value() is true and *result is false.
        std::optional<std::optional<CloudFailure>> result;
        m_session->signOut(m_library->context(), [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        QVERIFY2(!*result, qPrintable(describe(*result)));
        QVERIFY(!m_session->isSignedIn());
        QCOMPARE(m_storage->count(), 0);
        // The logout is the last request, so nothing is sent for the account after it, and its
        // scope covers the account's other sessions too.
        QVERIFY(m_gateway->requests().last().target.startsWith(QStringLiteral("/auth/v1/logout?scope=global")));
        // Signing out keeps the last account's id, so the same account signs back in without a wipe.
        QVERIFY(m_preferences->contains(Preferences::lastDeviceAccountUserIDKey));
    }

    void aFailedSignOutStaysSignedIn()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // The service answers but refuses, so the login there is still alive. Dropping the stored
        // session now would leave it running with no way to end it from here.
        m_gateway->failNext("POST", QStringLiteral("/auth/v1/logout"), 500,
                            R"({"code":"unexpected_failure","message":"Down"})");
        std::optional<std::optional<CloudFailure>> result;
        m_session->signOut(m_library->context(), [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        QVERIFY(result->has_value());
        // The text shown is the message field of the service's answer, not one made up by the
        // client.
        QCOMPARE(result->value().description(), QStringLiteral("Down"));
        QVERIFY(m_session->isSignedIn());
        QCOMPARE(m_storage->count(), 1);
    }

    void signsOutWhenTheServiceHasEndedTheSession_data()
    {
        // Each code is a way for the service to say that the login no longer exists. They must be
        // treated alike.
        QTest::addColumn<QString>("code");
        QTest::newRow("refresh token gone") << QStringLiteral("refresh_token_not_found");
        QTest::newRow("refresh token reused") << QStringLiteral("refresh_token_already_used");
        QTest::newRow("session gone") << QStringLiteral("session_not_found");
    }
    void signsOutWhenTheServiceHasEndedTheSession()
    {
        QFETCH(QString, code);
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // With the token expired, signing out needs a refresh first, and that refresh gets the 400
        // set up below.
        passTime(7200);
        m_gateway->failNext("POST", QStringLiteral("/auth/v1/token"), 400,
                            QStringLiteral(R"({"code":"%1","message":"Invalid Refresh Token"})").arg(code).toUtf8());
        std::optional<std::optional<CloudFailure>> result;
        m_session->signOut(m_library->context(), [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        // A login the service has already ended leaves nothing to log out of, so this counts as a
        // success, unlike the 500 in aFailedSignOutStaysSignedIn().
        QVERIFY2(!*result, qPrintable(describe(*result)));
        QVERIFY(!m_session->isSignedIn());
        QVERIFY(!m_session->isAuthenticating());
        QCOMPARE(m_storage->count(), 0);
    }

    void aSessionTheServiceEndedDuringARunSignsOut()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        passTime(7200);
        // Here the refusal arrives in the middle of a sync, where nobody asked to sign out. The
        // session must still end and clear its stored login.
        m_gateway->failNext("POST", QStringLiteral("/auth/v1/token"), 400,
                            R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token"})");
        bool finished = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, requestWait);
        QVERIFY(!m_session->isSignedIn());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::signedOut);
        // The run has to take itself off the count on this early way out too, or the app would go
        // on showing a sync.
        QCOMPARE(m_session->activeSyncCount(), 0);
        QCOMPARE(m_storage->count(), 0);
    }

    void switchingAccountsBacksUpThenReplacesTheLibrary()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        Book *book = m_library->book(QStringLiteral("Dune"));
        Borrower *person = m_library->borrower(QStringLiteral("Bo"));
        Loan *loan =
            m_library->lend(book, person, DayCalendar::current().now(), DayCalendar::current().now().addDays(14));
        // Saved before the first account leaves, so the rows are settled in the library when the
        // second account signs in.
        QVERIFY(m_library->context().save());
        m_reminders->scheduleReminder(loan->id(), book->title(), person->name(), loan->checkoutDate(),
                                      *loan->effectiveDueDate());
        // The request shows up some time after the call. Waiting for it here gives the later check
        // for an empty list its meaning: the switch removed a reminder that was really pending.
        QTRY_COMPARE_WITH_TIMEOUT(m_center->pendingNotificationRequests().size(), 1, requestWait);
        signOut();

        bool wiped = false;
        QVERIFY(signIn(QStringLiteral("cy@x.org"), &wiped));
        QVERIFY(wiped);
        // Books, borrowers and loans must go together, since a loan refers to the other two.
        QCOMPARE(m_library->context().count<Book>(), 0);
        QCOMPARE(m_library->context().count<Borrower>(), 0);
        QCOMPARE(m_library->context().count<Loan>(), 0);
        QVERIFY(m_center->pendingNotificationRequests().isEmpty());
        const QStringList backups = QDir(BackupService::backupsFolderPath())
                                        .entryList({QStringLiteral("Before Account Switch *.json")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QFile backup(QDir(BackupService::backupsFolderPath()).filePath(backups.first()));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        // Finding the title in the copy proves that it was written before the rows were deleted.
        QVERIFY(backup.readAll().contains("Dune"));
        // The stored id now names the new account. The second sign-in below is compared with it.
        QCOMPARE(m_preferences->value(Preferences::lastDeviceAccountUserIDKey).toString(),
                 uuidText(*m_session->userID()));

        // The same account again: nothing is wiped.
        signOut();
        // wiped is still true from the switch, so the check below also shows that the callback
        // wrote false into it.
        QVERIFY(signIn(QStringLiteral("cy@x.org"), &wiped));
        QVERIFY(!wiped);
    }

    void aSwitchThatCannotBackUpEndsTheSignIn()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        m_library->book(QStringLiteral("Dune"));
        QVERIFY(m_library->context().save());
        signOut();
        // A file where the backups folder should be: the copy cannot be written.
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        // Opening a file does not create its parent folders, and the parent may not exist yet.
        QDir().mkpath(QFileInfo(BackupService::backupsFolderPath()).path());
        QFile blocker(BackupService::backupsFolderPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        std::optional<std::optional<CloudFailure>> result;
        // The callback is ignored because the wait below watches isAuthenticating() instead, which
        // goes false when the request has ended.
        m_session->sendCode(QStringLiteral("cy@x.org"), [](const std::optional<CloudFailure> &) {});
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isAuthenticating(), requestWait);
        m_session->verifyCode(QStringLiteral("123456"), QStringLiteral("cy@x.org"), m_library->context(),
                              [&](const std::optional<CloudFailure> &failure, bool) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        // Removed ahead of the checks, since a failing QVERIFY leaves the method at once. init()
        // clears a folder of this name, not a plain file, so the blocker would stay in the way of
        // later tests.
        QFile::remove(BackupService::backupsFolderPath());
        QVERIFY(result->has_value());
        QVERIFY(!m_session->isSignedIn());
        // Without a copy nothing may be deleted, so the first account's book is still there.
        QCOMPARE(m_library->context().count<Book>(), 1);
        QCOMPARE(m_storage->count(), 0);
        // The code was accepted, so the service had already opened a login for the second account.
        // It is ended there as well as dropped from the storage.
        QVERIFY(m_gateway->requests().last().target.startsWith(QStringLiteral("/auth/v1/logout")));
    }

    void refusesAWrongOrExpiredCodeAndKeepsTheIdentity_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("laterSeconds");
        // The first row enters a wrong code at once; the second enters the right one 3700 seconds
        // after it was sent, so age alone makes it fail.
        QTest::newRow("wrong") << QStringLiteral("654321") << 0;
        QTest::newRow("expired") << QStringLiteral("123456") << 3700;
    }
    void refusesAWrongOrExpiredCodeAndKeepsTheIdentity()
    {
        QFETCH(QString, code);
        QFETCH(int, laterSeconds);
        m_session->sendCode(QStringLiteral("ann@x.org"), [](const std::optional<CloudFailure> &) {});
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isAuthenticating(), requestWait);
        // Has to fall between sending and verifying, because the code's age is counted from the
        // sending.
        passTime(laterSeconds);
        std::optional<std::optional<CloudFailure>> result;
        m_session->verifyCode(code, QStringLiteral("ann@x.org"), m_library->context(),
                              [&](const std::optional<CloudFailure> &failure, bool) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        QVERIFY(result->has_value());
        QVERIFY(result->value().backendError);
        // Both rows expect the same code: the service does not tell a wrong code from an old one.
        QCOMPARE(result->value().backendError->code, QStringLiteral("otp_expired"));
        QVERIFY(!result->value().description().isEmpty());
        QVERIFY(!m_session->isSignedIn());
        QVERIFY(!m_session->isAuthenticating());
        QCOMPARE(m_storage->count(), 0);
    }

    void aResendInsideTheIntervalShowsTheServiceMessage()
    {
        // The second request follows the first at once, well inside these 60 seconds, and the
        // number comes back in the message checked at the end.
        m_gateway->setCodeInterval(60);
        std::optional<std::optional<CloudFailure>> first, second;
        m_session->sendCode(QStringLiteral("ann@x.org"), [&](const std::optional<CloudFailure> &f) { first = f; });
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), requestWait);
        QVERIFY(!*first);
        m_session->sendCode(QStringLiteral("ann@x.org"), [&](const std::optional<CloudFailure> &f) { second = f; });
        QTRY_VERIFY_WITH_TIMEOUT(second.has_value(), requestWait);
        QVERIFY(second->has_value());
        QCOMPARE(second->value().backendError->code, QStringLiteral("over_email_send_rate_limit"));
        QVERIFY(second->value().description().contains(QStringLiteral("60 seconds")));
    }

    void aMissingOrBrokenProfileRowNeedsAttention_data()
    {
        QTest::addColumn<QStringList>("statements");
        // The signed-in account loses its row, so the profile request succeeds but finds nothing.
        QTest::newRow("missing row") << QStringList{QStringLiteral("delete from profiles")};
        // The required column is nullable only for this test.
        QTest::newRow("null required column")
            << QStringList{QStringLiteral("alter table profiles alter column email drop not null"),
                           QStringLiteral("update profiles set email = null")};
    }
    void aMissingOrBrokenProfileRowNeedsAttention()
    {
        QFETCH(QStringList, statements);
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        // The order matters: the update to null would be refused while the column is still
        // declared not null. The changes vanish with this test's database.
        for (const QString &statement : statements) {
            const PgResult result = m_gateway->sql(statement);
            QVERIFY2(result.ok(), qPrintable(result.message()));
        }
        bool loaded = false;
        m_session->loadProfile([&] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, requestWait);
        QVERIFY(m_session->isSignedIn());
        // signIn() had already loaded a good profile. It must not stay on show once the service no
        // longer confirms it.
        QVERIFY(!m_session->profile());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::needsAttention);
        QVERIFY(!m_session->syncState().message.isEmpty());
    }

    void savesTheProfileWithBlankNamesLeftOut()
    {
        QVERIFY(signIn(QStringLiteral("ann@x.org")));
        std::optional<std::optional<CloudFailure>> result;
        // The first name is blank and gets no key at all in the body, so the stored value is left
        // alone. The 30 weeks are limited to 26 before sending.
        m_session->saveProfile(QStringLiteral("  "), QStringLiteral("Ann's Books"), 30,
                               [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), requestWait);
        QVERIFY2(!*result, qPrintable(describe(*result)));
        QCOMPARE(m_gateway->requests().last().body,
                 QByteArray("{\"default_loan_weeks\":26,\"library_name\":\"Ann's Books\"}"));
        QCOMPARE(m_session->profile()->libraryName, std::optional<QString>(QStringLiteral("Ann's Books")));
        // The profile in memory shows the limited value, not the 30 that was asked for.
        QCOMPARE(m_session->profile()->defaultLendingWeeks, 26);
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(m_session->lastSuccessfulSync());
    }

private:
    // An empty text stands for success, because QVERIFY2 may build its message even when the check
    // holds.
    static QString describe(const std::optional<CloudFailure> &failure)
    {
        return failure ? failure->description() : QString();
    }

    // Moves both clocks, so tokens issued from now on are good and the ones issued before have expired.
    void passTime(qint64 seconds)
    {
        // Steps add up within a test. The client reads m_offset through this at each call and sees
        // the change at once, while the gateway holds a copy and has to be given a new clock.
        m_offset += seconds;
        m_gateway->setClock([offset = m_offset] { return QDateTime::currentDateTimeUtc().addSecs(offset); });
    }

    // Builds a session and a client of its own over the shared members. When assigned to
    // m_session, the new session is made first and the old one destroyed after.
    std::unique_ptr<CloudSession> makeSession()
    {
        BackendClientConfiguration configuration{m_gateway->url(), m_gateway->apiKey(), true,
                                                 [this] { return QDateTime::currentSecsSinceEpoch() + m_offset; }};
        return std::make_unique<CloudSession>(std::make_unique<NetworkBackendClient>(configuration, m_storage),
                                              *m_preferences, m_reminders.get());
    }

    // Returns a bool instead of using QVERIFY, which would leave just this helper and let the test
    // run on. Callers wrap it in QVERIFY. It is true when both steps succeeded and the session has
    // stopped authenticating.
    bool signIn(const QString &email, bool *wiped = nullptr)
    {
        std::optional<std::optional<CloudFailure>> sent;
        m_session->sendCode(email, [&](const std::optional<CloudFailure> &failure) { sent = failure; });
        if (!QTest::qWaitFor([&] { return sent.has_value(); }) || *sent)
            return false;
        std::optional<std::optional<CloudFailure>> verified;
        // The spaces around the code check that it is trimmed, as the address is.
        m_session->verifyCode(QStringLiteral(" 123456 "), email, m_library->context(),
                              [&](const std::optional<CloudFailure> &failure, bool wipedLibrary) {
                                  verified = failure;
                                  if (wiped)
                                      *wiped = wipedLibrary;
                              });
        if (!QTest::qWaitFor([&] { return verified.has_value(); }))
            return false;
        // The caller sees just false, so the reason is written to the test log here.
        if (*verified)
            qWarning() << verified->value().description();
        return !*verified && !m_session->isAuthenticating();
    }

    // Waits for the end but not for success; a test that cares about the outcome calls the session
    // itself.
    void signOut()
    {
        bool done = false;
        m_session->signOut(m_library->context(), [&](const std::optional<CloudFailure> &) { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, requestWait);
    }

    // The callback means the attempt is over, not that someone is signed in, so callers check that
    // themselves.
    void restore()
    {
        bool done = false;
        m_session->restoreSession(m_library->context(), [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, requestWait);
    }

    // One server serves the whole class, and init() takes a fresh database on it for each test.
    TestPostgres m_postgres;
    // Seconds both clocks run ahead of the real time.
    qint64 m_offset = 0;
    QTemporaryDir m_folder;
    std::unique_ptr<BackendGateway> m_gateway;
    // Shared with each client, so the stored login outlives the session that wrote it.
    std::shared_ptr<MemoryAuthStorage> m_storage;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    // Declared last and so destroyed first, ahead of the members it uses.
    std::unique_ptr<CloudSession> m_session;
};

// Gives the tests an event loop without a display; the waits and the network replies need one.
QTEST_GUILESS_MAIN(TestCloudSessionGateway)
#include "tst_cloudsessiongateway.moc"
