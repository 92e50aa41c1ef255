/*
 * Runs borrowing and asking from a friend's library against a gateway on a test Postgres database,
 * with three signed-in accounts. One database server serves the whole class, while the gateway,
 * accounts, libraries and store are rebuilt for each test. A test puts a friend library and a book
 * into Ann's in-memory store, builds the actions on her session, starts one and waits for its end.
 * It then compares what her store holds with the rows counted in the backend's tables.
 */
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"
#include "support/gatewayaccount.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/friends/friendbookactions.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// Ann records books she borrowed from her friends' libraries and asks for another, against the real backend:
// Bo lists her as a person, the stranger Cy does not.
class TestFriendLibraryGateway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Started once for the class, and stopped in cleanupTestCase; init only opens a new
        // gateway on it.
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        // Comes first because the accounts need its address and key, and the inserts below run
        // through it.
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Ann has a library of her own since the tests count what is stored there. Bo and Cy only
        // need some context to sign in with, so they share the other one.
        m_annLibrary = std::make_unique<MemoryLibrary>(now);
        m_otherLibrary = std::make_unique<MemoryLibrary>(now);
        m_fixture = std::make_unique<ViewFixture>();
        m_ann = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        m_bo = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        m_cy = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        QVERIFY(m_ann->signIn(QStringLiteral("ann@x.org"), QStringLiteral("123456"), m_annLibrary->context()));
        QVERIFY(m_bo->signIn(QStringLiteral("bo@x.org"), QStringLiteral("123456"), m_otherLibrary->context()));
        QVERIFY(m_cy->signIn(QStringLiteral("cy@x.org"), QStringLiteral("123456"), m_otherLibrary->context()));
        // This row is what lets Ann borrow from Bo: his list of people holds her address. Cy gets
        // no such row, which is the only thing that makes him a stranger.
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                                         "values (gen_random_uuid(), $1, 'Ann', 'ann@x.org', now())"),
                          {uuidText(m_bo->userID()).toUtf8()})
                    .ok());
        // What Bo's library holds, as his sync would have sent it.
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, on_wishlist, date_added) "
                                         "values (gen_random_uuid(), $1, 'Dune', 2, false, now())"),
                          {uuidText(m_bo->userID()).toUtf8()})
                    .ok());
        // The store works on Ann's session, so it is built after her sign-in and sees the shared
        // loans from her side.
        m_store = std::make_unique<SharedLoanStore>(m_ann->session());
        // Replaces the fetching of covers with nothing, so that a borrow does not set off further
        // requests.
        m_store->setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
    }
    // Takes things down from user to used: the actions refer to the store, the session and the
    // library, the store to Ann's session, and the accounts to the gateway and the libraries they
    // signed in with.
    void cleanup()
    {
        m_actions.reset();
        m_store.reset();
        m_ann.reset();
        m_bo.reset();
        m_cy.reset();
        m_fixture.reset();
        m_otherLibrary.reset();
        m_annLibrary.reset();
        m_gateway.reset();
    }

    // The person's contact holds a phone number and Bo's address in capitals: the report goes to Bo's
    // account, and each borrow is its own shared loan and its own record.
    void borrowingFromBoReportsToHisAccount()
    {
        ModelContext &context = m_annLibrary->context();
        FriendLibrary *library = friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        FriendBook *dune = book(library, QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        m_annLibrary->borrower(QStringLiteral("Bo"), QStringLiteral("555-1234 BO@X.org"));
        QVERIFY(context.save());
        makeActions(*library);
        // One copy at a time: borrowingBookID has a value while a borrow is running, so the next
        // starts only once it is empty. That happens on success and on failure alike, hence the
        // check of the message. The limit of 20 seconds leaves room for the real backend.
        for (int copy = 0; copy < 2; ++copy) {
            m_actions->borrow(*dune);
            QTRY_VERIFY_WITH_TIMEOUT(!m_actions->borrowingBookID(), 20000);
            QVERIFY2(!m_actions->borrowErrorMessage(), qPrintable(m_actions->borrowErrorMessage().value_or("")));
        }
        // With a backend, borrowing twice gives two records with different loan ids, where the
        // purely local case raises the quantity of a single one.
        const std::vector<BorrowedBook *> borrowed = context.fetch<BorrowedBook>();
        QCOMPARE(borrowed.size(), size_t(2));
        QVERIFY(borrowed.at(0)->cloudLoanID() && borrowed.at(1)->cloudLoanID());
        QVERIFY(borrowed.at(0)->cloudLoanID() != borrowed.at(1)->cloudLoanID());
        QCOMPARE(borrowed.at(0)->ownerName(), QStringLiteral("Bo"));
        // Counted under Bo's user id, which shows that the address led to his account and that
        // both loans arrived there.
        QCOMPARE(m_gateway
                     ->sql(QStringLiteral("select count(*) from shared_loans where owner_id = $1 and title = 'Dune'"),
                           {uuidText(m_bo->userID()).toUtf8()})
                     .text()
                     .toInt(),
                 2);
        // The refresh after each borrow brought the shared loans in without adding records of its own.
        QCOMPARE(m_store->loans().size(), 2);
        QVERIFY(!m_ann->session().lastSyncError());
    }

    // Cy does have an account, yet the message speaks of an address without one: what is missing
    // is an entry for Ann among his people.
    void aStrangerRefusesAndNothingIsStored()
    {
        ModelContext &context = m_annLibrary->context();
        FriendLibrary *library = friendLibrary(QStringLiteral("Cy"), QStringLiteral("cy@x.org"));
        FriendBook *emma = book(library, QStringLiteral("Emma"), std::nullopt);
        QVERIFY(context.save());
        makeActions(*library);
        m_actions->borrow(*emma);
        // The end of the attempt is awaited first; until then the missing records would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!m_actions->borrowingBookID(), 20000);
        QCOMPARE(m_actions->borrowErrorMessage(),
                 std::optional(QStringLiteral("That email does not belong to a Quillory account yet. Nothing was "
                                              "added, so you can correct the friend's email and try again.")));
        // Neither side keeps a trace: no record in Ann's library and no row in the backend. The
        // second count has no filter, so it needs a table without loans from elsewhere.
        QCOMPARE(context.count<BorrowedBook>(), 0);
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from shared_loans")).text().toInt(), 0);
    }

    // Asking twice leaves one pending request; the backend answers the second with the first.
    void askingTwiceMakesOneRequest()
    {
        FriendLibrary *library = friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        FriendBook *dune = book(library, QStringLiteral("Dune"), std::nullopt);
        QVERIFY(m_annLibrary->context().save());
        makeActions(*library);
        // Mail links are collected here. The list must stay empty, since a friend with an account
        // is asked through the backend and not by mail.
        QList<QUrl> drafts;
        m_actions->setMailLinkOpener([&drafts](const QUrl &url) { drafts.append(url); });
        int sent = 0;
        // Each answered request posts one notification, so a count of 2 tells that both calls have
        // finished before the rows are counted.
        connect(&m_ann->session(), &CloudSession::notificationPosted, this, [&sent] { ++sent; });
        // The second call follows without waiting for the first, so the two may overlap; still
        // only one pending row may come of it.
        m_actions->askToBorrow(*dune, *library->email());
        m_actions->askToBorrow(*dune, *library->email());
        QTRY_COMPARE_WITH_TIMEOUT(sent, 2, 20000);
        QVERIFY(drafts.isEmpty());
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from borrow_requests where status = 'pending'"))
                     .text()
                     .toInt(),
                 1);
    }

private:
    // The context owns the inserted library; the pointer returned is valid only as long as
    // m_annLibrary lives.
    FriendLibrary *friendLibrary(const QString &name, const QString &email)
    {
        return m_annLibrary->context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), name, email));
    }
    // The book is inserted first and then tied to its library, the relation by which it belongs to
    // that friend.
    FriendBook *book(FriendLibrary *library, const QString &title, const std::optional<QString> &author)
    {
        FriendBook *added = m_annLibrary->context().insert(std::make_unique<FriendBook>(title, author));
        added->setLibrary(library);
        return added;
    }
    void makeActions(FriendLibrary &library)
    {
        // Filled by position, so the order has to follow the fields of ViewEnvironment. Context,
        // session and store are Ann's; the remaining services come from the fixture.
        const ViewEnvironment environment{m_annLibrary->context(),    m_fixture->preferences(),
                                          m_ann->session(),           *m_store,
                                          m_fixture->updateChecker(), m_fixture->reminders(),
                                          m_fixture->lending(),       m_fixture->scrollState(),
                                          m_fixture->covers(),        nullptr};
        m_actions = std::make_unique<FriendBookActions>(library, environment);
    }

    // Lasts for the whole class, unlike the members below, which init fills and cleanup empties
    // around each test.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<MemoryLibrary> m_annLibrary;
    std::unique_ptr<MemoryLibrary> m_otherLibrary;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<GatewayAccount> m_ann;
    std::unique_ptr<GatewayAccount> m_bo;
    std::unique_ptr<GatewayAccount> m_cy;
    std::unique_ptr<SharedLoanStore> m_store;
    std::unique_ptr<FriendBookActions> m_actions;
};

QTEST_MAIN(TestFriendLibraryGateway)
#include "tst_friendlibrarygateway.moc"
