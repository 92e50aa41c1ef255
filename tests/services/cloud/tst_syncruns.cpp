#include "models/book.h"
#include "models/borrower.h"
#include "platform/preferences.h"
#include "services/cloudsession.h"
#include "store/modelcontext.h"
#include "support/fakebackendclient.h"
#include "support/memorylibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The personal sync run's bookkeeping in the cloud session, with answers in the order each test chooses.
class TestSyncRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        QVERIFY(m_folder.isValid());
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        m_fake = fake.get();
        m_session = std::make_unique<CloudSession>(std::move(fake), *m_preferences, nullptr);
        m_session->setCoverUploadLedgerFolder(m_folder.filePath(QStringLiteral("Cover Uploads")));
    }
    void cleanup()
    {
        m_session.reset();
        m_preferences.reset();
        m_library.reset();
    }

    void withoutAClientOrSignedOutNothingStarts()
    {
        CloudSession bare;
        bool ended = false;
        bare.syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        QVERIFY(ended);
        QCOMPARE(bare.activeSyncCount(), 0);

        ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        QVERIFY(ended);
        QCOMPARE(m_fake->calls().size(), 0);
        QVERIFY(!m_session->isPersonalLibrarySyncing());
    }

    void aRunReadsBooksThenPeopleAndCountsOnce()
    {
        signIn();
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        QVERIFY(m_session->isPersonalLibrarySyncing());
        QCOMPARE(m_session->activeSyncCount(), 1);
        // A second run while one is under way returns at once.
        bool secondEnded = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { secondEnded = true; });
        QVERIFY(secondEnded);
        QCOMPARE(m_session->activeSyncCount(), 1);

        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/books?")));
        m_fake->answerJson(0, "[]");
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/borrowers?")));
        m_fake->answerJson(0, "[]");
        QVERIFY(ended);
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(!m_session->isPersonalLibrarySyncing());
        QVERIFY(m_session->lastSuccessfulSync());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::connected);
    }

    void aFailedBookStepSkipsThePeople()
    {
        signIn();
        m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        m_fake->fail(0, BackendError::transport(QStringLiteral("The network is down")));
        QVERIFY(ended);
        QCOMPARE(m_fake->pendingCount(), 0);
        for (const FakeBackendClient::Call &call : m_fake->calls())
            QVERIFY(!call.target.contains(QStringLiteral("borrowers")));
        QCOMPARE(m_session->activeSyncCount(), 0);
        QCOMPARE(m_session->lastSyncError(), std::optional<QString>("The network is down"));
        QVERIFY(!m_session->isPersonalLibrarySyncing());
    }

    void aRunThatOutlivesTheSignInChangesNothing()
    {
        signIn();
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        // Another account signs in on this computer before the book read is answered.
        signIn(QStringLiteral("cccccccc-0000-0000-0000-000000000003"), "cy@x.org", 1);
        m_fake->answerJson(0, QJsonDocument(QJsonArray{bookRow()}).toJson());
        QVERIFY(ended);
        QCOMPARE(m_fake->pendingCount(), 0);
        QCOMPARE(m_library->context().count<Book>(), 0);
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(!m_session->lastSyncError());
        QVERIFY(!m_session->isPersonalLibrarySyncing());
    }

    void signOutWaitsForTheRunThenPushes()
    {
        signIn();
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        std::optional<std::optional<CloudFailure>> signedOut;
        m_session->signOut(m_library->context(),
                           [&](const std::optional<CloudFailure> &failure) { signedOut = failure; });
        QCOMPARE(m_fake->pendingCount(), 1);
        m_fake->answerJson(0, QJsonDocument(QJsonArray{bookRow()}).toJson());
        m_fake->answerJson(0, "[]"); // the run's people
        QVERIFY(ended);
        // The push: books (the adopted one written back), people, then the sign-out.
        m_fake->answerJson(0, QJsonDocument(QJsonArray{bookRow()}).toJson());
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/books?on_conflict")));
        m_fake->answer(0);
        m_fake->answerJson(0, "[]");
        QCOMPARE(m_fake->pendingCall(0).kind, QStringLiteral("signOut"));
        m_fake->answer(0);
        QVERIFY(signedOut && !*signedOut);
        QCOMPARE(m_library->context().count<Book>(), 1);
        QVERIFY(!m_session->isSignedIn());
    }

    void aFailedPushKeepsTheUserSignedIn()
    {
        signIn();
        std::optional<std::optional<CloudFailure>> signedOut;
        m_session->signOut(m_library->context(),
                           [&](const std::optional<CloudFailure> &failure) { signedOut = failure; });
        m_fake->fail(0, BackendError::transport(QStringLiteral("The network is down")));
        QVERIFY(signedOut && *signedOut);
        QCOMPARE(signedOut->value().description(), QStringLiteral("The network is down"));
        QVERIFY(m_session->isSignedIn());
        QVERIFY(!m_session->isAuthenticating());
    }

private:
    void signIn(const QString &user = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"),
                const char *email = "ann@x.org", qsizetype pendingBefore = 0)
    {
        m_fake->user = AuthUser{QUuid::fromString(user), QString::fromLatin1(email)};
        bool signedIn = false;
        m_session->verifyCode(QStringLiteral("123456"), QString::fromLatin1(email), m_library->context(),
                              [&](const std::optional<CloudFailure> &f, bool) { signedIn = !f; });
        m_fake->answer(pendingBefore);
        m_fake->answerJson(
            pendingBefore,
            QJsonDocument(QJsonObject{{"user_id", user}, {"email", email}, {"default_loan_weeks", 26}}).toJson());
        QVERIFY(signedIn);
    }

    static QJsonObject bookRow()
    {
        return QJsonObject{{"id", "bbbbbbbb-0000-0000-0000-000000000001"},
                           {"user_id", "aaaaaaaa-0000-0000-0000-000000000001"},
                           {"title", "Dune"},
                           {"quantity", 1},
                           {"tags", QJsonArray{}},
                           {"on_wishlist", false},
                           {"date_added", "2026-12-26T20:46:07.697+00:00"}};
    }

    QTemporaryDir m_folder;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<Preferences> m_preferences;
    FakeBackendClient *m_fake = nullptr;
    std::unique_ptr<CloudSession> m_session;
};

QTEST_GUILESS_MAIN(TestSyncRuns)
#include "tst_syncruns.moc"
