/*
 * Drives a CloudSession against a fake backend that holds requests until the test answers or fails
 * them by position among the pending ones, so a test decides which reply arrives first. init
 * builds the library, preferences and session; signIn then answers the two requests of a sign-in,
 * after which a test starts a sync run, a sign-out, an invitation refresh or an invitation reply.
 * An answered request leaves the pending list and its follow-up joins it, so index 0 often means
 * the next step of the same operation. Completion callbacks write into locals that show whether,
 * and how, the operation ended.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "support/fakebackendclient.h"
#include "support/memorylibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The personal sync run's bookkeeping in the cloud session, with answers in the order each test chooses.
class TestSyncRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Points QStandardPaths at its test locations, so code that asks it for a folder doesn't
        // touch the real user's data.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        QVERIFY(m_folder.isValid());
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        // The session takes ownership of the fake on the next line, so the raw pointer has to be
        // taken before the move. It can be used just as long as m_session lives.
        m_fake = fake.get();
        m_session = std::make_unique<CloudSession>(std::move(fake), *m_preferences, nullptr);
        m_session->setCoverUploadLedgerFolder(m_folder.filePath(QStringLiteral("Cover Uploads")));
    }
    void cleanup()
    {
        // The session was built on *m_preferences, so it goes first and the preferences outlive
        // it. Destroying it also destroys the fake, and m_fake must not be touched again until
        // init sets it.
        m_session.reset();
        m_preferences.reset();
        m_library.reset();
    }

    // A run that can't start still has to call its completion, and does so before
    // syncPersonalLibrary returns; a caller waiting on it would otherwise hang.
    void withoutAClientOrSignedOutNothingStarts()
    {
        // A default-constructed session has no backend client, which is the first of the two
        // cases. The second has a client but no signed-in user.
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

    // With an empty library and empty answers there is nothing to send, so the run consists of
    // exactly two reads, one after the other.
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

        // Still one request after two calls to syncPersonalLibrary: the refused second run sent
        // nothing of its own.
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/books?")));
        m_fake->answerJson(0, "[]");
        // The people read is sent from the handling of the book answer. It takes index 0 because
        // the book read has left the pending list.
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/borrowers?")));
        m_fake->answerJson(0, "[]");
        QVERIFY(ended);
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(!m_session->isPersonalLibrarySyncing());
        QVERIFY(m_session->lastSuccessfulSync());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::connected);
    }

    // A transport failure in the book step ends the run early: the completion is called, the count
    // returns to zero and the error text is kept for display.
    void aFailedBookStepSkipsThePeople()
    {
        signIn();
        // Gives the people step something to send, so that its absence below comes from the failed
        // book step and not from an empty list.
        m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        m_fake->fail(0, BackendError::transport(QStringLiteral("The network is down")));
        QVERIFY(ended);
        QCOMPARE(m_fake->pendingCount(), 0);
        // Looks through the recorded calls as well as the pending ones, so a people request that
        // had already been answered would show up too.
        for (const FakeBackendClient::Call &call : m_fake->calls())
            QVERIFY(!call.target.contains(QStringLiteral("borrowers")));
        QCOMPARE(m_session->activeSyncCount(), 0);
        QCOMPARE(m_session->lastSyncError(), std::optional<QString>("The network is down"));
        QVERIFY(!m_session->isPersonalLibrarySyncing());
    }

    // A run belongs to the account that started it. When its answer arrives under another account,
    // the run ends without storing the rows, asking for people or recording an error.
    void aRunThatOutlivesTheSignInChangesNothing()
    {
        signIn();
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        // Another account signs in on this computer before the book read is answered.
        signIn(QStringLiteral("cccccccc-0000-0000-0000-000000000003"), "cy@x.org", 1);
        // Index 0 is the first account's book read, still waiting; the second sign-in used index
        // 1. signOutWaitsForTheRunThenPushes adopts the same row, so a count of 0 here means it
        // was dropped on purpose.
        m_fake->answerJson(0, QJsonDocument(QJsonArray{bookRow()}).toJson());
        QVERIFY(ended);
        QCOMPARE(m_fake->pendingCount(), 0);
        QCOMPARE(m_library->context().count<Book>(), 0);
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(!m_session->lastSyncError());
        QVERIFY(!m_session->isPersonalLibrarySyncing());
    }

    // Signing out during a run goes through three stages: the run finishes, the library is pushed,
    // and then the backend sign-out is sent.
    void signOutWaitsForTheRunThenPushes()
    {
        signIn();
        bool ended = false;
        m_session->syncPersonalLibrary(m_library->context(), [&] { ended = true; });
        // The outer optional stays empty until the callback runs, and the inner one holds the
        // failure, if there is one. Assigning an empty failure therefore still fills the outer
        // optional, which tells success apart from no call at all.
        std::optional<std::optional<CloudFailure>> signedOut;
        m_session->signOut(m_library->context(),
                           [&](const std::optional<CloudFailure> &failure) { signedOut = failure; });
        // The one pending request is the run's book read, so the sign-out is waiting and has sent
        // nothing yet.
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
        // Signing out leaves the adopted book in the local library.
        QCOMPARE(m_library->context().count<Book>(), 1);
        QVERIFY(!m_session->isSignedIn());
    }

    // If the push fails, the sign-out is called off, so changes that haven't reached the server
    // stay with a signed-in account and can be sent later.
    void aFailedPushKeepsTheUserSignedIn()
    {
        signIn();
        std::optional<std::optional<CloudFailure>> signedOut;
        m_session->signOut(m_library->context(),
                           [&](const std::optional<CloudFailure> &failure) { signedOut = failure; });
        m_fake->fail(0, BackendError::transport(QStringLiteral("The network is down")));
        // This check also guards the next line: QVERIFY returns from the test when it fails, and
        // value() would throw on an empty optional.
        QVERIFY(signedOut && *signedOut);
        QCOMPARE(signedOut->value().description(), QStringLiteral("The network is down"));
        QVERIFY(m_session->isSignedIn());
        QVERIFY(!m_session->isAuthenticating());
    }

    void invitationsKeepOnlyPendingOnesForTheUserAndAnnounceOnce()
    {
        InMemoryNotificationCenter center;
        m_session->setNotificationCenter(&center);
        signIn();
        QSignalSpy changed(m_session.get(), &CloudSession::friendInvitationsChanged);
        // Rows 1 and 4 survive. Row 2 is dropped because the status is compared with its case, and
        // row 3 because it is addressed to another user.
        const QJsonArray rows{invitation(1, "pending", "2026-05-01T10:00:00Z"),
                              invitation(2, "Pending", "2026-05-02T10:00:00Z"),
                              invitation(3, "pending", "2026-05-03T10:00:00Z", "cccccccc-0000-0000-0000-000000000003"),
                              invitation(4, "pending", "2026-05-04T10:00:00Z")};
        refreshInvitations(QJsonDocument(rows).toJson());
        QCOMPARE(m_session->friendInvitationCount(), 2);
        // Newest first.
        QCOMPARE(m_session->friendInvitations().at(0).id, invitationID(4));
        QCOMPARE(changed.count(), 1);
        // Retries while the event loop runs, as the notifications need not be there when the
        // refresh completes. The identifier below is the invitation's id in upper case, although
        // the row carries it in lower case.
        QTRY_COMPARE(center.shownNotifications().size(), 2);
        QCOMPARE(center.shownNotifications().at(0).identifier, QStringLiteral("DDDDDDDD-0000-0000-0000-000000000004"));
        QCOMPARE(center.shownNotifications().at(0).content.title, QStringLiteral("New friend invitation"));
        QCOMPARE(center.shownNotifications().at(0).content.body,
                 QStringLiteral("Bo wants to connect libraries with you."));
        refreshInvitations(QJsonDocument(rows).toJson());
        // Gives a late notification time to arrive before checking that the same rows, read again,
        // announced nothing new.
        QTest::qWait(20);
        QCOMPARE(center.shownNotifications().size(), 2);
    }

    void aFailedInvitationReadKeepsTheListAndRecordsIt()
    {
        signIn();
        refreshInvitations(QJsonDocument(QJsonArray{invitation(1, "pending", "2026-05-01T10:00:00Z")}).toJson());
        QJsonObject broken = invitation(2, "pending", "2026-05-02T10:00:00Z");
        // One row without a required field fails the whole read, so the list from the first
        // refresh stays at one entry instead of being emptied or partly replaced.
        broken.remove(QStringLiteral("sender_email"));
        refreshInvitations(QJsonDocument(QJsonArray{broken}).toJson());
        QCOMPARE(m_session->friendInvitationCount(), 1);
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::needsAttention);
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    // Refreshes may overlap, and their answers may come back out of order; the order of sending
    // decides which one counts.
    void onlyTheNewestInvitationRefreshPublishes()
    {
        signIn();
        m_session->refreshFriendInvitations();
        m_session->refreshFriendInvitations();
        // Answers the later refresh first, with no rows. The earlier one stays at index 0, and its
        // single row must not replace the newer, empty result.
        m_fake->answerJson(1, QJsonDocument(QJsonArray{}).toJson());
        m_fake->answerJson(0, QJsonDocument(QJsonArray{invitation(1, "pending", "2026-05-01T10:00:00Z")}).toJson());
        QCOMPARE(m_session->friendInvitationCount(), 0);
    }

    // A refused reply reaches the caller's callback and sends no invitation read, which the
    // pending count of zero shows.
    void aFailedAnswerIsPassedOnWithoutARefresh()
    {
        signIn();
        const FriendInvitation answered = *FriendInvitation::fromJson(invitation(1, "pending", "2026-05-01T10:00:00Z"));
        std::optional<std::optional<CloudFailure>> result;
        m_session->respondToFriendInvitation(answered, true,
                                             [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/respond_friend_invitation")));
        // QJsonObject writes its keys in sorted order, so the body can be compared byte for byte.
        // The id is sent in upper case.
        QCOMPARE(m_fake->pendingCall(0).body,
                 QByteArray(R"({"p_accept":true,"p_invitation_id":"DDDDDDDD-0000-0000-0000-000000000001"})"));
        m_fake->fail(0, BackendError::fromAnswer(BackendError::Layer::Rest, 400,
                                                 R"({"code":"P0001","message":"INVITATION_NOT_FOUND"})"));
        QVERIFY(result && *result);
        QCOMPARE(m_fake->pendingCount(), 0);

        // Without a client the reply fails at once with notConfigured, and the callback still
        // runs.
        CloudSession bare;
        result.reset();
        bare.respondToFriendInvitation(answered, true,
                                       [&](const std::optional<CloudFailure> &failure) { result = failure; });
        QVERIFY(result && *result && (*result)->sessionError == CloudSessionError::notConfigured);
    }

private:
    // Signs in by e-mail code and answers both requests. pendingBefore is the number of requests
    // already waiting: new ones queue behind them, so with one book read outstanding the sign-in's
    // requests are at index 1.
    void signIn(const QString &user = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"),
                const char *email = "ann@x.org", qsizetype pendingBefore = 0)
    {
        m_fake->user = AuthUser{QUuid::fromString(user), QString::fromLatin1(email)};
        bool signedIn = false;
        m_session->verifyCode(QStringLiteral("123456"), QString::fromLatin1(email), m_library->context(),
                              [&](const std::optional<CloudFailure> &f, bool) {
                                  signedIn = !f;
                                  if (f)
                                      qWarning() << f->description();
                              });
        // Once the code check is answered, the account request takes over the same index, which is
        // why both answers use pendingBefore.
        m_fake->answer(pendingBefore);
        m_fake->answerJson(
            pendingBefore,
            QJsonDocument(QJsonObject{{"user_id", user}, {"email", email}, {"default_loan_weeks", 26}}).toJson());
        QVERIFY(signedIn);
    }

    // Runs one refresh from start to finish. It expects nothing else to be pending, since it
    // checks for exactly one request and answers index 0.
    void refreshInvitations(const QByteArray &answer)
    {
        bool ended = false;
        m_session->refreshFriendInvitations([&] { ended = true; });
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/friend_invitations?")));
        m_fake->answerJson(0, answer);
        QVERIFY(ended);
    }

    static QUuid invitationID(int n)
    {
        // Pads n with zeros to the twelve digits of a UUID's last group, so 4 gives an id ending
        // in 000000000004.
        return QUuid::fromString(QStringLiteral("dddddddd-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
    }

    // The default recipient is signIn's default user, so a row counts as addressed to the
    // signed-in user unless a test passes another id.
    static QJsonObject invitation(int n, const char *status, const char *created,
                                  const char *recipient = "aaaaaaaa-0000-0000-0000-000000000001")
    {
        return QJsonObject{{"id", invitationID(n).toString(QUuid::WithoutBraces)},
                           {"sender_id", "bbbbbbbb-0000-0000-0000-000000000002"},
                           {"recipient_id", recipient},
                           {"sender_name", "Bo"},
                           {"sender_email", "bo@x.org"},
                           {"recipient_name", "Ann"},
                           {"recipient_email", "ann@x.org"},
                           {"status", status},
                           {"created_at", created}};
    }

    // A book row owned by signIn's default user; the session adopts it into the empty library when
    // that user's run reads it.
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

    // Lives as long as the test object, so the tests use the same folder; it is deleted with the
    // object.
    QTemporaryDir m_folder;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<Preferences> m_preferences;
    FakeBackendClient *m_fake = nullptr;
    // Declared last and so destroyed first, ahead of the preferences it was built on, in the same
    // order as cleanup.
    std::unique_ptr<CloudSession> m_session;
};

// Runs with a QCoreApplication and no GUI; the application's event loop is what QTRY_COMPARE and
// qWait depend on.
QTEST_GUILESS_MAIN(TestSyncRuns)
#include "tst_syncruns.moc"
