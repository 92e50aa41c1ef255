/*
 * Checks how SharedLoanStore refreshes and acts on loans, without network or database. A fake
 * client keeps each request pending until the test answers or fails it by index, so overlapping
 * calls can end in a chosen order. An answer is handled before the answering call returns, which
 * is why most checks follow it directly without waiting. Results show in the store's list and
 * messages, in the session's count of running syncs, in posted notifications and in the local
 * library. The sync count must return to zero however a run ends.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Constant ids for the two sides of a loan, so a row reads as owner first and borrower second.
// Loans get random ids instead.
const QUuid ann = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
const QUuid bo = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));

// Builds a loan as the backend would send it. The status is taken as plain text so that a test can
// pass an invalid one, and the default book id is new on each call, so it matches no local book.
// The tags in title and borrower name let tests see that such text is passed on unchanged. The
// timestamps use both ways of writing UTC, "+00:00" and "Z".
QJsonObject row(const QUuid &id, const QUuid &owner, const QUuid &borrower, const char *status,
                const QUuid &book = QUuid::createUuid())
{
    return {{"id", uuidText(id)},
            {"owner_id", uuidText(owner)},
            {"borrower_id", uuidText(borrower)},
            {"owner_local_book_id", uuidText(book)},
            {"owner_local_loan_id", uuidText(QUuid::createUuid())},
            {"title", "<i>Dune</i>"},
            {"owner_name", "Ann"},
            {"borrower_name", "<b>Bo</b>"},
            {"checkout_date", "2024-03-01T10:00:00.000+00:00"},
            {"status", status},
            {"created_at", "2024-03-01T10:00:00Z"},
            {"updated_at", "2024-03-02T10:00:00Z"}};
}

QByteArray json(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson();
}

} // namespace

// The store's refresh and actions against a client whose answers the test releases in any order.
class TestSharedLoanStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_cloud = std::make_unique<FakeCloudSession>();
        m_fake = &m_cloud->client();
        // Both pointers refer to objects held by m_cloud and end with it.
        m_session = &m_cloud->session();
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_store = std::make_unique<SharedLoanStore>(*m_session, nullptr, m_center.get());
        // Replaces the cover fetch with a function that does nothing. The tests count and index
        // pending requests, and cover fetching should play no part in that.
        m_store->setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
        // One test object serves all tests, so what the previous test posted has to be cleared.
        // The connection below needs no such care, since it ends with its session.
        m_posted.clear();
        connect(m_session, &CloudSession::notificationPosted, this,
                [this](const QString &name, const QVariantMap &info) {
                    m_posted.append({name, info});
                });
    }
    // The store goes first because it was given the session and the notification center, which are
    // destroyed after it.
    void cleanup()
    {
        m_store.reset();
        m_cloud.reset();
        m_center.reset();
        m_library.reset();
    }

    void withoutAClientNothingRuns()
    {
        CloudSession offline;
        SharedLoanStore store(offline);
        bool finished = false;
        // With no client to ask, the completion callback still runs, and does so before refresh()
        // returns. Callers can rely on it to end their own waiting state.
        store.refresh(m_library->context(), true, [&] { finished = true; });
        QVERIFY(finished);
        QVERIFY(!store.isLoading());
        SharedLoan loan;
        store.markReturned(loan, m_library->context());
        // An action that cannot start must not leave its loan marked as busy, because nothing
        // would come later to clear the mark.
        QVERIFY(!store.actionLoanID());
        QCOMPARE(offline.activeSyncCount(), 0);
    }

    void signedOutNothingIsRequested()
    {
        // Unlike the test above, there is a client here but no account. The call count shows that
        // the store stops before sending anything.
        m_store->refresh(m_library->context(), true);
        QCOMPARE(m_fake->calls().size(), 0);
        QVERIFY(!m_store->isLoading());
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    void publishesAndCompletesTheRun()
    {
        signIn(ann);
        const QUuid id = QUuid::createUuid();
        m_store->refresh(m_library->context(), true);
        // Passing true asks for the visible loading state. It is set as soon as the request starts
        // and cleared together with the sync count when the answer arrives.
        QVERIFY(m_store->isLoading());
        QCOMPARE(m_session->activeSyncCount(), 1);
        answerFetch(0, {row(id, bo, ann, "active")});
        QVERIFY(!m_store->isLoading());
        QCOMPARE(m_store->loans().size(), 1);
        QCOMPARE(m_store->loan(id)->title, QStringLiteral("<i>Dune</i>"));
        // The lookup takes an optional id, so a caller without a loan can ask directly. No id and
        // an unknown id both give nothing.
        QVERIFY(!m_store->loan(std::nullopt));
        QVERIFY(!m_store->loan(QUuid::createUuid()));
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(m_session->lastSuccessfulSync());
        QVERIFY(!m_store->errorMessage());
    }

    void keepsOnlyTheLoansTheAccountTakesPartIn()
    {
        signIn(ann);
        const QUuid lent = QUuid::createUuid();
        const QUuid borrowed = QUuid::createUuid();
        const QUuid others = QUuid::createUuid();
        const QUuid cy = QUuid::createUuid();
        m_store->refresh(m_library->context(), false);
        // Ann owns the first loan and borrows the second, but has no part in the third. The store
        // drops that one itself, even though the backend sent it.
        answerFetch(0, {row(lent, ann, bo, "active"), row(borrowed, bo, ann, "return_requested"),
                        row(others, bo, cy, "return_requested")});
        QCOMPARE(m_store->loans().size(), 2);
        QVERIFY(m_store->loan(lent));
        QVERIFY(m_store->loan(borrowed));
        QVERIFY(!m_store->loan(others));
    }

    void aBadListKeepsWhatTheStoreHad()
    {
        signIn(ann);
        const QUuid id = QUuid::createUuid();
        m_store->refresh(m_library->context(), false);
        answerFetch(0, {row(id, bo, ann, "active")});
        m_store->refresh(m_library->context(), false);
        // The second row has its status in capitals, which is not a known value. One such row
        // rejects the whole list, so the good row next to it is not applied and the earlier list
        // stays.
        answerFetch(0, {row(id, bo, ann, "active"), row(QUuid::createUuid(), bo, ann, "ACTIVE")});
        QCOMPARE(m_store->loans().size(), 1);
        QVERIFY(m_store->errorMessage());
        // The session shows the same sentence as the store, so both places in the app tell the
        // user the same thing.
        QCOMPARE(m_session->lastSyncError(), m_store->errorMessage());
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    void aRefusalInsideALongerMessageBecomesItsSentence_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence");
        const QString notReturnable = QStringLiteral("This loan has already been returned or cannot be changed.");
        QTest::newRow("exact") << "LOAN_NOT_RETURNABLE" << notReturnable;
        QTest::newRow("inside") << "ERROR: LOAN_NOT_RETURNABLE (P0001)" << notReturnable;
        // Codes are matched with their exact case. In lower case the text is not recognised and
        // reaches the user as it is.
        QTest::newRow("lower case") << "loan_not_returnable"
                                    << "loan_not_returnable";
        // The code that comes first in this text is not the one that wins: the sentence belongs to
        // CANNOT_LEND_TO_SELF, which stands second. Priority therefore follows the order in which
        // the codes are tried, not their place in the message.
        QTest::newRow("earlier code wins") << "LOAN_NOT_RETURNABLE CANNOT_LEND_TO_SELF"
                                           << "You cannot create a shared loan with your own account. The local loan "
                                              "was still saved.";
    }
    void aRefusalInsideALongerMessageBecomesItsSentence()
    {
        QFETCH(QString, message);
        QFETCH(QString, sentence);
        signIn(ann);
        SharedLoan loan = loadOne(row(QUuid::createUuid(), bo, ann, "active"));
        m_store->markReturned(loan, m_library->context());
        // The loan is marked as soon as the action starts, so its card can show that it is busy.
        // The mark goes away once the refusal arrives.
        QCOMPARE(m_store->actionLoanID(), std::optional(loan.id));
        m_fake->fail(0, BackendError{400, QStringLiteral("P0001"), message, {}, {}});
        QCOMPARE(m_store->actionErrorMessage(), std::optional(sentence));
        QVERIFY(!m_store->actionLoanID());
        QCOMPARE(m_session->activeSyncCount(), 0);
        // A refused action does not start the follow-up refresh that a successful one does, so
        // nothing is pending afterwards.
        QCOMPARE(m_fake->pendingCount(), 0);
    }

    void anOlderRefreshThatEndsFirstIsDropped()
    {
        signIn(ann);
        m_store->refresh(m_library->context(), true);  // A, with the spinner
        m_store->refresh(m_library->context(), false); // B
        QCOMPARE(m_session->activeSyncCount(), 2);
        // Index 0 is the older request A. Refresh B has started since, so A's row is thrown away
        // although it arrives first. Its end still clears the spinner that A had switched on and
        // lowers the sync count from 2 to 1.
        answerFetch(0, {row(QUuid::createUuid(), bo, ann, "active")});
        QVERIFY(!m_store->isLoading());
        QVERIFY(m_store->loans().isEmpty());
        QCOMPARE(m_session->activeSyncCount(), 1);
        // A has left the pending list, so B has moved up to index 0. Its empty answer is the one
        // that counts.
        answerFetch(0, {});
        QVERIFY(m_store->loans().isEmpty());
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(m_session->lastSuccessfulSync());
    }

    void signingOutDuringAFetchDropsItsAnswer()
    {
        signIn(ann);
        const QUuid kept = QUuid::createUuid();
        loadOne(row(kept, bo, ann, "active"));
        m_store->refresh(m_library->context(), false);
        signOut();
        // Signing out does not cancel the request. It stays pending, and its answer has to be
        // dropped when it comes.
        QCOMPARE(m_fake->pendingCount(), 1);
        // This row would normally announce a return request and add a borrowed book. The checks
        // below show that it does neither.
        answerFetch(0, {row(QUuid::createUuid(), bo, ann, "return_requested")});
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(m_session->activeSyncCount(), 0);
        QVERIFY(!m_store->errorMessage());
        // The one left is the borrowed book saved by the first, completed refresh. The late answer
        // did not add a second, and signing out did not remove the first.
        QCOMPARE(m_library->context().count<BorrowedBook>(), 1);
    }

    void anAccountSwitchClearsTheOtherAccountsLoansAndSentences()
    {
        signIn(ann);
        const SharedLoan loan = loadOne(row(QUuid::createUuid(), bo, ann, "active"));
        // The two failures fill two separate messages: the refused action sets
        // actionErrorMessage(), the failed refresh sets errorMessage(). Both must be present
        // before the sign-out, or the checks after it would prove nothing.
        m_store->markReturned(loan, m_library->context());
        m_fake->fail(0, BackendError{400, QStringLiteral("P0001"), QStringLiteral("LOAN_NOT_RETURNABLE"), {}, {}});
        m_store->refresh(m_library->context(), false);
        m_fake->fail(0, BackendError::transport(QStringLiteral("offline")));
        QVERIFY(m_store->errorMessage() && m_store->actionErrorMessage());
        QSignalSpy changed(m_store.get(), &SharedLoanStore::changed);
        signOut();
        QVERIFY(m_store->loans().isEmpty());
        QVERIFY(!m_store->errorMessage());
        QVERIFY(!m_store->actionErrorMessage());
        // At least one signal is required, not exactly one, because the list and the messages may
        // be cleared in separate steps.
        QVERIFY(changed.count() >= 1);
    }

    void oneActionAtATime()
    {
        signIn(ann);
        const SharedLoan first = loadOne(row(QUuid::createUuid(), ann, bo, "active"));
        // A second loan with its own id, so the refusal to start cannot be put down to acting on
        // the same loan twice.
        SharedLoan other = first;
        other.id = QUuid::createUuid();
        m_store->requestReturn(first, m_library->context());
        bool ignoredFinished = false;
        // An action is already running, so this one is ignored: its callback runs at once, no
        // request is sent and the sync count stays at 1.
        m_store->markReturned(other, m_library->context(), [&] { ignoredFinished = true; });
        QVERIFY(ignoredFinished);
        QCOMPARE(m_fake->pendingCount(), 1);
        QCOMPARE(m_session->activeSyncCount(), 1);
        QVERIFY(m_fake->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/request_shared_loan_return")));
        m_fake->answerJson(0, QJsonDocument(row(first.id, ann, bo, "return_requested")).toJson());
        // The follow-up refresh keeps the card marked until it ends.
        QCOMPARE(m_store->actionLoanID(), std::optional(first.id));
        QCOMPARE(m_fake->pendingCount(), 1);
        // The return request itself has succeeded, and just the refresh after it fails. The text
        // therefore lands in errorMessage() and not in actionErrorMessage(), which would tell the
        // user that the action had failed.
        m_fake->fail(0, BackendError::transport(QStringLiteral("offline")));
        QVERIFY(!m_store->actionLoanID());
        QVERIFY(!m_store->actionErrorMessage());
        QCOMPARE(m_store->errorMessage(), std::optional(QStringLiteral("offline")));
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    void aReturnIsBackOnlyOnceItWentThrough()
    {
        signIn(ann);
        const QUuid id = QUuid::createUuid();
        const SharedLoan loan = loadOne(row(id, bo, ann, "active"));
        QVERIFY(!m_store->isBackAfterReturn(id));
        bool finished = false;
        m_store->markReturned(loan, m_library->context(), [&] { finished = true; });
        // A successful action takes two answers: first the changed loan from the call itself, then
        // the list from the refresh that follows. After the first answer, that refresh is the
        // request at index 0.
        m_fake->answerJson(0, QJsonDocument(row(id, bo, ann, "returned")).toJson());
        answerFetch(0, {row(id, bo, ann, "returned")});
        QVERIFY(finished);
        QVERIFY(m_store->isBackAfterReturn(id));
        QVERIFY(!m_store->isBackAfterReturn(QUuid::createUuid()));
    }

    void aRefusedReturnIsNotBackEvenWhenTheCacheSaysReturned()
    {
        signIn(ann);
        const QUuid id = QUuid::createUuid();
        const SharedLoan loan = loadOne(row(id, bo, ann, "returned"));
        QVERIFY(m_store->isBackAfterReturn(id));
        // The list already says the loan is returned, so isBackAfterReturn() was true a moment
        // ago. The refusal of the latest attempt outweighs that, and the cached status alone no
        // longer counts.
        m_store->markReturned(loan, m_library->context());
        m_fake->fail(0, BackendError{400, QStringLiteral("P0001"), QStringLiteral("LOAN_NOT_RETURNABLE"), {}, {}});
        QVERIFY(m_store->actionErrorMessage());
        QVERIFY(!m_store->isBackAfterReturn(id));
    }

    void anActionWhoseAccountLeftIsDropped()
    {
        signIn(ann);
        const SharedLoan loan = loadOne(row(QUuid::createUuid(), bo, ann, "active"));
        m_store->markReturned(loan, m_library->context());
        signOut();
        // The refusal arrives after its account has left. It must not appear as a message for
        // whoever is signed in next, but it still has to end the action and its running sync.
        m_fake->fail(0, BackendError{400, QStringLiteral("P0001"), QStringLiteral("LOAN_NOT_RETURNABLE"), {}, {}});
        QVERIFY(!m_store->actionErrorMessage());
        QVERIFY(!m_store->actionLoanID());
        QCOMPARE(m_fake->pendingCount(), 0);
        QCOMPARE(m_session->activeSyncCount(), 0);
    }

    void announcesEachReturnRequestOnce()
    {
        signIn(ann);
        const QUuid asked = QUuid::createUuid();
        loadOne(row(asked, bo, ann, "return_requested"));
        // The same request to give the book back is read a second time. The store remembers that
        // it has announced this loan, so the count below stays at 1.
        m_store->refresh(m_library->context(), false);
        answerFetch(0, {row(asked, bo, ann, "return_requested")});
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(m_posted.at(0).first, QStringLiteral("quilloryReturnRequested"));
        QCOMPARE(m_posted.at(0).second.value("bookTitle").toString(), QStringLiteral("<i>Dune</i>"));
        QCOMPARE(m_posted.at(0).second.value("ownerName").toString(), QStringLiteral("Ann"));
        // The notification center may need a turn of the event loop, so this check waits, unlike
        // the signal check above it. Counting pending and shown together also catches a duplicate
        // that has not been displayed yet.
        QTRY_COMPARE(m_center->pendingNotificationRequests().size() + m_center->shownNotifications().size(),
                     qsizetype(1));
        const NotificationRequest shown = m_center->shownNotifications().at(0);
        // The identifier is built from the loan id, so it stays the same for one loan and differs
        // between loans.
        QCOMPARE(shown.identifier, QStringLiteral("return-request-") + uuidText(asked));
        QCOMPARE(shown.content.title, QStringLiteral("Return requested"));
        QCOMPARE(shown.content.body, QStringLiteral("Ann asked for “<i>Dune</i>” back."));
    }

    void announcesABorrowerRecordedLoanOnlyWhenItIsNews_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("fromRequest");
        QTest::addColumn<bool>("alreadyLocal");
        QTest::addColumn<bool>("announced");
        QTest::newRow("recorded") << "active" << false << false << true;
        QTest::newRow("asked back") << "return_requested" << false << false << true;
        // A loan that comes from a borrow request carries that request's id. The owner has
        // accepted it and already knows about it, so it is not announced.
        QTest::newRow("from a request") << "active" << true << false << false;
        // A local loan already linked to this shared loan means that the owner recorded it, so
        // there is nothing new to tell.
        QTest::newRow("shared from a local loan") << "active" << false << true << false;
        QTest::newRow("returned") << "returned" << false << false << false;
    }
    void announcesABorrowerRecordedLoanOnlyWhenItIsNews()
    {
        QFETCH(QString, status);
        QFETCH(bool, fromRequest);
        QFETCH(bool, alreadyLocal);
        QFETCH(bool, announced);
        signIn(ann);
        // The row below uses this book's id, so the shared loan refers to a book that the owner
        // really has in the local library.
        Book *book = m_library->book(QStringLiteral("Dune"));
        const QUuid id = QUuid::createUuid();
        if (alreadyLocal)
            m_library->lend(book, nullptr, QDateTime::currentDateTimeUtc())->setCloudLoanID(id);
        QJsonObject shared = row(id, ann, bo, qPrintable(status), book->id());
        if (fromRequest)
            shared.insert("borrow_request_id", uuidText(QUuid::createUuid()));
        // Reading the same row twice checks both directions: news is announced once and not twice,
        // and a silent case does not become news on the second pass.
        for (int pass = 0; pass < 2; ++pass) {
            m_store->refresh(m_library->context(), false);
            answerFetch(0, {shared});
        }
        QCOMPARE(m_posted.size(), announced ? 1 : 0);
        if (announced) {
            QCOMPARE(m_posted.at(0).first, QStringLiteral("quilloryBookBorrowed"));
            QCOMPARE(m_posted.at(0).second.value("borrowerName").toString(), QStringLiteral("<b>Bo</b>"));
            QTRY_COMPARE(m_center->shownNotifications().size(), qsizetype(1));
            QCOMPARE(m_center->shownNotifications().at(0).content.body,
                     QStringLiteral("<b>Bo</b> recorded that they borrowed “<i>Dune</i>”. It is now in Lent Out."));
        }
    }

    void aFailedSaveFailsTheRefresh()
    {
        signIn(ann);
        // The next save fails, so the refresh gets a valid answer from the backend and then cannot
        // store it.
        m_library->context().setSaveFailureForTesting(QStringLiteral("disk full"));
        m_store->refresh(m_library->context(), false);
        answerFetch(0, {row(QUuid::createUuid(), bo, ann, "return_requested")});
        QVERIFY(m_store->loans().isEmpty());
        QVERIFY(m_store->errorMessage());
        // The row asks for a book back, which would normally be announced. Nothing is posted
        // because the save failed, so the user is not told about a loan that was not stored.
        QVERIFY(m_posted.isEmpty());
        QCOMPARE(m_session->activeSyncCount(), 0);
        // Lifted again so that nothing done with this context during cleanup runs into the
        // simulated failure.
        m_library->context().setSaveFailureForTesting(std::nullopt);
    }

private:
    void signIn(const QUuid &user) { QVERIFY(m_cloud->signIn(user, m_library->context())); }
    void signOut() { QVERIFY(m_cloud->signOut(m_library->context())); }
    // Answers the pending shared-loan read at `index` (its session read answers at once).
    void answerFetch(qsizetype index, const QJsonArray &rows)
    {
        // The index counts pending requests, oldest first, and shifts as they are answered.
        // Checking the target catches a test that would hand a list of loans to some other call.
        QVERIFY(m_fake->pendingCall(index).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        m_fake->answerJson(index, json(rows));
    }
    // Brings the store to a known state with one loan. It answers index 0, so no other request may
    // be pending. If the store kept no loan, value(0) returns a default one instead of failing.
    SharedLoan loadOne(const QJsonObject &shared)
    {
        m_store->refresh(m_library->context(), false);
        answerFetch(0, {shared});
        return m_store->loans().value(0);
    }

    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<FakeCloudSession> m_cloud;
    FakeBackendClient *m_fake = nullptr;
    CloudSession *m_session = nullptr;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<SharedLoanStore> m_store;
    // Name and details of each notification the session posted during the current test, in order.
    QList<QPair<QString, QVariantMap>> m_posted;
};

QTEST_GUILESS_MAIN(TestSharedLoanStore)
#include "tst_sharedloanstore.moc"
