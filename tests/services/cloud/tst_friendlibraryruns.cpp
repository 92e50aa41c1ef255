/*
 * Steps through friend-library runs with a fake client that keeps requests waiting until the test
 * answers them, so each case decides what happens between two answers. A run first reads the list
 * of mutual friends, page by page, then asks for the books of one matching person after another;
 * start() begins it, and its callbacks fill m_outcome and m_covered. Requests are answered by
 * their position among those still waiting, and an answered one leaves that list. The session case
 * uses a second fake, because CloudSession owns its client.
 */
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/friendlibrarysyncservice.h"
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

namespace {

const char *boID = "bbbbbbbb-0000-0000-0000-000000000002";
const char *cyID = "cccccccc-0000-0000-0000-000000000003";

QJsonObject mutualRow(const char *id, const char *name, const char *email)
{
    return QJsonObject{{"friend_user_id", id}, {"friend_name", name}, {"friend_email", email}};
}

QString bookID(int n)
{
    // Padding to twelve digits keeps the text a valid UUID and makes ids sort by number: 2 gives
    // an id ending in 000000000002.
    return QStringLiteral("eeeeeeee-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The owner is repeated in each row next to the book. The defaults describe Bo, so most cases pass
// just a number and a title.
QJsonObject bookRow(int n, const QString &title, const char *owner = boID, const char *email = "bo@x.org")
{
    return QJsonObject{{"friend_user_id", owner}, {"friend_name", "bo"}, {"friend_email", email},
                       {"book_id", bookID(n)},    {"title", title},      {"author", "Someone"},
                       {"was_available", true}};
}

QByteArray json(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

} // namespace

// The steps of a friend-library run with answers in the order each test chooses.
class TestFriendLibraryRuns : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_fake = std::make_unique<FakeBackendClient>();
        // QtTest runs the cases on one object, so an outcome left from an earlier case would
        // satisfy the next one's checks. The pointers in m_covered would refer to books of a
        // library that is gone.
        m_outcome.reset();
        m_covered.clear();
    }
    void cleanup()
    {
        // The session was built on *m_preferences, so it is destroyed first; the library goes
        // last.
        m_session.reset();
        m_preferences.reset();
        m_fake.reset();
        m_library.reset();
    }

    // The backend should list each book once; a repeated id must still give one local book, never two.
    void aRepeatedBookIDGivesOneBook()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        start({bo});
        answerFriends(QJsonArray{mutualRow(boID, "bo", "bo@x.org")});
        QCOMPARE(m_fake->pendingCount(), 1);
        // Sorting by book_id gives the pages a fixed order, which reading on from the last id
        // depends on.
        const QString read = m_fake->pendingCall(0).target;
        QVERIFY(read.startsWith(QStringLiteral("/rest/v1/rpc/get_mutual_friend_library?")));
        QVERIFY(read.contains(QStringLiteral("order=book_id.asc")));
        QVERIFY(read.contains(QStringLiteral("limit=1000")));
        // The page size is sent twice, as p_limit in the body and as limit in the query; both must
        // be 1000.
        QCOMPARE(QJsonDocument::fromJson(m_fake->pendingCall(0).body).object(),
                 (QJsonObject{{"p_friend_email", "bo@x.org"}, {"p_limit", 1000}}));
        // Three rows are far from a full page, so the run asks for nothing more and ends with this
        // answer.
        m_fake->answerJson(0, json({bookRow(1, "Dune"), bookRow(1, "Dune, again"), bookRow(2, "Emma")}));

        // The fake answers within the call, so the outcome is already there and no event loop has
        // to run.
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::done);
        const std::vector<FriendBook *> books = m_library->context().fetch<FriendBook>();
        QCOMPARE(books.size(), size_t(2));
        QCOMPARE(books.at(0)->id(), QUuid::fromString(bookID(1)));
        // The first row with an id wins; "Dune, again" is dropped and does not overwrite the
        // title.
        QCOMPARE(books.at(0)->title(), QStringLiteral("Dune"));
        QCOMPARE(m_covered.size(), size_t(2));
        // Bo and his books were pending; the finished run has saved them.
        QVERIFY(!m_library->context().hasChanges());
    }

    // A full page of mutual friends is followed by the next, so the friend after the thousandth is found.
    void mutualFriendsAreReadPageByPage()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        start({bo});
        QVERIFY(m_fake->pendingCall(0).target.contains(QStringLiteral("order=friend_user_id.asc")));
        QJsonArray page;
        // Exactly 1,000 rows, numbered 0 to 999, make a full page. None has Bo's address, so he
        // can only come from the next one. The texts behind qPrintable() live until the end of the
        // statement, long enough for mutualRow() to copy them.
        for (int n = 0; n < 1000; ++n)
            page.append(
                mutualRow(qPrintable(QStringLiteral("aaaaaaaa-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))),
                          "someone", qPrintable(QStringLiteral("p%1@x.org").arg(n))));
        answerFriends(page);
        QCOMPARE(m_fake->pendingCount(), 1);
        // The next page starts after the last id received, the one ending in 999, rather than at a
        // row offset.
        QVERIFY(m_fake->pendingCall(0).target.contains(
            QStringLiteral("friend_user_id=gt.aaaaaaaa-0000-0000-0000-000000000999")));
        // A page with a single row is not full, so it ends the list and the books are asked for
        // next.
        answerFriends(QJsonArray{mutualRow(boID, "bo", "bo@x.org")});
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/get_mutual_friend_library?")));
        m_fake->answerJson(0, json({bookRow(1, "Dune")}));
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::done);
        QCOMPARE(m_library->context().count<FriendBook>(), 1);
    }

    // Reading is strict: one row the program cannot read fails the whole answer and nothing is saved.
    void oneBadRowFailsTheRun_data()
    {
        // Where the books column is empty, the run must already fail on the list of friends.
        QTest::addColumn<QByteArray>("friends");
        QTest::addColumn<QByteArray>("books");
        const QByteArray good = json({mutualRow(boID, "bo", "bo@x.org")});
        // Gives a readable row followed by a spoiled one, so a failure has to discard "Dune" as
        // well. An undefined value means that the key is taken out, which differs from a key
        // holding null.
        auto broken = [](const char *key, const QJsonValue &value) {
            QJsonObject row = bookRow(2, QStringLiteral("Emma"));
            if (value.isUndefined())
                row.remove(QLatin1String(key));
            else
                row.insert(QLatin1String(key), value);
            return json({bookRow(1, QStringLiteral("Dune")), row});
        };
        QTest::newRow("friend without an id")
            << json({QJsonObject{{"friend_name", "bo"}, {"friend_email", "bo@x.org"}}}) << QByteArray();
        QTest::newRow("friend e-mail null")
            << json({QJsonObject{{"friend_user_id", boID}, {"friend_name", "bo"}, {"friend_email", QJsonValue::Null}}})
            << QByteArray();
        QTest::newRow("list not an array") << QByteArray(R"({"friend_user_id":"x"})") << QByteArray();
        QTest::newRow("book without a title") << good << broken("title", QJsonValue::Undefined);
        QTest::newRow("book id not an id") << good << broken("book_id", QStringLiteral("12"));
        QTest::newRow("availability as text") << good << broken("was_available", QStringLiteral("true"));
        QTest::newRow("author a number") << good << broken("author", 7);
        QTest::newRow("owner missing") << good << broken("friend_user_id", QJsonValue::Undefined);
    }
    void oneBadRowFailsTheRun()
    {
        QFETCH(QByteArray, friends);
        QFETCH(QByteArray, books);
        // Saving first leaves Bo, added next, as the only pending change, so hasChanges() at the
        // end shows that the failed run did not save.
        QVERIFY(m_library->context().save());
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        start({bo});
        // Answered directly, because answerFriends() takes an array and one of these answers is
        // not one.
        m_fake->answerJson(0, friends);
        if (!books.isEmpty())
            m_fake->answerJson(0, books);
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::failed);
        QCOMPARE(m_library->context().count<FriendLibrary>(), qsizetype(0));
        QCOMPARE(m_library->context().count<FriendBook>(), qsizetype(0));
        QVERIFY(m_library->context().hasChanges()); // Bo, never saved by the failed run
        // A failed run reports no books, not even those of the readable row.
        QVERIFY(m_covered.empty());
    }

    // People are visited one after another; one removed while an earlier friend is read is not asked for.
    void aFriendRemovedDuringTheRunIsPassedOver()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        Borrower *cy = m_library->borrower(QStringLiteral("Cy"), QStringLiteral("cy@x.org"));
        start({bo, cy});
        // Cy comes first in this answer, yet Bo's books are asked for first: the visits do not
        // follow the order of the list.
        answerFriends(QJsonArray{mutualRow(cyID, "cy", "cy@x.org"), mutualRow(boID, "bo", "bo@x.org")});
        QCOMPARE(m_fake->pendingCount(), 1);
        QCOMPARE(QJsonDocument::fromJson(m_fake->pendingCall(0).body).object().value("p_friend_email").toString(),
                 QStringLiteral("bo@x.org"));
        // Cy was matched with the list before this point, so the flag has to be looked at again
        // when his turn comes.
        cy->setIsRemoved(true);
        m_fake->answerJson(0, json({bookRow(1, "Dune")}));
        // No request for Cy follows Bo's answer, and the run ends at once.
        QCOMPARE(m_fake->pendingCount(), 0);
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::done);
        QCOMPARE(m_library->context().count<FriendLibrary>(), qsizetype(1));
        // The library takes the name of the local person, "Bo"; the answers spell it "bo".
        QCOMPARE(m_library->context().fetch<FriendLibrary>().front()->name(), QStringLiteral("Bo"));
    }

    // A person removed while their own books are read still gets the snapshot the run asked for.
    void aFriendRemovedWhileTheirBooksAreReadKeepsTheSnapshot()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        start({bo});
        answerFriends(QJsonArray{mutualRow(boID, "bo", "bo@x.org")});
        // The request for his books is already out, unlike Cy's in the case above, so the answer
        // is still stored.
        bo->setIsRemoved(true);
        m_fake->answerJson(0, json({bookRow(1, "Dune")}));
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::done);
        QCOMPARE(m_library->context().count<FriendBook>(), qsizetype(1));
    }

    // Without anyone to look for, the mutual friends are still asked for, and the run ends saved.
    void withoutEmailsTheListIsStillRead()
    {
        Borrower *phone = m_library->borrower(QStringLiteral("Pat"), QStringLiteral("555-1234"));
        start({phone});
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends?")));
        QCOMPARE(m_fake->pendingCall(0).body, QByteArray("{}"));
        // Bo is a mutual friend but not among the people given, so no request for his books
        // follows.
        answerFriends(QJsonArray{mutualRow(boID, "bo", "bo@x.org")});
        QVERIFY(m_outcome && m_outcome->kind == SyncOutcome::Kind::done);
        // Pat was added without saving; a run that brings nothing still saves the context at its
        // end.
        QVERIFY(!m_library->context().hasChanges());
        QVERIFY(m_covered.empty());
    }

    // Disconnecting sends the trimmed, lower-cased e-mail, and nothing for a text without "@".
    void disconnectingSendsTheTrimmedEmail_data()
    {
        QTest::addColumn<QString>("contact");
        // An empty text means that no request may be sent.
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks and capitals") << " Bo@X.org\n"
                                             << "bo@x.org";
        QTest::newRow("phone number") << "555-1234" << QString();
        QTest::newRow("blank") << "  " << QString();
    }
    void disconnectingSendsTheTrimmedEmail()
    {
        QFETCH(QString, contact);
        QFETCH(QString, sent);
        // The outer optional shows that the callback ran, the inner one carries an error, if any.
        std::optional<std::optional<BackendError>> result;
        FriendLibrarySyncService::disconnect(*m_fake, contact,
                                             [&](const std::optional<BackendError> &error) { result = error; });
        if (sent.isEmpty()) {
            // Without an e-mail the callback runs before disconnect() returns, and reports no
            // error.
            QVERIFY(result && !*result);
            QCOMPARE(m_fake->calls().size(), 0);
            return;
        }
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/disconnect_cloud_friend?")));
        QCOMPARE(QJsonDocument::fromJson(m_fake->pendingCall(0).body).object(),
                 (QJsonObject{{"p_friend_email", sent}}));
        // A 204 without a body counts as success.
        m_fake->answer(0, BackendClient::Reply{std::nullopt, 204, {}});
        QVERIFY(result && !*result);
    }

    // The session counts the run once and records how it ended; another account's answer changes nothing.
    void theSessionCountsTheRunAndDropsAStaleOne_data()
    {
        // Names the answer that is still awaited when another account signs in; "fail" keeps the
        // account and refuses the books instead.
        QTest::addColumn<QString>("switchAfter");
        QTest::newRow("the list") << "list";
        QTest::newRow("the books") << "books";
        QTest::newRow("no switch") << QString();
        QTest::newRow("a failure") << "fail";
    }
    void theSessionCountsTheRunAndDropsAStaleOne()
    {
        QFETCH(QString, switchAfter);
        makeSession();
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        bool ended = false;
        // Signed out: nothing starts.
        m_session->syncFriendLibraries(m_library->context(), {bo}, [&] { ended = true; });
        QVERIFY(ended);
        // calls() holds the requests made so far, so this also rules out one that was sent and
        // already answered.
        QCOMPARE(m_fakeInSession->calls().size(), 0);

        // Nothing is waiting yet, so the sign-in's own requests start at position 0.
        signIn(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"), "ann@x.org", 0);
        ended = false;
        m_session->syncFriendLibraries(m_library->context(), {bo}, [&] { ended = true; });
        QCOMPARE(m_session->activeSyncCount(), 1);
        QCOMPARE(m_fakeInSession->pendingCount(), 1);
        // The first account's list request still waits at position 0, which puts the new sign-in's
        // requests at position 1.
        if (switchAfter == QLatin1String("list"))
            signIn(QStringLiteral("cccccccc-0000-0000-0000-000000000003"), "cy@x.org", 1);
        // Answers the request of the first run. After a switch at "list" the answer is stale and
        // no request for books may follow it.
        m_fakeInSession->answerJson(0, json({mutualRow(boID, "bo", "bo@x.org")}));
        if (switchAfter == QLatin1String("fail")) {
            BackendError refused;
            refused.status = 403;
            refused.message = QStringLiteral("NOT_A_MUTUAL_FRIEND");
            m_fakeInSession->fail(0, refused);
        } else if (switchAfter != QLatin1String("list")) {
            if (switchAfter == QLatin1String("books"))
                signIn(QStringLiteral("cccccccc-0000-0000-0000-000000000003"), "cy@x.org", 1);
            m_fakeInSession->answerJson(0, json({bookRow(1, "Dune")}));
        }
        // The callback runs and the count returns to 0 for a dropped run too; otherwise the
        // session would seem to be syncing forever.
        QVERIFY(ended);
        QCOMPARE(m_fakeInSession->pendingCount(), 0);
        QCOMPARE(m_session->activeSyncCount(), 0);
        // One book is stored when nothing interferes, none after a switch or a failure.
        QCOMPARE(m_library->context().count<FriendBook>(), qsizetype(switchAfter.isEmpty() ? 1 : 0));
        // Dropping a stale run is not an error, so only the refusal is recorded.
        QCOMPARE(m_session->lastSyncError().has_value(), switchAfter == QLatin1String("fail"));
    }

private:
    // Returns with the request for the mutual friends waiting; the run moves on only when the test
    // answers. The people must belong to m_library, whose context the run works on.
    void start(const std::vector<Borrower *> &people)
    {
        FriendLibrarySyncService::sync(
            *m_fake, m_library->context(), people, [] { return true; },
            [this](const SyncOutcome &outcome) { m_outcome = outcome; },
            [this](const std::vector<FriendBook *> &books) { m_covered = books; });
    }
    void answerFriends(const QJsonArray &rows)
    {
        // Makes sure that the oldest waiting request really is the one for the list. A failing
        // QVERIFY leaves this helper, not the case that called it.
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends?")));
        m_fake->answerJson(0, json(rows));
    }
    void makeSession()
    {
        // Settings of their own: the last account of an earlier case would make this sign-in a switch.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_preferences = Preferences::inFile(m_folder->filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        // The plain pointer is taken before the move, because the session owns the fake afterwards
        // and the test still has to answer through it.
        m_fakeInSession = fake.get();
        m_session = std::make_unique<CloudSession>(std::move(fake), *m_preferences, nullptr);
    }
    // pendingBefore is the number of requests already waiting, which is the position the first new
    // request gets.
    void signIn(const QString &user, const char *email, qsizetype pendingBefore)
    {
        m_fakeInSession->user = AuthUser{QUuid::fromString(user), QString::fromLatin1(email)};
        bool signedIn = false;
        m_session->verifyCode(QStringLiteral("123456"), QString::fromLatin1(email), m_library->context(),
                              [&](const std::optional<CloudFailure> &failure, bool) { signedIn = !failure; });
        // Once answered, the code check leaves the list and the request that follows it takes the
        // same position, so the same index is used twice.
        m_fakeInSession->answer(pendingBefore);
        m_fakeInSession->answerJson(
            pendingBefore,
            QJsonDocument(QJsonObject{{"user_id", user}, {"email", email}, {"default_loan_weeks", 26}}).toJson());
        QVERIFY(signedIn);
    }

    // Declared before m_preferences, whose file lies in this folder, so the folder is removed
    // after them.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<FakeBackendClient> m_fake;
    std::unique_ptr<Preferences> m_preferences;
    // Not owned: valid as long as m_session lives.
    FakeBackendClient *m_fakeInSession = nullptr;
    std::unique_ptr<CloudSession> m_session;
    std::optional<SyncOutcome> m_outcome;
    // The books belong to the library's context; this list only points at them.
    std::vector<FriendBook *> m_covered;
};

// These cases need no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestFriendLibraryRuns)
#include "tst_friendlibraryruns.moc"
