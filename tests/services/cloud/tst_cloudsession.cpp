/*
 * Exercises the cloud session from sign-in to sign-out: which state it reports, how it counts
 * running syncs, what it refuses before sending, and how late or overlapping answers are handled.
 * Most tests call signIn(), start an operation and then answer or fail the fake client's pending
 * calls by index, where an answered call makes way for the next. Results come back through
 * callbacks, which the tests store in locals captured by reference. The session owns the fake
 * client, and the tests keep a plain pointer to it.
 */
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanmessage.h"
#include "store/modelcontext.h"
#include "support/fakebackendclient.h"
#include "support/memorylibrary.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

Q_DECLARE_METATYPE(CloudSyncState::Kind)

// The session's state, its counter, its input rules and the ordering of its backend answers.
class TestCloudSession : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        QVERIFY(m_folder.isValid());
        // The folder belongs to the test object and outlasts the single tests, so each session is
        // opened on the same settings path.
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        // Taken before the move, after which the session is the owner; the pointer is valid until
        // m_session is reset.
        m_fake = fake.get();
        m_session = std::make_unique<CloudSession>(std::move(fake), *m_preferences, nullptr);
    }
    // The session goes first, since it was given the preferences by reference and, in many tests,
    // the library's context.
    void cleanup()
    {
        m_session.reset();
        m_preferences.reset();
        m_library.reset();
    }

    // A session built without a client has to answer each call before returning, as there is
    // nothing to wait for. Starting and failing a sync leaves its state at notConfigured.
    void withoutAClientEverythingEndsAtOnce()
    {
        CloudSession session;
        QCOMPARE(session.syncState().kind, CloudSyncState::Kind::notConfigured);
        session.beginSync();
        session.failSync(QStringLiteral("x"));
        QCOMPARE(session.syncState().kind, CloudSyncState::Kind::notConfigured);
        bool restored = false;
        session.restoreSession(m_library->context(), [&] { restored = true; });
        QVERIFY(restored);
        std::optional<CloudFailure> failure;
        session.sendCode(QStringLiteral("ann@x.org"), [&](const std::optional<CloudFailure> &f) { failure = f; });
        QVERIFY(failure);
        QCOMPARE(failure->description(),
                 QStringLiteral("Cloud sharing has not been configured yet. Add the Supabase project URL and "
                                "publishable key to the app's build configuration."));
        // Saving a profile is refused for the missing sign-in, not for the missing configuration,
        // and leaves no sync open.
        session.saveProfile({}, {}, 26, [&](const std::optional<CloudFailure> &f) { failure = f; });
        QCOMPARE(failure->description(), QStringLiteral("Sign in to your Cloud Account first."));
        QCOMPARE(session.activeSyncCount(), 0);
    }

    // Walks through the order of the states. Being signed out hides a recorded failure; once
    // signed in, the failure shows until a sync starts, and a completed sync clears it.
    void syncStateFollowsTheFirstRuleThatHolds()
    {
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::signedOut);
        m_session->recordFailure(QStringLiteral("offline"));
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::signedOut);
        signIn();
        // An empty text still counts as a failure: what matters is that one was recorded, not what
        // it says.
        m_session->recordFailure(QString());
        QCOMPARE(m_session->syncState(), (CloudSyncState{CloudSyncState::Kind::needsAttention, QString()}));
        m_session->beginSync();
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::syncing);
        m_session->completeSync();
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::connected);
        // No sync is open here, so the counter must stay at 0 instead of going to -1. The code is
        // found inside the longer text and the whole text is replaced by its sentence.
        m_session->failSync(QStringLiteral("ERROR: LOAN_NOT_RETURNABLE (P0001)"));
        QCOMPARE(m_session->activeSyncCount(), 0);
        QCOMPARE(m_session->syncState().message,
                 QStringLiteral("This loan has already been returned or cannot be changed."));
        // Discarding with nothing open must not go below 0 either, and the time of the last
        // success outlives the failure.
        m_session->discardSync();
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(m_session->lastSuccessfulSync());
    }

    // A recorded failure, unlike failSync(), does not close a run: the counter stays at 1, and
    // syncing is reported ahead of the failure.
    void recordingAFailureLeavesRunsInFlight()
    {
        signIn();
        m_session->beginSync();
        m_session->recordFailure(QStringLiteral("x"));
        QCOMPARE(m_session->activeSyncCount(), 1);
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::syncing);
    }

    void looksLikeEmail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        QTest::newRow("plain") << QStringLiteral("ann@x.org") << true;
        QTest::newRow("only a dot after @") << QStringLiteral("a@.") << true;
        QTest::newRow("no dot after @") << QStringLiteral("a@b") << false;
        QTest::newRow("nothing before @") << QStringLiteral("@b.c") << false;
        QTest::newRow("two @ together") << QStringLiteral("a@@b.c") << false;
        QTest::newRow("two @ apart") << QStringLiteral("a@b@c.d") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void looksLikeEmail()
    {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(CloudSession::looksLikeEmail(text), passes);
    }

    void sendCodeSendsTheTrimmedLowerCaseAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: refused before any request
        QTest::newRow("spaces and capitals")
            << QStringLiteral("  Reader@Example.COM ") << QStringLiteral("reader@example.com");
        QTest::newRow("a@b") << QStringLiteral("a@b") << QString();
        QTest::newRow("@b.c") << QStringLiteral("@b.c") << QString();
        QTest::newRow("a@@b.c") << QStringLiteral("a@@b.c") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void sendCodeSendsTheTrimmedLowerCaseAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        // The outer optional tells whether the callback ran, the inner one whether it brought a
        // failure. Set but empty inside therefore means success, and a callback that never came
        // cannot pass for it.
        std::optional<std::optional<CloudFailure>> result;
        m_session->sendCode(typed, [&](const std::optional<CloudFailure> &f) { result = f; });
        if (sent.isEmpty()) {
            QVERIFY(result && *result);
            QCOMPARE(result->value().sessionError, std::optional(CloudSessionError::invalidEmail));
            QCOMPARE(m_fake->calls().size(), 0);
            return;
        }
        // The call is still open at this point, so the session must report that it is
        // authenticating; the flag drops once the answer is in.
        QVERIFY(m_session->isAuthenticating());
        QCOMPARE(m_session->syncState().kind, CloudSyncState::Kind::connecting);
        QCOMPARE(m_fake->pendingCall(0).target, sent);
        m_fake->answer(0);
        QVERIFY(result && !*result);
        QVERIFY(!m_session->isAuthenticating());
    }

    void verifyCodeSendsSixAsciiDigits_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sent");
        // The column holds the error as an int so that -1 is free to mean that no refusal is
        // expected.
        QTest::addColumn<int>("refusal"); // -1: sent
        const int invalidCode = int(CloudSessionError::invalidCode);
        QTest::newRow("spaces around") << "ann@x.org"
                                       << " 123456 "
                                       << "123456" << -1;
        // These are decimal digits in another script, and each is turned into its ASCII form
        // before sending.
        QTest::newRow("arabic-indic digits")
            << "ann@x.org" << QStringLiteral("\u0661\u0662\u0663\u0664\u0665\u0666") << "123456" << -1;
        // Dropping the other characters and cutting at six would give 123456, so this row makes
        // sure that a longer code is refused, not shortened.
        QTest::newRow("letters and blanks") << "ann@x.org"
                                            << "12a-3 45 6789"
                                            << "" << invalidCode;
        QTest::newRow("five") << "ann@x.org"
                              << "12345"
                              << "" << invalidCode;
        QTest::newRow("seven") << "ann@x.org"
                               << "1234567"
                               << "" << invalidCode;
        // U+00BD is a number in Unicode but not a decimal digit. With five digits after it the
        // text is six characters long, so a check on length or on numbers in general would let it
        // through; the Roman numeral below works the same way.
        QTest::newRow("vulgar fraction") << "ann@x.org" << QStringLiteral("\u00BD23456") << "" << invalidCode;
        QTest::newRow("roman numeral") << "ann@x.org" << QStringLiteral("\u216B23456") << "" << invalidCode;
        // Both inputs are bad, and the address error is expected, so the address is checked before
        // the code.
        QTest::newRow("bad address first") << "a@b"
                                           << "12a"
                                           << "" << int(CloudSessionError::invalidEmail);
    }
    void verifyCodeSendsSixAsciiDigits()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, sent);
        QFETCH(int, refusal);
        std::optional<std::optional<CloudFailure>> result;
        m_session->verifyCode(code, email, m_library->context(),
                              [&](const std::optional<CloudFailure> &f, bool) { result = f; });
        if (refusal >= 0) {
            QVERIFY(result && *result);
            QCOMPARE(result->value().sessionError, std::optional(CloudSessionError(refusal)));
            QVERIFY(m_fake->calls().isEmpty());
            return;
        }
        QCOMPARE(m_fake->pendingCall(0).kind, QStringLiteral("verifyCode"));
        // The fake keeps the code in the call's body, where the converted digits can be compared
        // as bytes.
        QCOMPARE(m_fake->pendingCall(0).body, sent.toUtf8());
    }

    // The backend's message reaches the caller unchanged. The failure must also end the
    // authenticating state, or the session would go on reporting that it is connecting.
    void aFailedVerifyKeepsTheIdentity()
    {
        std::optional<std::optional<CloudFailure>> result;
        m_session->verifyCode(QStringLiteral("123456"), QStringLiteral("ann@x.org"), m_library->context(),
                              [&](const std::optional<CloudFailure> &f, bool) { result = f; });
        BackendError expired;
        expired.status = 403;
        expired.code = QStringLiteral("otp_expired");
        expired.message = QStringLiteral("Token has expired or is invalid");
        m_fake->fail(0, expired);
        QVERIFY(result && *result);
        QCOMPARE(result->value().description(), expired.message);
        QVERIFY(!m_session->isSignedIn());
        QVERIFY(!m_session->isAuthenticating());
    }

    // The profile read stays open at index 0 throughout, so the calls made by signing out appear
    // one after another at index 1. When the read is answered at last, the identity epoch has
    // moved on, and neither profile nor address may come back.
    void aProfileReadThatReturnsAfterSignOutIsDropped()
    {
        signIn();
        const quint64 epoch = m_session->identityEpoch();
        m_session->loadProfile();
        std::optional<std::optional<CloudFailure>> signedOut;
        m_session->signOut(m_library->context(), [&](const std::optional<CloudFailure> &f) { signedOut = f; });
        m_fake->answerJson(1, "[]"); // the push: books
        m_fake->answerJson(1, "[]"); // and people
        m_fake->answer(1);           // the sign-out
        QVERIFY(signedOut && !*signedOut);
        QVERIFY(m_session->identityEpoch() != epoch);
        m_fake->answerJson(0, profileRow("ann@x.org"));
        QVERIFY(!m_session->profile());
        QVERIFY(!m_session->accountEmail());
    }

    // Signing out brings the counter from 1 to 0 while the run is still open. The run's own
    // completeSync() comes later and must not take it to -1.
    void clearIdentityDuringARunKeepsTheCounterAtZero()
    {
        signIn();
        m_session->beginSync();
        m_session->signOut(m_library->context(), [](const std::optional<CloudFailure> &) {});
        m_fake->answerJson(0, "[]"); // the push: books
        m_fake->answerJson(0, "[]"); // and people
        m_fake->answer(0);
        QCOMPARE(m_session->activeSyncCount(), 0);
        m_session->completeSync();
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(m_session->lastSuccessfulSync());
    }

    // A is sent at once and B waits, until C takes its place. Answering A finishes one callback
    // and sends C; answering C finishes both remaining ones, so B's caller is told although B was
    // never sent. The three saves count as a single open sync.
    void profileSavesGoOneAtATimeAndTheNewestWaitingWins()
    {
        signIn();
        QList<std::optional<CloudFailure>> results;
        auto record = [&](const std::optional<CloudFailure> &f) { results.append(f); };
        m_session->saveProfile(QStringLiteral("A"), {}, 4, record);
        m_session->saveProfile(QStringLiteral("B"), {}, 13, record);
        m_session->saveProfile(QStringLiteral("C"), {}, 60, record);
        QCOMPARE(m_fake->pendingCount(), 1);
        QCOMPARE(m_session->activeSyncCount(), 1);
        m_fake->answerJson(0, profileRow("ann@x.org", "A"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(m_fake->pendingCount(), 1);
        // The 60 weeks asked for are cut to 52. The bytes can be compared directly because
        // QJsonObject keeps its keys sorted.
        QCOMPARE(m_fake->pendingCall(0).body, QByteArray(R"({"default_loan_weeks":52,"display_name":"C"})"));
        m_fake->answerJson(0, profileRow("ann@x.org", "C"));
        QCOMPARE(results.size(), 3);
        QCOMPARE(m_session->profile()->displayName, std::optional<QString>(QStringLiteral("C")));
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    // The new name must not stay in the profile when the save fails, so "Ann" is still there. The
    // transport error's text becomes the message of the needsAttention state.
    void aFailedProfileSaveKeepsTheProfile()
    {
        signIn();
        m_session->loadProfile();
        m_fake->answerJson(0, profileRow("ann@x.org", "Ann"));
        std::optional<std::optional<CloudFailure>> result;
        m_session->saveProfile(QStringLiteral("Zed"), {}, 26,
                               [&](const std::optional<CloudFailure> &f) { result = f; });
        m_fake->fail(0, BackendError::transport(QStringLiteral("Connection refused")));
        QVERIFY(result && *result);
        QCOMPARE(m_session->profile()->displayName, std::optional<QString>(QStringLiteral("Ann")));
        QCOMPARE(m_session->syncState(),
                 (CloudSyncState{CloudSyncState::Kind::needsAttention, QStringLiteral("Connection refused")}));
    }

    // A description that contains a known code becomes a full sentence; one without a code, the
    // empty text included, is returned as it is.
    void sharedLoanMessage_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("code alone")
            << "BORROWER_NOT_FOUND"
            << "That email does not belong to a Quillory account yet. The local loan was "
               "saved; ask the borrower to sign in once, then use cloud sharing on a future loan.";
        // "Earlier" refers to the order in which codes are tried, not to their place in the text:
        // LOAN_NOT_RETURNABLE comes first here, yet the other code's sentence is returned.
        QTest::newRow("earlier code wins") << "LOAN_NOT_RETURNABLE or CANNOT_LEND_TO_SELF"
                                           << "You cannot create a shared loan with your own account. The local loan "
                                              "was still saved.";
        QTest::newRow("lower case is no code") << "borrower_not_found"
                                               << "borrower_not_found";
        QTest::newRow("network failure") << "Connection refused"
                                         << "Connection refused";
        QTest::newRow("empty") << ""
                               << "";
    }
    void sharedLoanMessage()
    {
        QFETCH(QString, description);
        QFETCH(QString, sentence);
        // The namespace is needed because this test slot has the same name and hides the function
        // inside the class.
        QCOMPARE(tomekeeper::sharedLoanMessage(description), sentence);
    }

private:
    // Without a name the display_name key is left out of the row altogether instead of being sent
    // as null.
    static QByteArray profileRow(const char *email, const char *name = nullptr)
    {
        QJsonObject row{
            {"user_id", "aaaaaaaa-0000-0000-0000-000000000001"}, {"email", email}, {"default_loan_weeks", 26}};
        if (name)
            row.insert("display_name", name);
        return QJsonDocument(row).toJson();
    }

    // Signs in through the real code path, in two steps: the verify call, then the profile read
    // that follows it. Both are answered here, so a test's own first call is found at index 0.
    void signIn()
    {
        // Set before the verify call is answered, because that answer carries no user in its body.
        m_fake->user = AuthUser{QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")),
                                QStringLiteral("ann@x.org")};
        bool signedIn = false;
        m_session->verifyCode(QStringLiteral("123456"), QStringLiteral("ann@x.org"), m_library->context(),
                              [&](const std::optional<CloudFailure> &f, bool) { signedIn = !f; });
        m_fake->answer(0);                              // verify
        m_fake->answerJson(0, profileRow("ann@x.org")); // profile
        QVERIFY(signedIn);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<Preferences> m_preferences;
    FakeBackendClient *m_fake = nullptr;
    // Declared last so that it is destroyed first, ahead of the preferences and library it works
    // with, even if cleanup() has not run.
    std::unique_ptr<CloudSession> m_session;
};

QTEST_GUILESS_MAIN(TestCloudSession)
#include "tst_cloudsession.moc"
