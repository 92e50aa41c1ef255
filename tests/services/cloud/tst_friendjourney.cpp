/*
 * Follows one friendship from the invitation to its end in a single long case, with three
 * signed-in CloudTestMac objects talking to a gateway over Postgres. Each stage builds on the one
 * before: Ann's sync creates the invitation, Bo's answer makes the two friends, his personal sync
 * brings the person Ann, and that person lets the friend sync fetch her books. The helpers wait
 * for callbacks, so the stages read as plain steps; mutualEmails() asks the backend itself who
 * counts as a friend.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// Ann and Bo become friends through the backend, each on a computer of their own, and Bo receives Ann's
// library; a stranger is refused, and removing the friend ends it on both sides.
class TestFriendJourney : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Switched on before any computer is created, so that standard paths already point to the
        // test locations.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void annAndBoBecomeFriendsAndBoReceivesAnnsLibrary()
    {
        // The macs below are locals and the gateway is a member, so they are gone before it when
        // the case returns.
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        CloudTestMac ann(*m_gateway);
        CloudTestMac bo(*m_gateway);
        CloudTestMac cy(*m_gateway);
        QVERIFY(ann.isValid() && ann.signIn(QStringLiteral("ann@example.test")));
        QVERIFY(bo.isValid() && bo.signIn(QStringLiteral("bo@example.test")));
        QVERIFY(cy.isValid() && cy.signIn(QStringLiteral("cy@example.test")));
        // The outer optional is filled once the callback has run; the inner one holds a failure,
        // if any.
        std::optional<std::optional<CloudFailure>> saved;
        // Saved before the first sync, because this name is what Bo later sees as the sender, as
        // the person and as the library's name.
        ann.session().saveProfile(QStringLiteral("Ann"), QString(), 26,
                                  [&](const std::optional<CloudFailure> &failure) { saved = failure; });
        QTRY_VERIFY(saved.has_value());
        QVERIFY(!*saved);

        // Ann's 2,500 books reach the backend, and so does the person she adds for Bo.
        ModelContext &annContext = ann.context();
        // More than two pages of 1,000 rows, so Bo's reading needs three: 1,000, 1,000 and 500.
        // Zero-padded numbers give each book a distinct title, from "Book 0001" to "Book 2500".
        for (int n = 1; n <= 2500; ++n)
            annContext.insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(n, 4, 10, QLatin1Char('0'))));
        Borrower *annBo =
            annContext.insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@example.test")));
        QVERIFY(annContext.save());
        QVERIFY(ann.syncPersonalLibrary());

        // Bo sees one invitation, from Ann, and accepts it.
        bool refreshed = false;
        bo.session().refreshFriendInvitations([&] { refreshed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(refreshed, 20000);
        QCOMPARE(bo.session().friendInvitationCount(), qsizetype(1));
        // Copied, because the session's list is empty once the invitation has been answered.
        const FriendInvitation invitation = bo.session().friendInvitations().first();
        QCOMPARE(invitation.senderName, QStringLiteral("Ann"));
        QCOMPARE(invitation.senderEmail, QStringLiteral("ann@example.test"));
        std::optional<std::optional<CloudFailure>> answered;
        bo.session().respondToFriendInvitation(invitation, true,
                                               [&](const std::optional<CloudFailure> &failure) { answered = failure; });
        QTRY_VERIFY_WITH_TIMEOUT(answered.has_value(), 20000);
        QVERIFY(!*answered);
        QCOMPARE(bo.session().friendInvitationCount(), qsizetype(0));

        // Bo's syncs give him the person Ann and the whole of her library.
        QVERIFY(bo.syncPersonalLibrary());
        ModelContext &boContext = bo.context();
        std::vector<Borrower *> boPeople = boContext.fetch<Borrower>();
        QCOMPARE(boPeople.size(), size_t(1));
        QCOMPARE(boPeople.front()->name(), QStringLiteral("Ann"));
        QVERIFY(syncFriends(bo, boPeople));
        std::vector<FriendLibrary *> libraries = boContext.fetch<FriendLibrary>();
        QCOMPARE(libraries.size(), size_t(1));
        QCOMPARE(libraries.front()->name(), QStringLiteral("Ann"));
        QCOMPARE(libraries.front()->cloudUserID(), ann.session().userID());
        QCOMPARE(libraries.front()->books().size(), size_t(2500));
        // The count of books alone would not reveal a page read twice in place of another; 2,500
        // distinct titles do.
        QSet<QString> titles;
        for (const FriendBook *book : libraries.front()->books())
            titles.insert(book->title());
        QCOMPARE(titles.size(), qsizetype(2500));
        QVERIFY(titles.contains(QStringLiteral("Book 0001")) && titles.contains(QStringLiteral("Book 2500")));
        QCOMPARE(mutualEmails(ann), QStringList{"bo@example.test"});
        QCOMPARE(mutualEmails(bo), QStringList{"ann@example.test"});

        // A stranger may not read Ann's library, nor does Cy's run bring him anything.
        const BackendClient::Reply refused = call(
            cy, RestRequest::rpc(QStringLiteral("get_mutual_friend_library"),
                                 QJsonObject{{QStringLiteral("p_friend_email"), QStringLiteral("ann@example.test")}}));
        QVERIFY(refused.error);
        // The refusal is an answer with a status and a message, not an empty list that could pass
        // for a friend without books.
        QCOMPARE(refused.error->status, 403);
        QCOMPARE(refused.error->description(), QStringLiteral("NOT_A_MUTUAL_FRIEND"));
        Borrower *cyAnn = cy.context().insert(
            std::make_unique<Borrower>(QStringLiteral("Ann"), QStringLiteral("ann@example.test")));
        // Having Ann among his people does not make Cy her friend: the run ends without an error
        // and simply finds no library to bring.
        QVERIFY(syncFriends(cy, {cyAnn}));
        QCOMPARE(cy.context().count<FriendLibrary>(), qsizetype(0));

        // Ann removes Bo: the backend is told, then her people are synced; neither is the other's friend now.
        annBo->setIsRemoved(true);
        QVERIFY(annContext.save());
        // No callback is passed, so the checks below poll for the result instead.
        ann.session().followUpFriendRemoval(annBo->contactInfo(), annContext);
        // Ann has a single person, so bool_and() over her rows is Bo's flag. Over no rows it would
        // give null and not "true", so a deleted row would not pass.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_gateway->sql(QStringLiteral("select bool_and(is_removed)::text from borrowers where user_id = $1"),
                           {uuidText(*ann.session().userID()).toUtf8()})
                .text(),
            QStringLiteral("true"), 30000);
        // The flag in the table can be visible before the run has ended. Waiting for the count to
        // reach 0 makes the error read next the final one.
        QTRY_COMPARE_WITH_TIMEOUT(ann.session().activeSyncCount(), 0, 30000);
        QVERIFY(!ann.session().lastSyncError());
        QCOMPARE(mutualEmails(ann), QStringList());
        QCOMPARE(mutualEmails(bo), QStringList());
        // Bo keeps the last snapshot of Ann's library.
        QVERIFY(syncFriends(bo, boContext.fetch<Borrower>()));
        // The run before this check no longer finds Ann among the mutual friends, yet it succeeds
        // and deletes none of the 2,500 books.
        QCOMPARE(boContext.count<FriendBook>(), qsizetype(2500));
    }

private:
    // The callback only tells that the run is over, so success is read from the session's last
    // error, which is printed if there is one.
    static bool syncFriends(CloudTestMac &mac, const std::vector<Borrower *> &people)
    {
        bool ended = false;
        mac.session().syncFriendLibraries(mac.context(), people, [&] { ended = true; });
        if (!QTest::qWaitFor([&] { return ended; }, 60000))
            return false;
        if (mac.session().lastSyncError())
            qWarning() << *mac.session().lastSyncError();
        return !mac.session().lastSyncError();
    }
    static BackendClient::Reply call(CloudTestMac &mac, const RestRequest &request)
    {
        std::optional<BackendClient::Reply> answer;
        // Sent through the mac's own client, so the backend answers for the account signed in
        // there.
        mac.session().client()->send(request, [&](const BackendClient::Reply &reply) { answer = reply; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
            return {};
        return *answer;
    }
    static QStringList mutualEmails(CloudTestMac &mac)
    {
        const BackendClient::Reply reply = call(mac, RestRequest::rpc(QStringLiteral("list_mutual_cloud_friends")));
        QStringList emails;
        // A failure comes back as an entry of its own, so it cannot be mistaken for having no
        // friends and its text shows in the failed comparison.
        if (reply.error)
            return {QStringLiteral("failed: ") + reply.error->description()};
        for (const QJsonValue &row : QJsonDocument::fromJson(reply.body).array())
            emails.append(row.toObject().value(QStringLiteral("friend_email")).toString());
        return emails;
    }

    // Declared before the gateway, so the server is destroyed after it.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
};

// Nothing here needs a window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestFriendJourney)
#include "tst_friendjourney.moc"
