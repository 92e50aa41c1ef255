/*
 * Runs shared lending end to end: two signed-in accounts, each with its own in-memory library and
 * store, work against one gateway opened on a test Postgres. A single long test takes a loan from
 * Ann to Bo and back, then turns Bo's borrow request into a second loan, each step relying on the
 * state left by the one before. One side learns of the other's work by refreshing its own store.
 * Answers arrive through callbacks, so the test runs the event loop until a flag or optional is
 * set.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/cloud/borrowrequestservice.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"
#include "support/gatewayaccount.h"
#include "support/memorylibrary.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// Ann lends to Bo through the backend and Bo borrows from Ann on request, each on a computer of their own.
class TestSharedLoanJourney : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Switches QStandardPaths to its test locations before anything else starts, so files kept
        // under those paths stay out of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    // Built from the bottom up, as each object is handed earlier ones: an account needs the
    // gateway's address, signing in needs the library's context, and a store needs its account's
    // session, reminders and notifications.
    void init()
    {
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        m_annLibrary = std::make_unique<MemoryLibrary>(now);
        m_boLibrary = std::make_unique<MemoryLibrary>(now);
        m_ann = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        m_bo = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        // Signing in has to come before the people are added, because their rows are stored under
        // the account's user id.
        QVERIFY(m_ann->signIn(QStringLiteral("ann@x.org"), QStringLiteral("123456"), m_annLibrary->context()));
        QVERIFY(m_bo->signIn(QStringLiteral("bo@x.org"), QStringLiteral("123456"), m_boLibrary->context()));
        // Each lists the other as a person, as their people sync would have sent it.
        addRemotePerson(m_ann->userID(), QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        addRemotePerson(m_bo->userID(), QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        m_annStore = std::make_unique<SharedLoanStore>(m_ann->session(), &m_ann->reminders(), &m_ann->notifications());
        m_boStore = std::make_unique<SharedLoanStore>(m_bo->session(), &m_bo->reminders(), &m_bo->notifications());
        // Cover lookups are replaced by a function that does nothing, so the outcome does not hang
        // on a cover source.
        for (SharedLoanStore *store : {m_annStore.get(), m_boStore.get()})
            store->setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
    }
    // Takes things down in the opposite direction to init: stores before the accounts whose
    // session and reminders they were given, accounts before the libraries they signed in with,
    // and the gateway last.
    void cleanup()
    {
        m_annStore.reset();
        m_boStore.reset();
        m_ann.reset();
        m_bo.reset();
        m_boLibrary.reset();
        m_annLibrary.reset();
        m_gateway.reset();
    }

    void aLoanTravelsToBoAndBackAndARequestBecomesOneLoan()
    {
        // Ann lends Dune to Bo and sends it to Bo's account, pressing twice.
        ModelContext &annContext = m_annLibrary->context();
        Book *dune = m_annLibrary->book(QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        Borrower *bo = m_annLibrary->borrower(QStringLiteral("Bo"), QStringLiteral("555 1234 Bo@X.org"));
        Loan *loan = m_annLibrary->lend(dune, bo, QDateTime::currentDateTimeUtc());
        QVERIFY(annContext.save());
        // Gives the later return a reminder to cancel. The wait makes sure it is pending, or the
        // count of zero further down would prove nothing.
        m_ann->reminders().scheduleReminder(loan->id(), dune->title(), bo->name(), loan->checkoutDate(),
                                            QDateTime::currentDateTimeUtc().addDays(20));
        QTRY_COMPARE(m_ann->notifications().pendingNotificationRequests().size(), qsizetype(1));
        bool shared = false;
        m_annStore->shareLocalLoan(*loan, QStringLiteral("bo@x.org"), annContext, [&] { shared = true; });
        bool ignored = false;
        // The second press comes while the first is still under way. Its callback has already run
        // when the call returns, which is why the flag is checked without waiting.
        m_annStore->shareLocalLoan(*loan, QStringLiteral("bo@x.org"), annContext, [&] { ignored = true; });
        QVERIFY(ignored);
        QTRY_VERIFY_WITH_TIMEOUT(shared, 20000);
        // A third press, after the first has finished, runs to its end and settles on the same
        // loan: the table still holds one row.
        shared = false;
        m_annStore->shareLocalLoan(*loan, QStringLiteral("bo@x.org"), annContext, [&] { shared = true; });
        QTRY_VERIFY_WITH_TIMEOUT(shared, 20000);
        QCOMPARE(count(QStringLiteral("shared_loans")), 1);
        // The local loan now carries the shared loan's id, which Bo's record is compared with
        // below.
        QVERIFY(loan->cloudLoanID());
        QCOMPARE(m_annStore->loans().size(), 1);
        QCOMPARE(annContext.count<Loan>(), 1);
        QVERIFY(!m_annStore->errorMessage() && !m_annStore->actionErrorMessage());

        // Bo's refresh shows a borrowed book linked to it, under Bo's name for Ann.
        ModelContext &boContext = m_boLibrary->context();
        refresh(*m_boStore, boContext);
        // These pointers refer to the objects in Bo's context, so the check after markReturned
        // sees the change without fetching again.
        auto borrowed = boContext.fetch<BorrowedBook>();
        QCOMPARE(borrowed.size(), size_t(1));
        QCOMPARE(borrowed.at(0)->cloudLoanID(), loan->cloudLoanID());
        QCOMPARE(borrowed.at(0)->ownerName(), QStringLiteral("Ann"));
        QCOMPARE(borrowed.at(0)->author(), std::optional(QStringLiteral("Frank Herbert")));
        QVERIFY(borrowed.at(0)->isStillOut());

        // Bo marks it returned; his own refresh closes it.
        bool returned = false;
        // The lookup relies on the refresh above having put this loan into Bo's store.
        m_boStore->markReturned(*m_boStore->loan(loan->cloudLoanID()), boContext, [&] { returned = true; });
        QTRY_VERIFY_WITH_TIMEOUT(returned, 20000);
        QVERIFY(!m_boStore->actionErrorMessage());
        QVERIFY(!borrowed.at(0)->isStillOut());

        // Ann's refresh closes her loan and cancels its reminder.
        refresh(*m_annStore, annContext);
        QVERIFY(loan->returnDate());
        QCOMPARE(m_ann->notifications().pendingNotificationRequests().size(), qsizetype(0));
        // The return is entered on the existing loan; no second record appears.
        QCOMPARE(annContext.count<Loan>(), 1);

        // Bo asks to borrow The Hobbit; Ann approves and lends it.
        Book *hobbit = m_annLibrary->book(QStringLiteral("The Hobbit"));
        QVERIFY(annContext.save());
        BorrowRequestService boRequests(*m_bo->session().client());
        // The outer optional is empty until the callback has run, the inner one is empty when
        // there was no error. A single optional could not tell waiting from success.
        std::optional<std::optional<BackendError>> sent;
        boRequests.request(QStringLiteral("ann@x.org"), QStringLiteral("The Hobbit"),
                           [&](const std::optional<BackendError> &error) { sent = error; });
        QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 20000);
        QVERIFY(!*sent);
        BorrowRequestService annRequests(*m_ann->session().client());
        // If the callback brings no list, this stays empty and the wait below runs out.
        std::optional<QList<BorrowRequest>> open;
        annRequests.actionable([&](const std::optional<QList<BorrowRequest>> &requests,
                                   const std::optional<BackendError> &) { open = requests; });
        QTRY_VERIFY_WITH_TIMEOUT(open.has_value(), 20000);
        QCOMPARE(open->size(), 1);
        const BorrowRequest request = open->at(0);
        // The local loan is made and saved first, because accepting takes the request, the book
        // and the loan together.
        Loan *lent = m_annLibrary->lend(hobbit, bo, QDateTime::currentDateTimeUtc());
        QVERIFY(annContext.save());
        std::optional<SharedLoan> accepted;
        // The service is a temporary, destroyed at the end of this statement, while the answer
        // arrives later. The pending call must therefore not depend on the service object.
        SharedLoanService(*m_ann->session().client())
            .acceptBorrowRequest(request, *hobbit, *lent,
                                 [&](const std::optional<SharedLoan> &loanMade, const std::optional<BackendError> &) {
                                     accepted = loanMade;
                                 });
        QTRY_VERIFY_WITH_TIMEOUT(accepted.has_value(), 20000);
        // The caller sets the link itself and saves it before refreshing, so the refresh meets a
        // loan that is already linked and the count below stays at two.
        lent->setCloudLoanID(accepted->id);
        QVERIFY(annContext.save());

        refresh(*m_annStore, annContext);
        refresh(*m_boStore, boContext);
        for (SharedLoanStore *store : {m_annStore.get(), m_boStore.get()}) {
            int named = 0;
            // Dune was shared without a request, and an empty optional does not equal an id, so
            // only a loan made from this request is counted.
            for (const SharedLoan &each : store->loans())
                named += each.borrowRequestID == request.id ? 1 : 0;
            QCOMPARE(named, 1);
        }
        // Two in all, Dune and The Hobbit: a returned loan keeps its row.
        QCOMPARE(count(QStringLiteral("shared_loans")), 2);
        QCOMPARE(annContext.count<Loan>(), 2);
        // Fetched again, as the earlier vector does not grow with the context. The new book comes
        // after Dune.
        borrowed = boContext.fetch<BorrowedBook>();
        QCOMPARE(borrowed.size(), size_t(2));
        QCOMPARE(borrowed.at(1)->title(), QStringLiteral("The Hobbit"));
        QCOMPARE(borrowed.at(1)->cloudLoanID(), std::optional(accepted->id));
        // Nothing the other account did here is news: a loan sent by Ann, one Bo asked for.
        QCOMPARE(m_ann->notifications().shownNotifications().size(), qsizetype(0));
    }

private:
    // The owner is the account whose list the person joins, so Ann's id goes with Bo's name. The
    // row goes straight into the database and leaves the local libraries untouched.
    void addRemotePerson(const QUuid &owner, const QString &name, const QString &contact)
    {
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                                         "values (gen_random_uuid(), $1, $2, $3, now())"),
                          {uuidText(owner).toUtf8(), name.toUtf8(), contact.toUtf8()})
                    .ok());
    }
    // The table name is joined into the statement because SQL parameters can stand for values, not
    // for names. Pass literals only.
    int count(const QString &table)
    {
        return m_gateway->sql(QStringLiteral("select count(*) from ") + table).text().toInt();
    }
    // Waits up to 20 seconds for the callback, then requires that the store reports no error. A
    // failed check leaves this helper but not its caller, which carries on with its next line.
    void refresh(SharedLoanStore &store, ModelContext &context)
    {
        bool done = false;
        store.refresh(context, true, [&] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY2(!store.errorMessage(), qPrintable(store.errorMessage().value_or(QString())));
    }

    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<MemoryLibrary> m_annLibrary;
    std::unique_ptr<MemoryLibrary> m_boLibrary;
    std::unique_ptr<GatewayAccount> m_ann;
    std::unique_ptr<GatewayAccount> m_bo;
    std::unique_ptr<SharedLoanStore> m_annStore;
    std::unique_ptr<SharedLoanStore> m_boStore;
};

QTEST_GUILESS_MAIN(TestSharedLoanJourney)
#include "tst_sharedloanjourney.moc"
