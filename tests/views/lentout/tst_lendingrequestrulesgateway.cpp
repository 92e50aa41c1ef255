/*
 * Runs the approval of a borrow request against a test Postgres and gateway with two signed-in
 * clients, and cuts in at the moment the accept call is under way. One database server serves the
 * whole run, while the gateway and both clients are rebuilt for each test, with a request from Bo
 * already waiting. Each test places a hold on the accept path before it approves, since the call
 * could otherwise pass through first. It then quits or makes saving fail, releases the hold, and
 * compares the local loans with what the session or backend reports.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"
#include "views/lentout/lendingrequestrules.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Milliseconds. The waits return as soon as their condition holds, so the full 30 seconds pass
// only when something has failed.
constexpr int wait = 30000;
const QString acceptPath = QStringLiteral("/rest/v1/rpc/accept_borrow_request");

// Fetches without a sort order, so the position of a loan means nothing; callers check the size
// before they use front().
std::vector<Loan *> openLoans(ModelContext &context)
{
    return context.fetch<Loan>({[](const Loan &loan) { return !loan.returnDate(); }, {}, {}});
}

} // namespace

// Ann approves Bo's request to borrow her one copy of Dune against the real backend, and quits while the
// backend's answer is awaited: whether the backend had accepted or not, the next launch ends with one loan.
class TestLendingRequestRulesGateway : public QObject {
    Q_OBJECT

private slots:
    // Test mode comes first, so that standard paths looked up later resolve to Qt's separate test
    // locations and not to the user's own folders.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    // Leaves each test with one request for Dune from Bo and one copy of the book in Ann's
    // library.
    void init()
    {
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        m_ann = std::make_unique<CloudTestMac>(*m_gateway);
        m_bo = std::make_unique<CloudTestMac>(*m_gateway);
        QVERIFY(m_ann->isValid() && m_ann->signIn(QStringLiteral("ann@x.org")));
        QVERIFY(m_bo->isValid() && m_bo->signIn(QStringLiteral("bo@x.org")));
        // Ann lists Bo, so Bo may ask her.
        m_ann->context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        m_ann->context().insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        QVERIFY(m_ann->context().save());
        // The book and the borrower exist only in Ann's local store until this sync, so it has to
        // come before Bo's request, which the backend judges.
        QVERIFY(m_ann->syncPersonalLibrary());
        // The outer optional tells whether the callback has run, the inner one whether it brought
        // an error. Empty means still waiting; a set outer with an empty inner means the request
        // was accepted for delivery.
        std::optional<std::optional<BackendError>> asked;
        m_bo->session().requestToBorrow(QStringLiteral("ann@x.org"), QStringLiteral("Dune"),
                                        [&](const std::optional<BackendError> &error) { asked = error; });
        QTRY_VERIFY_WITH_TIMEOUT(asked.has_value(), wait);
        QVERIFY(!*asked);
    }
    void cleanup()
    {
        // Both clients were built on the gateway by reference, so they go before it does.
        m_bo.reset();
        m_ann.reset();
        m_gateway.reset();
    }

    // The flag selects the moment of the quit: after the gateway has caught the accept call, or
    // straight after approve() returns.
    void aQuitDuringTheApprovalLeavesOneLoan_data()
    {
        QTest::addColumn<bool>("backendAccepted");
        QTest::newRow("backend accepted") << true;
        QTest::newRow("backend never asked") << false;
    }
    void aQuitDuringTheApprovalLeavesOneLoan()
    {
        QFETCH(bool, backendAccepted);
        const BorrowRequest request = annsRequest();
        QVERIFY(!request.id.isNull());
        Book *dune = duneOf(*m_ann);
        const int held = m_gateway->hold(acceptPath);
        QVERIFY(LendingRequestRules::approve(m_ann->session(), m_ann->sharedLoans(), m_ann->context(), request, *dune,
                                             26, QDateTime::currentDateTimeUtc(), {}));
        // The loan is already there before any answer has come back. This is what the relaunch has
        // to preserve, and what later steps must link instead of lending a second time.
        QCOMPARE(openLoans(m_ann->context()).size(), size_t(1));
        if (backendAccepted)
            QTRY_VERIFY_WITH_TIMEOUT(m_gateway->isHolding(held), wait);
        // The quit: the call is cut off with the session, the saved loan stays in the library.
        QVERIFY(m_ann->relaunch());
        // Released only after the relaunch, so the answer can no longer reach the session that
        // asked. The status is then read from the database itself, which shows what the backend
        // did whatever Ann's client believes.
        m_gateway->release(held);
        QCOMPARE(requestStatus(request), backendAccepted ? QStringLiteral("accepted") : QStringLiteral("pending"));

        // In the accepted case this refresh alone has to link the kept loan to its shared loan, as
        // the block below is skipped.
        QVERIFY(m_ann->refreshSharedLoans());
        if (!backendAccepted) {
            // The request is still open, and its one copy is the one the cut-off approval lent.
            const BorrowRequest again = annsRequest();
            // The loan left by the first attempt is found again from the request. Passing it to
            // action() still gives Approve, although the one copy is already out on that very
            // loan.
            Loan *pending = LendingRequestRules::pendingLoan(m_ann->session(), m_ann->context(), again);
            QVERIFY(pending);
            QCOMPARE(LendingRequestRules::action(duneOf(*m_ann), pending), LendingRequestRules::Action::Approve);
            bool finished = false;
            // This second approval has to take over the pending loan; a new one would make the
            // count below two.
            QVERIFY(LendingRequestRules::approve(m_ann->session(), m_ann->sharedLoans(), m_ann->context(), again,
                                                 *duneOf(*m_ann), 26, QDateTime::currentDateTimeUtc(),
                                                 [&] { finished = true; }));
            QTRY_VERIFY_WITH_TIMEOUT(finished, wait);
            QVERIFY(!m_ann->session().lastSyncError());
        }

        const std::vector<Loan *> open = openLoans(m_ann->context());
        QCOMPARE(open.size(), size_t(1));
        // The link is checked in both directions: the local loan's cloud id finds a shared loan,
        // and that shared loan names the local loan as its own. Once linked, the loan no longer
        // counts as pending for the request.
        QVERIFY(open.front()->cloudLoanID());
        QVERIFY(m_ann->sharedLoans().loan(open.front()->cloudLoanID()));
        QCOMPARE(m_ann->sharedLoans().loan(open.front()->cloudLoanID())->ownerLocalLoanID, open.front()->id());
        QVERIFY(!LendingRequestRules::pendingLoan(m_ann->session(), m_ann->context(), request));
        // Another refresh adopts nothing more.
        QVERIFY(m_ann->refreshSharedLoans());
        QCOMPARE(openLoans(m_ann->context()).size(), size_t(1));
    }

    // The link of the loan to its shared loan could not be saved: the approval ends with that failure on
    // show, whatever the runs after it cleared.
    void anUnsavedLinkEndsTheApprovalAsAFailure()
    {
        const BorrowRequest request = annsRequest();
        const int held = m_gateway->hold(acceptPath);
        bool finished = false;
        QVERIFY(LendingRequestRules::approve(m_ann->session(), m_ann->sharedLoans(), m_ann->context(), request,
                                             *duneOf(*m_ann), 26, QDateTime::currentDateTimeUtc(),
                                             [&] { finished = true; }));
        // Waiting for the hold proves that approve() has done its local save, so the failure set
        // next strikes the later save that records the link.
        QTRY_VERIFY_WITH_TIMEOUT(m_gateway->isHolding(held), wait);
        m_ann->context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        m_gateway->release(held);
        QTRY_VERIFY_WITH_TIMEOUT(finished, wait);
        QVERIFY(m_ann->session().lastSyncError());
        QVERIFY2(m_ann->session().lastSyncError()->contains(QStringLiteral("The disk is full.")),
                 qPrintable(*m_ann->session().lastSyncError()));
        // The failed run must also be counted as ended, or the session would go on looking busy.
        QCOMPARE(m_ann->session().activeSyncCount(), 0);
    }

private:
    // Refreshes Ann's requests from the backend and returns the first that is still open given her
    // shared loans. On a timeout or an empty list it returns a default request, whose id is null.
    BorrowRequest annsRequest()
    {
        bool refreshed = false;
        m_ann->session().refreshBorrowRequests([&] { refreshed = true; });
        if (!QTest::qWaitFor([&] { return refreshed; }, wait))
            return {};
        const QList<BorrowRequest> open =
            LendingRequestRules::openRequests(m_ann->session().borrowRequests(), m_ann->sharedLoans().loans());
        return open.isEmpty() ? BorrowRequest() : open.front();
    }
    // Finds the book through the same title matching the rules use, with a request that carries
    // nothing but the title. The test calls it again after the relaunch instead of reusing its
    // earlier pointer.
    static Book *duneOf(CloudTestMac &mac)
    {
        return LendingRequestRules::matchedBook(LendingRequestRules::ownedBooks(mac.context()), [] {
            BorrowRequest dune;
            dune.bookTitle = QStringLiteral("Dune");
            return dune;
        }());
    }
    // Gives an empty string unless exactly one row matches, so a missing request fails the
    // comparison instead of passing for some status.
    QString requestStatus(const BorrowRequest &request)
    {
        const PgResult result = m_gateway->sql(
            QStringLiteral("select status from public.borrow_requests where id = $1"), {uuidText(request.id).toUtf8()});
        return result.rows() == 1 ? result.text(0, 0) : QString();
    }

    // Members are destroyed in reverse order, so the clients end before the gateway and the
    // gateway before the database, even if cleanup() has not run.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<CloudTestMac> m_ann;
    std::unique_ptr<CloudTestMac> m_bo;
};

QTEST_MAIN(TestLendingRequestRulesGateway)
#include "tst_lendingrequestrulesgateway.moc"
