/*
 * Runs the shared-loan and borrow-request services against a gateway backed by a test Postgres
 * server, with two accounts signed in. The server lives for the whole class, while the gateway,
 * the local library and both accounts are built again before each test function or data row.
 * Private helpers turn the callback calls into blocking ones: they start the call, spin the event
 * loop until the callback stores its result, and give up after a time limit. Tests then compare
 * the returned values with the request bodies the gateway logged and with direct SQL. Counts of
 * rows rely on the shared_loans table being empty when a test starts.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/borrowrequestservice.h"
#include "services/cloud/sharedloanmessage.h"
#include "services/cloud/sharedloanservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"
#include "support/gatewayaccount.h"
#include "support/memorylibrary.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Holds what a service callback delivered, so a test can check it after the service object is
// gone. call() also returns it with both members empty when no callback came in time.
struct LoanAnswer {
    std::optional<SharedLoan> loan;
    std::optional<BackendError> error;
};

} // namespace

// The shared-loan and borrow-request calls against the test backend, as two accounts that know each other.
class TestSharedLoanService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode redirects the standard paths to separate test locations, so a run does not
        // touch the user's own settings and data. It has to be set before any code asks for a
        // path.
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    // Qt Test calls this before each test function and again before each data row, so rows do not
    // share accounts or loans. If a check fails here, the test function itself is skipped.
    void init()
    {
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_ann = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        m_bo = std::make_unique<GatewayAccount>(m_gateway->url(), m_gateway->apiKey());
        // Both accounts sign in with the same library context, so they differ in session and user
        // id but share the local books and loans.
        QVERIFY(m_ann->signIn(QStringLiteral("ann@x.org"), QStringLiteral("123456"), m_library->context()));
        QVERIFY(m_bo->signIn(QStringLiteral("bo@x.org"), QStringLiteral("123456"), m_library->context()));
        // Each account lists the other, with the name that later shows up in the shared loan:
        // borrowerName "Bo Person" comes from Ann's row and ownerName "Ann Person" from Bo's.
        // Without such rows, lending ends in BORROWER_NOT_FOUND, as the "a stranger" row shows.
        addPerson(m_ann->userID(), QStringLiteral("Bo Person"), QStringLiteral("bo@x.org"));
        addPerson(m_bo->userID(), QStringLiteral("Ann Person"), QStringLiteral("ann@x.org"));
        m_book = m_library->book(QStringLiteral("Dune"));
        // The UTC checkout time is compared as text further down, so the zone is given explicitly
        // and the result does not depend on the machine's settings.
        m_loan = m_library->lend(m_book, m_library->borrower(QStringLiteral("Bo")),
                                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()));
        // The sign-ins above also went through the gateway. Emptying the log leaves just the calls
        // made by the test itself.
        m_gateway->clearRequests();
    }
    // The accounts go first, while the library and the gateway they worked with still exist. The
    // Postgres server stays up for the next test.
    void cleanup()
    {
        m_ann.reset();
        m_bo.reset();
        m_library.reset();
        m_gateway.reset();
    }

    void createsALoanWithTheFiveKeysAndTheEmailUnchanged()
    {
        // The address is typed with spaces and capitals on purpose. It goes out exactly so, and
        // still resolves to Bo's account, so the matching happens behind the gateway and not in
        // the service.
        const LoanAnswer answer = create(*m_ann, QStringLiteral(" Bo@X.org "));
        QVERIFY2(answer.loan, qPrintable(answer.error ? answer.error->description() : QString()));
        QCOMPARE(answer.loan->ownerID, m_ann->userID());
        QCOMPARE(answer.loan->borrowerID, m_bo->userID());
        QCOMPARE(answer.loan->ownerLocalLoanID, m_loan->id());
        QCOMPARE(answer.loan->borrowerName, QStringLiteral("Bo Person"));
        QCOMPARE(answer.loan->ownerName, QStringLiteral("Ann Person"));
        QCOMPARE(answer.loan->status, SharedLoanStatus::Active);
        const QJsonObject body = QJsonDocument::fromJson(m_gateway->requests().last().body).object();
        // QJsonObject::keys() returns the keys sorted, so the expected list must be in
        // alphabetical order whatever order the service inserts them in. A sixth key would fail
        // the comparison too.
        QCOMPARE(body.keys(), (QStringList{"p_borrower_email", "p_checkout_date", "p_owner_local_book_id",
                                           "p_owner_local_loan_id", "p_title"}));
        QCOMPARE(body.value("p_borrower_email").toString(), QStringLiteral(" Bo@X.org "));
        // The date travels as UTC with milliseconds and a trailing Z: 10:00 UTC on 1 March 2024
        // becomes 2024-03-01T10:00:00.000Z.
        QCOMPARE(body.value("p_checkout_date").toString(), QStringLiteral("2024-03-01T10:00:00.000Z"));
        QCOMPARE(body.value("p_owner_local_loan_id").toString(), uuidText(m_loan->id()));
    }

    void sendingTwiceMakesOneSharedLoan()
    {
        // Both calls send the same local loan id for the same borrower. The second answers with
        // the loan that already exists instead of an error, so a repeated send does no harm.
        const LoanAnswer first = create(*m_ann, QStringLiteral("bo@x.org"));
        const LoanAnswer second = create(*m_ann, QStringLiteral("bo@x.org"));
        QVERIFY(first.loan && second.loan);
        QCOMPARE(second.loan->id, first.loan->id);
        QCOMPARE(m_gateway->sql(QStringLiteral("select count(*) from shared_loans")).text(), QStringLiteral("1"));
    }

    void refusalsReachTheUserAsTheirSentence_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown") << "nobody@x.org"
                                 << "BORROWER_NOT_FOUND";
        // Cy has an account but shares no contact entry with Ann. The answer is the same code as
        // for an address without an account, so a sender cannot tell the two cases apart.
        QTest::newRow("a stranger") << "cy@x.org"
                                    << "BORROWER_NOT_FOUND";
        // The capitals show that the comparison with the sender's own address ignores case.
        QTest::newRow("self") << "ANN@x.org"
                              << "CANNOT_LEND_TO_SELF";
    }
    void refusalsReachTheUserAsTheirSentence()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        // Cy is signed in for each row, including those that do not use the address, so the rows
        // differ in the e-mail alone.
        GatewayAccount cy(m_gateway->url(), m_gateway->apiKey());
        QVERIFY(cy.signIn(QStringLiteral("cy@x.org"), QStringLiteral("123456"), m_library->context()));
        const LoanAnswer answer = create(*m_ann, email);
        QVERIFY(!answer.loan);
        QVERIFY(answer.error);
        QVERIFY2(answer.error->description().contains(code), qPrintable(answer.error->description()));
        // The whole description and the bare code must map to the same sentence, whether or not
        // the description has other text around the code.
        QCOMPARE(sharedLoanMessage(answer.error->description()), sharedLoanMessage(code));
    }

    void aLoanSharedWithOneBorrowerIsRefusedForAnother()
    {
        GatewayAccount cy(m_gateway->url(), m_gateway->apiKey());
        QVERIFY(cy.signIn(QStringLiteral("cy@x.org"), QStringLiteral("123456"), m_library->context()));
        // Cy lists Ann, which is enough to get past the contact check that stops the stranger in
        // the test above. The refusal that follows is therefore about the loan and not about the
        // person.
        addPerson(cy.userID(), QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        QVERIFY(create(*m_ann, QStringLiteral("bo@x.org")).loan);
        // This sends the same m_loan again, now to a second borrower. With the first borrower's
        // address the call would have returned the existing shared loan.
        const LoanAnswer answer = create(*m_ann, QStringLiteral("cy@x.org"));
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("LOAN_ALREADY_SHARED")));
        // No fixed sentence: the raw message reaches the user.
        QCOMPARE(sharedLoanMessage(answer.error->description()), answer.error->description());
    }

    void reportRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown owner") << "nobody@x.org"
                                       << "OWNER_NOT_FOUND";
        // The leading space and the capitals must both be ignored for this to count as Bo's own
        // address.
        QTest::newRow("own e-mail") << " BO@x.org"
                                    << "CANNOT_BORROW_FROM_SELF";
    }
    void reportRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, code);
        const LoanAnswer answer = call(*m_bo, [&](SharedLoanService &s, auto done) {
            s.reportBorrowedBook(email, QStringLiteral("Dune"), QStringLiteral("Herbert"),
                                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()), done);
        });
        QVERIFY(answer.error);
        QVERIFY2(answer.error->description().contains(code), qPrintable(answer.error->description()));
        QCOMPARE(sharedLoanMessage(answer.error->description()), sharedLoanMessage(code));
    }

    void readsEveryLoanNewestFirstOverSeveralPages()
    {
        // Three loans through the procedure, then 2,500 more straight into the table.
        for (int day : {1, 5, 2}) {
            // Each pass needs a new local loan. Sending the same one again would return the first
            // shared loan and leave one row instead of three. create() reads m_loan, so the member
            // is replaced here.
            m_loan = m_library->lend(m_book, nullptr, QDateTime(QDate(2030, 3, day), QTime(9, 0), QTimeZone::utc()));
            QVERIFY(create(*m_ann, QStringLiteral("bo@x.org")).loan);
        }
        // The bulk rows lie one minute apart from the start of 2020, and the last falls about 42
        // hours later. They are all older than the three loans from 2030, so these stay at the
        // front and row n = 2500 comes fourth.
        QVERIFY(
            m_gateway
                ->sql(QStringLiteral(
                          "insert into shared_loans (owner_id, borrower_id, owner_local_book_id, owner_local_loan_id, "
                          "title, owner_name, borrower_name, checkout_date, status) select $1, $2, "
                          "gen_random_uuid(), gen_random_uuid(), 'Bulk ' || n, 'Ann', 'Bo', "
                          "'2020-01-01'::timestamptz + n * interval '1 minute', 'returned' "
                          "from generate_series(1, 2500) n"),
                      {uuidText(m_ann->userID()).toUtf8(), uuidText(m_bo->userID()).toUtf8()})
                .ok());
        // Leaves the three create calls out of the log, so that the count below covers the two
        // fetches alone.
        m_gateway->clearRequests();
        // Ann owns each of these loans and Bo borrows each of them, so both accounts must read the
        // same 2,503 in the same order.
        for (GatewayAccount *account : {m_ann.get(), m_bo.get()}) {
            const auto loans = fetch(*account);
            QVERIFY(loans);
            QCOMPARE(loans->size(), 2503);
            QCOMPARE(loans->at(0).checkoutDate.date(), QDate(2030, 3, 5));
            QCOMPARE(loans->at(1).checkoutDate.date(), QDate(2030, 3, 2));
            QCOMPARE(loans->at(2).checkoutDate.date(), QDate(2030, 3, 1));
            // Index 3 is bulk row 2500 and index 4 is row 2499, one minute earlier. This checks
            // the order among the rows that did not come through the procedure.
            QVERIFY(loans->at(3).checkoutDate > loans->at(4).checkoutDate);
        }
        int reads = 0;
        for (const auto &request : m_gateway->requests())
            reads += request.target.startsWith(QStringLiteral("/rest/v1/shared_loans")) ? 1 : 0;
        // Six reads are three for each account, as 1,000 + 1,000 + 503 rows would give. Another
        // page size can change this number without changing the lists.
        QCOMPARE(reads, 6);
    }

    void readsNothingWhenNoLoanIsVisible()
    {
        const auto loans = fetch(*m_bo);
        // An empty list and a failed read are different results: the optional holds a value here,
        // and the list inside it is empty. The loan made by init() is local and has not been
        // shared.
        QVERIFY(loans);
        QVERIFY(loans->isEmpty());
    }

    void aBadRowFailsTheWholeRead()
    {
        QVERIFY(create(*m_ann, QStringLiteral("bo@x.org")).loan);
        // The canned answer has status 200, so the transport succeeds and the failure has to come
        // from reading the row, which lacks most fields and spells its status in capitals. The
        // caller gets an error and no partial list.
        m_gateway->failNext("GET", QStringLiteral("/rest/v1/shared_loans"), 200,
                            R"([{"id":"6f1c2b3a-0000-4000-8000-000000000001","status":"ACTIVE"}])");
        std::optional<BackendError> error;
        QVERIFY(!fetch(*m_ann, &error));
        QVERIFY(error);
    }

    void readsNothingSignedOut()
    {
        m_ann->signOut(m_library->context());
        // Cleared after the sign-out, so that requests made by signing out do not count against
        // the fetch.
        m_gateway->clearRequests();
        std::optional<BackendError> error;
        QVERIFY(!fetch(*m_ann, &error));
        // The error shows that the callback still runs without a session. A caller waiting for it
        // is not left hanging.
        QVERIFY(error);
        QCOMPARE(m_gateway->requests().size(), 0);
    }

    void onlyTheOwnerAsksBackAndEitherSideReturnsOnce()
    {
        // One loan is taken through its states: active, return requested, returned. The copy is
        // kept because its id is used for all later calls, while the answers carry the changing
        // status.
        const SharedLoan loan = *create(*m_ann, QStringLiteral("bo@x.org")).loan;
        LoanAnswer answer = call(*m_bo, [&](SharedLoanService &s, auto done) { s.requestReturn(loan.id, done); });
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("LOAN_NOT_ACTIVE_OR_NOT_OWNED")));
        // The body holds the loan id and nothing about who asks, so the backend has to take the
        // caller from the session. This must be read before the next call, because last() moves
        // on.
        QCOMPARE(QJsonDocument::fromJson(m_gateway->requests().last().body).object(),
                 QJsonObject({{"p_loan_id", uuidText(loan.id)}}));
        answer = call(*m_ann, [&](SharedLoanService &s, auto done) { s.requestReturn(loan.id, done); });
        QCOMPARE(answer.loan->status, SharedLoanStatus::ReturnRequested);
        QVERIFY(answer.loan->returnRequestedAt);
        answer = call(*m_bo, [&](SharedLoanService &s, auto done) { s.markReturned(loan.id, done); });
        QCOMPARE(answer.loan->status, SharedLoanStatus::Returned);
        QVERIFY(answer.loan->returnedAt);
        // Bo has already returned the loan, so Ann's attempt finds nothing left to return. Being
        // the owner does not help.
        answer = call(*m_ann, [&](SharedLoanService &s, auto done) { s.markReturned(loan.id, done); });
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("LOAN_NOT_RETURNABLE")));
        // Ann owns the loan, but it is returned. She gets the same code as Bo did above, so this
        // one code stands for a wrong caller as well as a wrong state.
        answer = call(*m_ann, [&](SharedLoanService &s, auto done) { s.requestReturn(loan.id, done); });
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("LOAN_NOT_ACTIVE_OR_NOT_OWNED")));
    }

    void reportsABorrowedBookOnlyWhenTheOwnerHasIt_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("error");
        // Spaces at the ends and letter case are ignored when the title is matched, so this finds
        // "The Hobbit". The next row shows that an accent still makes a different title.
        QTest::newRow("owned") << " the HOBBIT "
                               << "";
        QTest::newRow("accent differs") << "Thé Hobbit"
                                        << "OWNER_BOOK_NOT_FOUND";
        QTest::newRow("only on the wishlist") << "Wished"
                                              << "OWNER_BOOK_NOT_FOUND";
    }
    void reportsABorrowedBookOnlyWhenTheOwnerHasIt()
    {
        QFETCH(QString, title);
        QFETCH(QString, error);
        // Both books exist for each row, so the title typed by the borrower is what decides the
        // outcome.
        addRemoteBook(m_ann->userID(), QStringLiteral("The Hobbit"), false);
        addRemoteBook(m_ann->userID(), QStringLiteral("Wished"), true);
        const LoanAnswer answer = call(*m_bo, [&](SharedLoanService &s, auto done) {
            s.reportBorrowedBook(QStringLiteral("ann@x.org"), title, std::nullopt,
                                 QDateTime(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc()), done);
        });
        const QJsonObject body = QJsonDocument::fromJson(m_gateway->requests().last().body).object();
        // No author was given, and the key is left out of the body instead of being sent as null.
        QCOMPARE(body.keys(), (QStringList{"p_checkout_date", "p_owner_email", "p_title"}));
        if (error.isEmpty()) {
            QVERIFY(answer.loan);
            // The loan takes the title as the owner has it, not as the borrower typed it.
            QCOMPARE(answer.loan->title, QStringLiteral("The Hobbit"));
            QCOMPARE(answer.loan->borrowerID, m_bo->userID());
        } else {
            QVERIFY(answer.error);
            QVERIFY(answer.error->description().contains(error));
        }
    }

    void aRequestIsApprovedOnceAndNeverAfterADecline()
    {
        BorrowRequestService annRequests(*m_ann->session().client());
        QVariantMap posted;
        // The second constructor argument is called with a notification name and its details. Both
        // are folded into one map here, so one variable is enough to check them.
        BorrowRequestService boRequests(*m_bo->session().client(), [&](const QString &name, const QVariantMap &info) {
            posted = info;
            posted.insert(QStringLiteral("name"), name);
        });
        // send() returns the error, so an empty optional means success and the negation reads as
        // "went through".
        QVERIFY(!send(boRequests, QStringLiteral("ann@x.org"), QStringLiteral("The Hobbit")));
        QCOMPARE(posted.value("name").toString(), QStringLiteral("quilloryBorrowRequestSent"));
        QCOMPARE(posted.value("bookTitle").toString(), QStringLiteral("The Hobbit"));
        // A second click returns the pending request.
        QVERIFY(!send(boRequests, QStringLiteral("ann@x.org"), QStringLiteral(" the hobbit")));
        QList<BorrowRequest> open = actionable(annRequests);
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.at(0).requesterName, QStringLiteral("Bo Person"));
        QCOMPARE(open.at(0).status, QStringLiteral("pending"));

        // The requester cannot answer its own request.
        QVERIFY(!respond(boRequests, open.at(0).id, QStringLiteral("accepted")));
        // The call above reported no error even though it changed nothing. Reading the request
        // again is what proves that it is still pending.
        QCOMPARE(actionable(annRequests).at(0).status, QStringLiteral("pending"));

        // A copy of the request as it was while pending. It is used again after the acceptance, as
        // a client with an outdated list would do.
        const BorrowRequest request = open.at(0);
        // The request names "The Hobbit" while m_book is "Dune", and the call succeeds: the owner
        // chooses which book and loan answer a request, and the titles are not compared.
        LoanAnswer answer = call(
            *m_ann, [&](SharedLoanService &s, auto done) { s.acceptBorrowRequest(request, *m_book, *m_loan, done); });
        QVERIFY(answer.loan);
        QCOMPARE(answer.loan->borrowRequestID, std::optional(request.id));
        QCOMPARE(answer.loan->borrowerName, QStringLiteral("Bo Person"));
        QVERIFY(actionable(annRequests).isEmpty());
        answer = call(*m_ann,
                      [&](SharedLoanService &s, auto done) { s.acceptBorrowRequest(request, *m_book, *m_loan, done); });
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("BORROW_REQUEST_NOT_ACTIONABLE")));

        QVERIFY(!send(boRequests, QStringLiteral("ann@x.org"), QStringLiteral("Dune")));
        const BorrowRequest dune = actionable(annRequests).at(0);
        QVERIFY(!respond(annRequests, dune.id, QStringLiteral("declined")));
        // Checked byte for byte, so the status must be the sole field sent. It has to come before
        // the next actionable() call, which would add another request to the log.
        QCOMPARE(m_gateway->requests().last().body, QByteArray(R"({"status":"declined"})"));
        QVERIFY(actionable(annRequests).isEmpty());
        // By now m_loan is already shared through the first request, yet the refusal names the
        // request. Its state decides the answer here.
        answer =
            call(*m_ann, [&](SharedLoanService &s, auto done) { s.acceptBorrowRequest(dune, *m_book, *m_loan, done); });
        QVERIFY(answer.error && answer.error->description().contains(QLatin1String("BORROW_REQUEST_NOT_ACTIONABLE")));
    }

    void aFailedRequestPostsNothing()
    {
        bool posted = false;
        BorrowRequestService requests(*m_bo->session().client(),
                                      [&](const QString &, const QVariantMap &) { posted = true; });
        const std::optional<BackendError> error =
            send(requests, QStringLiteral("nobody@x.org"), QStringLiteral("Dune"));
        QVERIFY(error && error->description().contains(QLatin1String("LENDER_NOT_FOUND")));
        QVERIFY(!posted);
    }

private:
    // Writes straight into the backend's table. The owner is the account whose list gets the
    // entry, and the contact text is the address that links it to another account.
    void addPerson(const QUuid &owner, const QString &name, const QString &contact)
    {
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) "
                                         "values (gen_random_uuid(), $1, $2, $3, now())"),
                          {uuidText(owner).toUtf8(), name.toUtf8(), contact.toUtf8()})
                    .ok());
    }
    // Adds a book on the backend side, unlike m_library->book(), which makes a local one.
    // Parameters are passed as text, hence the words "true" and "false" for the flag.
    void addRemoteBook(const QUuid &owner, const QString &title, bool wishlist)
    {
        QVERIFY(m_gateway
                    ->sql(QStringLiteral("insert into books (id, user_id, title, quantity, on_wishlist, date_added) "
                                         "values (gen_random_uuid(), $1, $2, 1, $3, now())"),
                          {uuidText(owner).toUtf8(), title.toUtf8(), wishlist ? "true" : "false"})
                    .ok());
    }

    // Runs one service call and waits for its answer. The start function is a template parameter
    // because the callers pass lambdas whose callback argument is declared auto. The service is a
    // local, so it stays alive through the wait and ends with this function.
    template <class Start> LoanAnswer call(GatewayAccount &account, Start start)
    {
        SharedLoanService service(*account.session().client());
        std::optional<LoanAnswer> answer;
        start(service, [&](const std::optional<SharedLoan> &loan, const std::optional<BackendError> &error) {
            answer = LoanAnswer{loan, error};
        });
        // The optional separates "not called yet" from "called with nothing in it". After 20
        // seconds the answer is returned empty, so a check for a loan and a check for an error
        // both fail.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20000))
            return {};
        return *answer;
    }
    LoanAnswer create(GatewayAccount &account, const QString &email)
    {
        return call(account, [&](SharedLoanService &s, auto done) { s.createLoan(email, *m_book, *m_loan, done); });
    }
    // Gives an empty optional for a failed read and also for a timeout. Callers that must tell
    // them apart pass the error pointer, which is written when the callback runs.
    std::optional<QList<SharedLoan>> fetch(GatewayAccount &account, std::optional<BackendError> *error = nullptr)
    {
        SharedLoanService service(*account.session().client());
        bool done = false;
        std::optional<QList<SharedLoan>> result;
        service.fetchLoans([&](const std::optional<QList<SharedLoan>> &loans, const std::optional<BackendError> &e) {
            result = loans;
            if (error)
                *error = e;
            done = true;
        });
        (void)QTest::qWaitFor([&] { return done; }, 30000);
        return result;
    }
    std::optional<BackendError> send(BorrowRequestService &service, const QString &email, const QString &title)
    {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // an error. With a single level, success would look like no answer yet.
        std::optional<std::optional<BackendError>> result;
        service.request(email, title, [&](const std::optional<BackendError> &error) { result = error; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        // A timeout is turned into an error, because an empty result means success to the callers.
        return result.value_or(BackendError::transport(QStringLiteral("no answer")));
    }
    std::optional<BackendError> respond(BorrowRequestService &service, const QUuid &id, const QString &status)
    {
        std::optional<std::optional<BackendError>> result;
        service.respond(id, status, [&](const std::optional<BackendError> &error) { result = error; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        return result.value_or(BackendError::transport(QStringLiteral("no answer")));
    }
    // Errors are dropped here: a failed read, a timeout and a list without open requests all come
    // back as an empty list.
    QList<BorrowRequest> actionable(BorrowRequestService &service)
    {
        bool done = false;
        QList<BorrowRequest> result;
        service.actionable(
            [&](const std::optional<QList<BorrowRequest>> &requests, const std::optional<BackendError> &) {
                result = requests.value_or(QList<BorrowRequest>());
                done = true;
            });
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        return result;
    }

    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<GatewayAccount> m_ann;
    std::unique_ptr<GatewayAccount> m_bo;
    // These point at objects made through m_library and are not deleted here. init() sets them
    // again for each test, and they must not be used once cleanup() has reset the library.
    Book *m_book = nullptr;
    Loan *m_loan = nullptr;
};

// The variant without a GUI still provides an event loop, which the waits above need, and runs on
// machines without a display.
QTEST_GUILESS_MAIN(TestSharedLoanService)
#include "tst_sharedloanservice.moc"
