/*
 * Checks how borrow requests are listed, matched with the owner's books and people, and turned
 * into loans. The first tests call the matching rules directly on an in-memory library. The later
 * ones sign in to a fake session and call approve(), which stores the loan locally and then sends
 * the acceptance; the test plays the backend by answering or failing the oldest pending call. A
 * success links the loan and starts a chain of refreshes, a refusal takes the loan back, and the
 * finished callback marks the end. The session's count of active syncs has to return to zero by
 * then.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "platform/backend/backenderror.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "views/lentout/lendingrequestrules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
// The same ID is written out in the friends answer of approvingEndsWithTheFriendsLibraries(), so
// the two must be changed together.
const QUuid friendID = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));
// Kept in UTC, where adding days never crosses a clock change: 26 weeks are 182 days, which leads
// from 1 May to 30 October 2026, again at 10:00.
const QDateTime now(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc());

// Each call makes a new ID, so two requests for the same title remain different requests. A test
// that needs the ID again has to keep the returned value.
BorrowRequest request(const QString &title, const QString &name = QStringLiteral("Bo"),
                      std::optional<QString> email = {}, const char *status = BorrowRequest::pending)
{
    BorrowRequest made;
    made.id = QUuid::createUuid();
    made.lenderID = me;
    made.requesterID = friendID;
    made.requesterName = name;
    made.requesterEmail = std::move(email);
    made.bookTitle = title;
    made.status = QString::fromLatin1(status);
    made.createdAt = now;
    return made;
}

// Builds the backend's answer to an acceptance of the given request. The local book and loan IDs
// are new random ones that match nothing in the library, so the approval has to link the loan it
// started with and cannot look it up by this field. The timestamps come in two spellings, with an
// offset and with "Z".
QJsonObject sharedRow(const QUuid &id, const BorrowRequest &from)
{
    return {{"id", uuidText(id)},
            {"owner_id", uuidText(me)},
            {"borrower_id", uuidText(friendID)},
            {"owner_local_book_id", uuidText(QUuid::createUuid())},
            {"owner_local_loan_id", uuidText(QUuid::createUuid())},
            {"title", from.bookTitle},
            {"owner_name", "Ann"},
            {"borrower_name", from.requesterName},
            {"checkout_date", "2026-05-01T10:00:00.000+00:00"},
            {"status", "active"},
            {"borrow_request_id", uuidText(from.id)},
            {"created_at", "2026-05-01T10:00:00Z"},
            {"updated_at", "2026-05-01T10:00:00Z"}};
}

} // namespace

// What the Lending Requests screen lists and how an approval lends, without widgets.
class TestLendingRequestRules : public QObject {
    Q_OBJECT

private slots:
    // Sends standard locations to test folders, so that files written through them stay apart from
    // the user's own. It runs once, before any store is made.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
        m_cloud = std::make_unique<FakeCloudSession>();
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
    }
    void cleanup()
    {
        // The store was built on the session, so it goes first; the library goes last.
        m_store.reset();
        m_cloud.reset();
        m_library.reset();
    }

    // A shared loan that names a request shows that it has been dealt with. The link is the
    // request's ID: the loan here has no title, yet the first request drops out of the list.
    void requestsNamedByASharedLoanAreNotOpen()
    {
        const BorrowRequest first = request(QStringLiteral("Dune"));
        const BorrowRequest second = request(QStringLiteral("Emma"));
        SharedLoan loan;
        loan.id = QUuid::createUuid();
        loan.borrowRequestID = first.id;
        const QList<BorrowRequest> open = LendingRequestRules::openRequests({first, second}, {loan});
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.front().id, second.id);
    }

    // Titles are compared without outer white space and without regard to case, but accents make a
    // difference. Wishlist books are not owned, so "Emma" finds nothing although the library
    // contains it.
    void matchesTitles_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "Dune" << true;
        QTest::newRow("case and spaces") << "  dUNE \n" << true;
        QTest::newRow("accents count") << "Düne" << false;
        QTest::newRow("wishlist only") << "Emma" << false;
    }
    void matchesTitles()
    {
        QFETCH(QString, asked);
        QFETCH(bool, matches);
        m_library->book(QStringLiteral("Dune"));
        m_library->book(QStringLiteral("Emma"))->setOnWishlist(true);
        Book *found =
            LendingRequestRules::matchedBook(LendingRequestRules::ownedBooks(m_library->context()), request(asked));
        QCOMPARE(found != nullptr, matches);
        // The book may be null here: action() takes a failed match too and turns it into the text
        // about the missing title.
        QCOMPARE(LendingRequestRules::actionText(LendingRequestRules::action(found), request(asked)),
                 matches ? QStringLiteral("Approve & Lend")
                         : QStringLiteral("This title is not currently in your library."));
    }

    // Both titles match "DUNE", so the order of ownedBooks() decides. The expected book is
    // inserted second, which rules out insertion order as the reason it is found.
    void firstInTitleOrderWins()
    {
        Book *later = m_library->book(QStringLiteral("dune"), QStringLiteral("Later"));
        Book *first = m_library->book(QStringLiteral("Dune"), QStringLiteral("First"));
        QVERIFY(later != first);
        Book *found = LendingRequestRules::matchedBook(LendingRequestRules::ownedBooks(m_library->context()),
                                                       request(QStringLiteral("DUNE")));
        QCOMPARE(found, first);
        QCOMPARE(LendingRequestRules::authorText(found), QStringLiteral("First"));
    }

    // A book can be approved while fewer copies are lent than it has. With two copies, one loan
    // leaves one free and the second leaves none. A book with zero copies gets the same text
    // without any loan.
    void booksWithoutFreeCopiesCannotBeLent()
    {
        Book *both = m_library->book(QStringLiteral("Dune"), {}, 2);
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"));
        m_library->lend(both, bo, now);
        QCOMPARE(LendingRequestRules::action(both), LendingRequestRules::Action::Approve);
        m_library->lend(both, bo, now);
        Book *none = m_library->book(QStringLiteral("Emma"), {}, 0);
        for (Book *book : {both, none})
            QCOMPARE(LendingRequestRules::actionText(LendingRequestRules::action(book), request(book->title())),
                     QStringLiteral("All copies are currently lent out."));
        QCOMPARE(LendingRequestRules::authorText(none), QStringLiteral("Author unknown"));
    }

    // An accepted request whose lending is incomplete can still be carried through, but it can no
    // longer be declined. The book's action stays the same; the label differs because of the
    // request's status.
    void acceptedRequestsFinishLendingWithoutDecline()
    {
        Book *book = m_library->book(QStringLiteral("Dune"));
        const BorrowRequest accepted =
            request(QStringLiteral("Dune"), QStringLiteral("Bo"), {}, BorrowRequest::accepted);
        QCOMPARE(LendingRequestRules::actionText(LendingRequestRules::action(book), accepted),
                 QStringLiteral("Finish Lending"));
        QVERIFY(!LendingRequestRules::showsDecline(accepted));
        QVERIFY(LendingRequestRules::showsDecline(request(QStringLiteral("Dune"))));
    }

    // An e-mail match wins whatever the name is. Otherwise the name may decide, but only if the
    // person has no contact or the request has no e-mail at all, so that two people of the same
    // name with different addresses are kept apart.
    void findsThePerson_data()
    {
        QTest::addColumn<QString>("personName");
        QTest::addColumn<QString>("personContact"); // "-" for none
        QTest::addColumn<QString>("requestEmail");  // "-" for none
        QTest::addColumn<bool>("matches");
        QTest::newRow("e-mail, spaces and case") << "Someone"
                                                 << "bo@x.org "
                                                 << " Bo@X.org" << true;
        QTest::newRow("same name, other e-mail") << "Bo"
                                                 << "other@x.org"
                                                 << "bo@x.org" << false;
        QTest::newRow("name, no contact") << " bo "
                                          << "-"
                                          << "bo@x.org" << true;
        // A contact of spaces counts as none, so the name may still decide.
        QTest::newRow("name, blank contact") << "Bo"
                                             << "  "
                                             << "bo@x.org" << true;
        QTest::newRow("no e-mail, by name") << "BO"
                                            << "bo@x.org"
                                            << "-" << true;
        // A blank e-mail is not the same as a missing one. With "-" the request has no value and
        // the name is enough; with spaces it has a value, and a person with a filled contact is
        // then not matched by name.
        QTest::newRow("blank e-mail, filled contact") << "Bo"
                                                      << "bo@x.org"
                                                      << "  " << false;
    }
    void findsThePerson()
    {
        QFETCH(QString, personName);
        QFETCH(QString, personContact);
        QFETCH(QString, requestEmail);
        QFETCH(bool, matches);
        Borrower *person = m_library->borrower(
            personName, personContact == QLatin1String("-") ? std::nullopt : std::optional<QString>(personContact));
        const BorrowRequest asked =
            request(QStringLiteral("Dune"), QStringLiteral("Bo"),
                    requestEmail == QLatin1String("-") ? std::nullopt : std::optional<QString>(requestEmail));
        QCOMPARE(LendingRequestRules::matchedPerson(LendingRequestRules::borrowers(m_library->context()), asked),
                 matches ? person : nullptr);
    }

    // The local loan exists before the backend is told; its answer links the two.
    void approvingLendsLocallyThenAccepts()
    {
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        // Matched by name, since the contact is blank. Approving has to reuse this removed person,
        // bring him back and fill in the contact from the request, trimmed and in small letters.
        Borrower *removed = m_library->borrower(QStringLiteral("Bo"), QStringLiteral(" "));
        removed->setIsRemoved(true);
        const BorrowRequest asked = request(QStringLiteral("Dune"), QStringLiteral("Bo"), QStringLiteral(" Bo@X.org"));
        bool finished = false;
        // A true result says that the approval has started, not that it has succeeded; the
        // callback reports its end.
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(), asked, *book, 26, now,
                                             [&] { finished = true; }));
        QCOMPARE(book->activeLoans().size(), size_t(1));
        Loan *loan = book->activeLoans().front();
        QCOMPARE(loan->borrower(), removed);
        QVERIFY(!removed->isRemoved());
        QCOMPARE(removed->contactInfo(), std::optional<QString>(QStringLiteral("bo@x.org")));
        QCOMPARE(loan->dueDate(), std::optional<QDateTime>(now.addDays(26 * 7)));
        // The loan has no cloud ID until the backend answers, while the sync already counts as
        // active.
        QVERIFY(!loan->cloudLoanID());
        QCOMPARE(m_cloud->session().activeSyncCount(), 1);

        FakeBackendClient &fake = m_cloud->client();
        QVERIFY(fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/accept_borrow_request")));
        const QJsonObject sent = QJsonDocument::fromJson(fake.pendingCall(0).body).object();
        QCOMPARE(sent.value("p_request_id").toString(), uuidText(asked.id));
        // The backend is told the ID of the loan that was just stored, which is why the loan has
        // to exist before the call is made.
        QCOMPARE(sent.value("p_owner_local_loan_id").toString(), uuidText(loan->id()));
        const QUuid sharedID = QUuid::createUuid();
        fake.answerJson(0, QJsonDocument(sharedRow(sharedID, asked)).toJson());
        QCOMPARE(loan->cloudLoanID(), std::optional<QUuid>(sharedID));
        QCOMPARE(m_cloud->session().activeSyncCount(), 1); // the store's refresh now runs
        QVERIFY(!finished);
    }

    // After the acceptance the lists are refreshed and the personal library synced, and only then the
    // libraries of the people still listed; the approval ends with the last of them.
    void approvingEndsWithTheFriendsLibraries()
    {
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        // Cy is a friend according to the backend but removed here, so his library must not be
        // read. Bo is not in the library yet; approving adds him.
        m_library->borrower(QStringLiteral("Cy"), QStringLiteral("cy@x.org"))->setIsRemoved(true);
        const BorrowRequest asked = request(QStringLiteral("Dune"), QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        bool finished = false;
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(), asked, *book, 26, now,
                                             [&] { finished = true; }));
        FakeBackendClient &fake = m_cloud->client();
        // Answering the acceptance releases the follow-up calls, which the loop below handles one
        // at a time.
        fake.answerJson(0, QJsonDocument(sharedRow(QUuid::createUuid(), asked)).toJson());
        QStringList order;
        // Every later read answers empty and every write succeeds, until the friends are asked for.
        for (int step = 0; step < 50 && fake.pendingCount() > 0; ++step) {
            const QString target = fake.pendingCall(0).target;
            // Without the part after the question mark, so that the order can be compared by path
            // alone.
            order.append(target.section(QLatin1Char('?'), 0, 0));
            if (target.startsWith(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"))) {
                QVERIFY(!finished);
                fake.answerJson(0, R"([{"friend_user_id":"bbbbbbbb-0000-0000-0000-000000000002","friend_name":"bo",)"
                                   R"("friend_email":"bo@x.org"},{"friend_user_id":"cccccccc-0000-0000-0000-)"
                                   R"(000000000003","friend_name":"cy","friend_email":"cy@x.org"}])");
                // Cy was removed, so only Bo's library is read.
                QCOMPARE(fake.pendingCount(), 1);
                QCOMPARE(QJsonDocument::fromJson(fake.pendingCall(0).body).object().value("p_friend_email"),
                         QJsonValue(QStringLiteral("bo@x.org")));
                fake.answerJson(0, "[]");
                break;
            }
            fake.answerJson(0, "[]");
        }
        // The empty answer to Bo's library was the last one outstanding, so the approval ends
        // there.
        QVERIFY(finished);
        QCOMPARE(order.last(), QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"));
        QCOMPARE(m_library->context().count<FriendLibrary>(), qsizetype(1));
        // The last read of the borrowers stands for the sync of the personal library. It has to
        // come after the first read of the request list and before the call for the friends, which
        // is last in the order.
        const qsizetype people = order.lastIndexOf(QStringLiteral("/rest/v1/borrowers"));
        QVERIFY(people > order.indexOf(QStringLiteral("/rest/v1/borrow_requests")));
        QVERIFY(people < order.size() - 1);
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
    }

    void aRefusedAcceptanceTakesTheLoanBack()
    {
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        bool finished = false;
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(),
                                             request(QStringLiteral("Dune"), QStringLiteral("Cy")), *book, 26, now,
                                             [&] { finished = true; }));
        // The loan is there while the answer is outstanding, which shows that the refusal removes
        // it and that it was not simply never made.
        QCOMPARE(book->activeLoans().size(), size_t(1));
        BackendError refused;
        refused.status = 400;
        refused.message = QStringLiteral("request is not pending");
        m_cloud->client().fail(0, refused);
        QVERIFY(finished);
        QVERIFY(book->activeLoans().empty());
        QCOMPARE(m_library->context().fetch<Loan>().size(), size_t(0));
        // Only the loan is undone. The person added for it was stored with it and remains, unlike
        // in the case of a failed save below.
        QCOMPARE(LendingRequestRules::borrowers(m_library->context()).size(), size_t(1)); // Cy stays
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
        QVERIFY(m_cloud->session().lastSyncError().has_value());
    }

    // A loan the library cannot keep is never offered to the backend, and the attempt leaves nothing behind.
    void anUnsavedLoanIsNotAccepted()
    {
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        m_library->context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        bool finished = false;
        // The result is still true, since the attempt did start; it ends at once, and the callback
        // has already run when approve() returns.
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(),
                                             request(QStringLiteral("Dune"), QStringLiteral("Cy")), *book, 26, now,
                                             [&] { finished = true; }));
        QVERIFY(finished);
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        QVERIFY(book->activeLoans().empty());
        // Cy was added in the same attempt and never stored, so he goes together with the loan.
        QVERIFY(LendingRequestRules::borrowers(m_library->context()).empty());
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
        QVERIFY(m_cloud->session().lastSyncError().has_value());
    }

    // The acceptance answers after the account changed: the loan is left alone and nothing more is asked.
    void anAnswerAfterAnAccountChangeIsDropped()
    {
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        const BorrowRequest asked = request(QStringLiteral("Dune"));
        bool finished = false;
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(), asked, *book, 26, now,
                                             [&] { finished = true; }));
        FakeBackendClient &fake = m_cloud->client();
        QVERIFY(m_cloud->signOut(m_library->context()));
        // Signing out does not remove the acceptance from the queue, so its answer can still
        // arrive for an account that is no longer signed in.
        QCOMPARE(fake.pendingCount(), 1);
        QVERIFY(fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/accept_borrow_request")));
        fake.answerJson(0, QJsonDocument(sharedRow(QUuid::createUuid(), asked)).toJson());
        QVERIFY(finished);
        // The callback runs, but no refresh follows: the chain of calls belongs to the session
        // that started it.
        QCOMPARE(fake.pendingCount(), 0);
        for (Loan *loan : m_library->context().fetch<Loan>())
            QVERIFY(!loan->cloudLoanID());
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
    }

    // The weeks passed in are moved to the nearest offered period before the due date is computed,
    // so 20 becomes 26 and the loan is due 182 days after now.
    void theLoanIsDueAfterTheNearestPeriod_data()
    {
        QTest::addColumn<qint64>("weeks");
        QTest::addColumn<qint64>("dueWeeks");
        QTest::newRow("default") << qint64(26) << qint64(26);
        QTest::newRow("snapped") << qint64(20) << qint64(26);
        QTest::newRow("four") << qint64(4) << qint64(4);
    }
    void theLoanIsDueAfterTheNearestPeriod()
    {
        QFETCH(qint64, weeks);
        QFETCH(qint64, dueWeeks);
        signIn();
        Book *book = m_library->book(QStringLiteral("Dune"));
        // The callback may be left empty. The due date can be read without answering the call,
        // because it is set when the loan is stored locally.
        QVERIFY(LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(),
                                             request(QStringLiteral("Dune")), *book, weeks, now, {}));
        QCOMPARE(book->activeLoans().front()->dueDate(), std::optional<QDateTime>(now.addDays(dueWeeks * 7)));
    }

    // Without an account approve() returns false before anything happens: no loan is stored and no
    // call is sent, so there is nothing to undo.
    void signedOutApprovingDoesNothing()
    {
        Book *book = m_library->book(QStringLiteral("Dune"));
        QVERIFY(!LendingRequestRules::approve(m_cloud->session(), *m_store, m_library->context(),
                                              request(QStringLiteral("Dune")), *book, 26, now, {}));
        QVERIFY(book->activeLoans().empty());
        QCOMPARE(m_cloud->client().pendingCount(), 0);
    }

private:
    // Has to come before approve(), which does nothing while signed out.
    void signIn() { QVERIFY(m_cloud->signIn(me, m_library->context())); }

    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
};

QTEST_MAIN(TestLendingRequestRules)
#include "tst_lendingrequestrules.moc"
