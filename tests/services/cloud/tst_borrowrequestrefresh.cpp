/*
 * Drives the session's borrow request lists through a fake backend whose open calls the tests
 * answer by hand. A refresh sends two reads in turn, first the requests and, once those are
 * answered, the shared loans; its callback runs after the second. Calls are addressed by their
 * place among those still pending, so an answered call drops out and later ones move up. That lets
 * the tests end overlapping refreshes in any order and check lists, counter, error text and
 * notifications.
 */
#include "platform/notifications/inmemorynotificationcenter.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Fixed ids for the signed-in user and the other party: a row with "me" as lender is incoming, one
// with "me" as requester is sent.
const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
const QUuid other = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));

// Each call makes a new id, so a test that needs the same request twice must keep the object and
// reuse it. The markup in the name shows whether text reaches a notification unchanged.
QJsonObject request(const QUuid &lender, const QUuid &requester, const char *status, const char *created)
{
    return {{"id", uuidText(QUuid::createUuid())},
            {"lender_id", uuidText(lender)},
            {"requester_id", uuidText(requester)},
            {"requester_name", "<b>Bo</b>"},
            {"book_title", "Dune"},
            {"status", status},
            {"created_at", created}};
}

} // namespace

// The borrow requests the session lists for the screens and the sidebar badge.
class TestBorrowRequestRefresh : public QObject {
    Q_OBJECT

private slots:
    // Sends Qt's standard paths to test folders before a session exists, so the user's own
    // settings are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_cloud = std::make_unique<FakeCloudSession>();
        m_fake = &m_cloud->client();
        m_session = &m_cloud->session();
    }
    // The session goes before the library, because signing in hands it the library's context. The
    // two raw pointers are stale from here until init() sets them again.
    void cleanup()
    {
        m_cloud.reset();
        m_library.reset();
    }

    // The incoming rows arrive oldest first, so the order checked below must come from sorting: 3
    // April, then 1 April. The declined row is the newest of all and still is not counted, which
    // leaves two incoming and one sent.
    void splitsIncomingAndSentNewestFirst()
    {
        signIn();
        QSignalSpy changed(m_session, &CloudSession::borrowRequestsChanged);
        bool finished = false;
        m_session->refreshBorrowRequests([&] { finished = true; });
        answerRequests(0, {request(me, other, "pending", "2026-04-01T10:00:00Z"),
                           request(me, other, "pending", "2026-04-03T10:00:00Z"),
                           request(other, me, "pending", "2026-04-02T10:00:00Z"),
                           request(me, other, "declined", "2026-04-04T10:00:00Z")});
        answerLoans(0, {});
        QVERIFY(finished);
        QCOMPARE(m_session->borrowRequestCount(), 2);
        QVERIFY(m_session->borrowRequests().at(0).createdAt > m_session->borrowRequests().at(1).createdAt);
        QCOMPARE(m_session->sentBorrowRequests().size(), 1);
        // One signal covers the change to both lists.
        QCOMPARE(changed.count(), 1);
    }

    // A lending request is announced once, the first time it is seen; sent ones are not announced.
    void newIncomingRequestsAreAnnouncedOnce()
    {
        InMemoryNotificationCenter center;
        m_session->setNotificationCenter(&center);
        signIn();
        const QJsonObject incoming = request(me, other, "pending", "2026-04-01T10:00:00Z");
        // Both refreshes get these same rows, so the ids match and the second pass must recognise
        // the request.
        const QJsonArray rows{incoming, request(other, me, "pending", "2026-04-02T10:00:00Z")};
        m_session->refreshBorrowRequests();
        answerRequests(0, rows);
        answerLoans(0, {});
        // Runs the event loop until the notification shows, as it need not be there when the
        // answer returns.
        QTRY_COMPARE(center.shownNotifications().size(), 1);
        QCOMPARE(center.shownNotifications().at(0).identifier, incoming.value("id").toString());
        QCOMPARE(center.shownNotifications().at(0).content.title, QStringLiteral("New lending request"));
        QCOMPARE(center.shownNotifications().at(0).content.body, QStringLiteral("<b>Bo</b> wants to borrow “Dune”."));
        m_session->refreshBorrowRequests();
        answerRequests(0, rows);
        answerLoans(0, {});
        // Gives a second announcement time to appear, so that the unchanged count means something.
        QTest::qWait(20);
        QCOMPARE(center.shownNotifications().size(), 1);
        // The centre is local to this test while the session lives on until cleanup(), so the
        // pointer is taken back first.
        m_session->setNotificationCenter(nullptr);
    }

    // The failure hits the first of the two reads and ends the refresh there: no loans read is
    // answered, yet the sync counter is back at 0.
    void aFailedReadKeepsTheListsAndNeedsAttention()
    {
        signIn();
        m_session->refreshBorrowRequests();
        answerRequests(0, {request(me, other, "pending", "2026-04-01T10:00:00Z")});
        answerLoans(0, {});
        m_session->refreshBorrowRequests();
        m_fake->fail(0, BackendError::transport(QStringLiteral("offline")));
        QCOMPARE(m_session->borrowRequestCount(), 1);
        QCOMPARE(m_session->lastSyncError(), std::optional(QStringLiteral("offline")));
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    void anOlderAnswerThatEndsLastIsDropped()
    {
        signIn();
        m_session->refreshBorrowRequests(); // older: still lists the request
        m_session->refreshBorrowRequests(); // newer: the request was declined meanwhile
        // Both requests reads are open, the older at 0 and the newer at 1. Answering the newer one
        // puts its loans read at 1, behind the older requests read, so index 1 is used twice.
        answerRequests(1, {});
        answerLoans(1, {});
        answerRequests(0, {request(me, other, "pending", "2026-04-01T10:00:00Z")});
        answerLoans(0, {});
        QCOMPARE(m_session->borrowRequestCount(), 0);
    }

    // The callback waits for the list to be read again, not just for the refusal. The recorded
    // error is the backend's message without its status or code.
    void aFailedDeclineIsRecordedAndTheListIsReadAgain()
    {
        signIn();
        BorrowRequest declined;
        declined.id = QUuid::createUuid();
        bool finished = false;
        m_session->respondToBorrowRequest(declined, false, [&] { finished = true; });
        QCOMPARE(m_fake->pendingCall(0).body, QByteArray(R"({"status":"declined"})"));
        m_fake->fail(0, BackendError{403, QStringLiteral("42501"), QStringLiteral("permission denied"), {}, {}});
        QCOMPARE(m_session->lastSyncError(), std::optional(QStringLiteral("permission denied")));
        // The failed call has left the queue, so the new requests read is now at 0.
        answerRequests(0, {});
        answerLoans(0, {});
        QVERIFY(finished);
    }

    void signingOutForgetsTheRequests()
    {
        signIn();
        m_session->refreshBorrowRequests();
        answerRequests(0, {request(me, other, "pending", "2026-04-01T10:00:00Z")});
        answerLoans(0, {});
        QVERIFY(m_cloud->signOut(m_library->context()));
        QCOMPARE(m_session->borrowRequestCount(), 0);
        bool finished = false;
        // With nobody signed in the callback runs before the call returns, and nothing is sent.
        m_session->refreshBorrowRequests([&] { finished = true; });
        QVERIFY(finished);
        QCOMPARE(m_fake->pendingCount(), 0);
    }

private:
    void signIn() { QVERIFY(m_cloud->signIn(me, m_library->context())); }
    // The target is checked before answering, so a wrong index fails here instead of feeding
    // request rows to some other read.
    void answerRequests(qsizetype index, const QJsonArray &rows)
    {
        QVERIFY(m_fake->pendingCall(index).target.startsWith(QStringLiteral("/rest/v1/borrow_requests")));
        m_fake->answerJson(index, QJsonDocument(rows).toJson());
    }
    void answerLoans(qsizetype index, const QJsonArray &rows)
    {
        QVERIFY(m_fake->pendingCall(index).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        m_fake->answerJson(index, QJsonDocument(rows).toJson());
    }

    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<FakeCloudSession> m_cloud;
    // Both pointers are borrowed from m_cloud and live as long as it does.
    FakeBackendClient *m_fake = nullptr;
    CloudSession *m_session = nullptr;
};

QTEST_GUILESS_MAIN(TestBorrowRequestRefresh)
#include "tst_borrowrequestrefresh.moc"
