/*
 * Checks what a user can do with a book in a friend's library: wish for it, ask to borrow it, or
 * record it as borrowed. A signed-in borrow has several steps: the report is sent, its answer
 * creates the local record, and a refresh of the shared loans ends the borrow. The tests play the
 * backend, finding each pending call and answering it, so they can stop between steps or make one
 * fail. Without a backend client, borrowing is a single local step. Each test starts from a fresh
 * bed holding one saved library, Bo's, with one book, Dune.
 */
#include "friendlibrarybed.h"
#include "models/book.h"
#include "models/borrower.h"
#include "services/cloud/cloudsession.h"
#include "store/uuidtext.h"
#include "views/friends/friendbookactions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <QUrlQuery>

using namespace tomekeeper;

namespace {

// The text shown for the backend's OWNER_NOT_FOUND. It must match word for word, both in the
// actions' own error and in the session's.
const QString ownerNotFoundSentence =
    QStringLiteral("That email does not belong to a Quillory account yet. Nothing was added, so you can correct the "
                   "friend's email and try again.");

// One shared-loan row as the backend would send it, with Bo lending to the signed-in user. It is
// built through SharedLoan::toJson, so the field names follow the app's own encoding. Only the
// loan id and title are chosen by the caller; the owner's local ids are new each time.
QJsonObject sharedLoanRow(const QUuid &id, const QString &title)
{
    SharedLoan loan;
    loan.id = id;
    loan.ownerID = FriendLibraryBed::bo;
    loan.borrowerID = FriendLibraryBed::me;
    loan.ownerLocalBookID = QUuid::createUuid();
    loan.ownerLocalLoanID = QUuid::createUuid();
    loan.title = title;
    loan.ownerName = QStringLiteral("Bo");
    loan.borrowerName = QStringLiteral("Ann");
    loan.checkoutDate = QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc());
    loan.createdAt = loan.checkoutDate;
    loan.updatedAt = loan.checkoutDate;
    return loan.toJson();
}

} // namespace

// The book actions of a friend's library over a scripted backend and an in-memory library.
class TestFriendBookActions : public QObject {
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at separate locations, which keeps the tests away from the
    // user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before every test and every data row. The address has capitals on purpose: drafts and
    // borrow requests must keep them, while a loan report uses the lower-case form.
    void init()
    {
        m_bed = std::make_unique<FriendLibraryBed>();
        m_library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("Bo@X.org"), FriendLibraryBed::bo);
        m_dune = m_bed->friendBook(m_library, QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        // Saved here so that a later hasChanges() tells only of what the test itself did.
        QVERIFY(m_bed->context().save());
        m_actions = std::make_unique<FriendBookActions>(*m_library, m_bed->environment());
        m_actions->setMailLinkOpener(m_bed->draftRecorder());
    }
    // The actions refer to the library record and the bed's services, so they go before the bed.
    void cleanup()
    {
        m_actions.reset();
        m_bed.reset();
    }

    // Only wishlist books count, matched by title key.
    void wishlistTest_data()
    {
        QTest::addColumn<QString>("wishlistTitle");
        QTest::addColumn<bool>("onWishlist");
        QTest::addColumn<bool>("owned");
        QTest::newRow("case and blanks") << "  dUNE\t" << true << false;
        // Surrounding spaces and tabs are ignored in the title key, but a line break is not, so
        // this title counts as a different book.
        QTest::newRow("trailing line break") << "Dune\n" << false << false;
        QTest::newRow("owned, not wished for") << "Dune" << false << true;
        QTest::newRow("other title") << "Dune Messiah" << false << false;
    }
    void wishlistTest()
    {
        QFETCH(QString, wishlistTitle);
        QFETCH(bool, onWishlist);
        QFETCH(bool, owned);
        // Asked once while no wishlist book exists, so a later yes can come only from the book
        // added next.
        QVERIFY(!m_actions->isOnWishlist(*m_dune));
        Book *book = m_bed->library.book(wishlistTitle);
        book->setOnWishlist(!owned);
        // The answer may follow a change to the store with a delay, so the test polls for it.
        QTRY_COMPARE(m_actions->isOnWishlist(*m_dune), onWishlist);

        const qsizetype before = m_bed->context().count<Book>();
        m_actions->addToWishlist(*m_dune);
        // Adding a book that is already wished for does nothing. In the other rows one book is
        // added, even when the same title is already owned.
        QCOMPARE(m_bed->context().count<Book>(), before + (onWishlist ? 0 : 1));
        QTRY_VERIFY(m_actions->isOnWishlist(*m_dune));
    }

    // Only a coverless book goes to the detail fill-in.
    void addedWishlistBookCopiesTheFriendBook()
    {
        QList<Book *> filledIn;
        // Replaces the real fill-in with one that records which books were handed to it.
        m_actions->setDetailFillIn([&filledIn](Book &book) { filledIn.append(&book); });
        FriendBook *emma = m_bed->friendBook(m_library, QStringLiteral("Emma"));
        m_actions->addToWishlist(*emma);
        QCOMPARE(filledIn.size(), 1);
        QCOMPARE(filledIn.front()->title(), QStringLiteral("Emma"));
        QVERIFY(!filledIn.front()->author());
        // Removes Emma so that the fetch below finds Dune alone. From here on only the size of the
        // recorded list is read, not the pointer to the removed book.
        m_bed->context().remove(*filledIn.front());

        m_dune->setCoverImageData(QByteArray("cover"));
        m_actions->addToWishlist(*m_dune);
        // Still one: Dune brings its own cover and needs no filling in.
        QCOMPARE(filledIn.size(), 1);
        const std::vector<Book *> books = m_bed->context().fetch<Book>();
        QCOMPARE(books.size(), size_t(1));
        const Book *added = books.front();
        QCOMPARE(added->title(), QStringLiteral("Dune"));
        QCOMPARE(added->author(), std::optional(QStringLiteral("Frank Herbert")));
        QCOMPARE(added->coverImageData(), std::optional(QByteArray("cover")));
        QVERIFY(added->onWishlist());
        QVERIFY(!added->wishlistFolder());
        QCOMPARE(added->quantity(), 1);
        // Genre, notes and location belong to the user's own copy, so nothing is put in them.
        QVERIFY(!added->genre() && !added->notes() && !added->location());
    }

    // Signed out, the draft opens at once, to the library's address as stored, greeting the library's name.
    void askingSignedOutOpensTheDraft()
    {
        // No sign-in has taken place, so the request cannot go through the backend and falls to
        // the mail draft.
        m_actions->askToBorrow(*m_dune, *m_library->email());
        QCOMPARE(m_bed->drafts.size(), 1);
        const QUrl draft = m_bed->drafts.front();
        QCOMPARE(draft.scheme(), QStringLiteral("mailto"));
        QCOMPARE(draft.path(), QStringLiteral("Bo@X.org"));
        QVERIFY(QUrlQuery(draft).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).startsWith("Hi Bo"));
        // Not even a failed attempt may reach the backend.
        QVERIFY(m_bed->cloud.client().calls().isEmpty());
    }

    void askingSignedIn_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("sent") << false;
        QTest::newRow("backend failure opens the draft") << true;
    }
    // Signed in, the request goes to the backend first and the draft is only the fallback. Exactly
    // one of the two outcomes may show: a notification or a draft.
    void askingSignedIn()
    {
        QFETCH(bool, fails);
        QVERIFY(m_bed->signIn());
        QSignalSpy posted(&m_bed->cloud.session(), &CloudSession::notificationPosted);
        m_actions->askToBorrow(*m_dune, *m_library->email());
        FakeBackendClient &client = m_bed->cloud.client();
        // Nothing may open while the call is pending, since whether a draft is needed depends on
        // its answer.
        QCOMPARE(client.pendingCount(), 1);
        QVERIFY(client.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/create_borrow_request")));
        const QJsonObject body = QJsonDocument::fromJson(client.pendingCall(0).body).object();
        QCOMPARE(body.value("p_lender_email").toString(), QStringLiteral("Bo@X.org"));
        QCOMPARE(body.value("p_book_title").toString(), QStringLiteral("Dune"));
        if (fails) {
            // The draft replaces the failed request, so the failure is not also left behind as a
            // sync error.
            client.fail(0, BackendError{500, {}, QStringLiteral("offline"), {}, {}});
            QCOMPARE(m_bed->drafts.size(), 1);
            QCOMPARE(posted.size(), 0);
            QVERIFY(!m_bed->cloud.session().lastSyncError());
            return;
        }
        client.answerJson(0, QJsonDocument(QJsonObject{{"id", uuidText(QUuid::createUuid())},
                                                       {"lender_id", uuidText(FriendLibraryBed::bo)},
                                                       {"requester_id", uuidText(FriendLibraryBed::me)},
                                                       {"requester_name", "Ann"},
                                                       {"book_title", "Dune"},
                                                       {"status", "pending"},
                                                       {"created_at", "2026-05-01T10:00:00.000Z"}})
                                 .toJson());
        // A draft here would ask the owner a second time.
        QVERIFY(m_bed->drafts.isEmpty());
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted.front().at(0).toString(), QStringLiteral("quilloryBorrowRequestSent"));
    }

    // Which text the owner's e-mail comes from decides between a report and a record on this computer.
    void reportOrLocal_data()
    {
        QTest::addColumn<std::optional<QString>>("personContact");
        QTest::addColumn<std::optional<QString>>("reportedTo");
        QTest::newRow("phone and e-mail")
            << std::optional(QStringLiteral("555-1234 Bo@X.org ")) << std::optional(QStringLiteral("bo@x.org"));
        // A contact that is present wins even when it holds no e-mail. The library's own address
        // is not used as a substitute, so this loan stays on this computer.
        QTest::newRow("phone only, library has an e-mail")
            << std::optional(QStringLiteral("555-1234")) << std::optional<QString>();
        QTest::newRow("no contact: the library's e-mail")
            << std::optional<QString>() << std::optional(QStringLiteral("bo@x.org"));
    }
    void reportOrLocal()
    {
        QFETCH(std::optional<QString>, personContact);
        QFETCH(std::optional<QString>, reportedTo);
        QVERIFY(m_bed->signIn());
        m_bed->library.borrower(QStringLiteral("Bo"), personContact);
        // Waits until the person is matched to the library. Borrowing earlier would decide without
        // the contact that the row is about.
        QTRY_VERIFY(m_actions->matchedPerson());
        const qsizetype callsBefore = m_bed->cloud.client().calls().size();
        m_actions->borrow(*m_dune);
        // The local route makes no backend call and leaves a record without a cloud loan id. There
        // is nothing to wait for, so the borrow is over as soon as the call returns.
        if (!reportedTo) {
            QCOMPARE(m_bed->cloud.client().calls().size(), callsBefore);
            const std::vector<BorrowedBook *> books = m_bed->context().fetch<BorrowedBook>();
            QCOMPARE(books.size(), size_t(1));
            QVERIFY(!books.front()->cloudLoanID());
            QVERIFY(!m_actions->borrowingBookID());
            return;
        }
        const QJsonObject body = QJsonDocument::fromJson(reportCall().body).object();
        QCOMPARE(body.value("p_owner_email").toString(), *reportedTo);
        QCOMPARE(body.value("p_title").toString(), QStringLiteral("Dune"));
        QCOMPARE(body.value("p_author").toString(), QStringLiteral("Frank Herbert"));
        const QUuid loanID = QUuid::createUuid();
        // The record is created by this answer, not by the borrow() call, and takes its cloud loan
        // id from the row sent back.
        answerReport(loanID);
        const std::vector<BorrowedBook *> books = m_bed->context().fetch<BorrowedBook>();
        QCOMPARE(books.size(), size_t(1));
        QCOMPARE(books.front()->cloudLoanID(), std::optional(loanID));
        QCOMPARE(books.front()->ownerName(), QStringLiteral("Bo"));
        // The borrow ends once the shared loans are read again.
        QCOMPARE(m_actions->borrowingBookID(), std::optional(m_dune->id()));
        // The refresh returns the loan that was just reported, and it must not become a second
        // record.
        answerRefresh({sharedLoanRow(loanID, QStringLiteral("Dune"))});
        QVERIFY(!m_actions->borrowingBookID());
        QVERIFY(!m_bed->store.isLoading());
    }

    void eachReportMakesItsOwnRecord()
    {
        QVERIFY(m_bed->signIn());
        QList<QUuid> ids{QUuid::createUuid(), QUuid::createUuid()};
        // Each round must answer the refresh as well, because a borrow still under way makes the
        // next one do nothing. The two reports get different loan ids.
        for (const QUuid &id : ids) {
            m_actions->borrow(*m_dune);
            answerReport(id);
            answerRefresh({});
        }
        const std::vector<BorrowedBook *> books = m_bed->context().fetch<BorrowedBook>();
        // Reported loans of one title stay separate with a quantity of 1 each, since each is tied
        // to its own cloud loan. Local borrowing instead raises the quantity of one record.
        QCOMPARE(books.size(), size_t(2));
        QCOMPARE(books.at(0)->cloudLoanID(), std::optional(ids.at(0)));
        QCOMPARE(books.at(1)->cloudLoanID(), std::optional(ids.at(1)));
        QCOMPARE(books.at(1)->quantity(), 1);
    }

    void refusedReportStoresNothing()
    {
        QVERIFY(m_bed->signIn());
        QSignalSpy failed(m_actions.get(), &FriendBookActions::borrowFailed);
        m_actions->borrow(*m_dune);
        const qsizetype index = pendingIndex(QStringLiteral("report_borrowed_book"));
        // The reason is in the message text, OWNER_NOT_FOUND, which is turned into a sentence for
        // the user.
        m_bed->cloud.client().fail(
            index, BackendError{400, QStringLiteral("P0001"), QStringLiteral("OWNER_NOT_FOUND"), {}, {}});
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m_actions->borrowErrorMessage(), std::optional(ownerNotFoundSentence));
        QCOMPARE(m_bed->cloud.session().lastSyncError(), std::optional(ownerNotFoundSentence));
        // A failed call must also give back its place in the sync count, or the session would seem
        // busy for good.
        QCOMPARE(m_bed->cloud.session().activeSyncCount(), 0);
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 0);
        // Stronger than the count alone: no half-made record or other edit may be waiting for the
        // next save.
        QVERIFY(!m_bed->context().hasChanges());
        QVERIFY(!m_actions->borrowingBookID());
    }

    // A client without a signed-in session refuses before anything is sent.
    void signedOutClientFailsAndStoresNothing()
    {
        QSignalSpy failed(m_actions.get(), &FriendBookActions::borrowFailed);
        m_actions->borrow(*m_dune);
        // The failure is already there when borrow() returns, with no answer from the client
        // needed.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(m_actions->borrowErrorMessage(),
                 std::optional(QStringLiteral("You are not signed in to your Cloud Account.")));
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 0);
        // Calls of other kinds are allowed; what must not appear is a data request.
        for (const FakeBackendClient::Call &call : m_bed->cloud.client().calls())
            QVERIFY(call.kind != QLatin1String("rest"));
    }

    // A report that went through but whose record could not be saved is reused by the retry.
    void retryAfterFailedSaveReusesTheReport()
    {
        QVERIFY(m_bed->signIn());
        // An edit that has nothing to do with the borrow, made before saving starts to fail. It
        // shows whether the clean-up reaches too far.
        Book *unrelated = m_bed->library.book(QStringLiteral("Unrelated edit"));
        // Saves keep failing with this text until the setting is cleared, so the report succeeds
        // and only the local save breaks.
        m_bed->context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        m_actions->borrow(*m_dune);
        const QUuid loanID = QUuid::createUuid();
        answerReport(loanID);
        QCOMPARE(m_actions->borrowErrorMessage(), std::optional(QStringLiteral("The disk is full.")));
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 0);
        // Only what the attempt added went: the unrelated edit is still pending.
        QVERIFY(unrelated->isLive());
        // A failed save ends the borrow without waiting for a refresh, otherwise the retry below
        // would be ignored.
        QVERIFY(!m_actions->borrowingBookID());

        m_bed->context().setSaveFailureForTesting(std::nullopt);
        // Counts reports already answered too, so an unchanged number after the retry means none
        // was sent again.
        const qsizetype reports = reportCount();
        m_actions->borrow(*m_dune);
        QCOMPARE(reportCount(), reports);
        const std::vector<BorrowedBook *> books = m_bed->context().fetch<BorrowedBook>();
        QCOMPARE(books.size(), size_t(1));
        // The retry's record carries the loan id from the first attempt, so the backend's loan and
        // the local record still belong together.
        QCOMPARE(books.front()->cloudLoanID(), std::optional(loanID));
        answerRefresh({sharedLoanRow(loanID, QStringLiteral("Dune"))});
        // The next borrow reports again.
        m_actions->borrow(*m_dune);
        // The remembered report is used up once its record is saved. Keeping it would tie a new
        // loan to the old id.
        QCOMPARE(reportCount(), reports + 1);
    }

    // When a refresh brought the reported loan in meanwhile, the retry adds no second record for it.
    void retryAfterTheLoanArrivedAddsNothing()
    {
        QVERIFY(m_bed->signIn());
        m_bed->context().setSaveFailureForTesting(QStringLiteral("The disk is full."));
        m_actions->borrow(*m_dune);
        const QUuid loanID = QUuid::createUuid();
        // The save fails here, so the report is known but no record exists.
        answerReport(loanID);
        m_bed->context().setSaveFailureForTesting(std::nullopt);
        // Plays the part of a refresh that created the record itself: it has the same loan id the
        // retry is about to use.
        BorrowedBook *reconciled = m_bed->borrowed(QStringLiteral("Dune"), QStringLiteral("Bo"));
        reconciled->setCloudLoanID(loanID);
        m_actions->borrow(*m_dune);
        answerRefresh({sharedLoanRow(loanID, QStringLiteral("Dune"))});
        // Matching goes by cloud loan id, so the retry finds the existing record and leaves the
        // count at one.
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 1);
        QVERIFY(!m_actions->borrowingBookID());
    }

    // Without a backend client the same book borrowed twice is one record of two copies.
    void localBorrowTwiceAddsACopy()
    {
        // Uses a bed of its own, because the shared actions were built on the environment with a
        // backend client.
        FriendLibraryBed local;
        const ViewEnvironment environment = local.localEnvironment();
        FriendLibrary *library = local.friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        FriendBook *dune = local.friendBook(library, QStringLiteral("Dune"));
        dune->setCoverImageData(QByteArray("cover"));
        FriendBookActions actions(*library, environment);
        // Each local borrow finishes before it returns, so the second call is not turned away as a
        // borrow in progress.
        actions.borrow(*dune);
        actions.borrow(*dune);
        std::vector<BorrowedBook *> books = local.context().fetch<BorrowedBook>();
        QCOMPARE(books.size(), size_t(1));
        QCOMPARE(books.front()->quantity(), 2);
        QCOMPARE(books.front()->coverImageData(), std::optional(QByteArray("cover")));

        // A third copy that cannot be saved is taken back, and nothing else.
        local.context().setSaveFailureForTesting(QStringLiteral("no"));
        actions.borrow(*dune);
        // The quantity would have gone from 2 to 3; the failed save puts it back to 2 and keeps
        // the record, which had been there before.
        QCOMPARE(books.front()->quantity(), 2);
        QCOMPARE(actions.borrowErrorMessage(), std::optional(QStringLiteral("no")));
        QCOMPARE(local.fixture.cloudSession().lastSyncError(), std::optional(QStringLiteral("no")));
    }

    // The counterpart to taking back a copy: when the failed borrow created the record, the whole
    // record is removed.
    void aNewLocalRecordThatCannotBeSavedGoes()
    {
        FriendLibraryBed local;
        const ViewEnvironment environment = local.localEnvironment();
        FriendLibrary *library = local.friendLibrary(QStringLiteral("Bo"));
        FriendBook *dune = local.friendBook(library, QStringLiteral("Dune"));
        FriendBookActions actions(*library, environment);
        local.context().setSaveFailureForTesting(QStringLiteral("no"));
        actions.borrow(*dune);
        QCOMPARE(local.context().count<BorrowedBook>(), 0);
        local.context().setSaveFailureForTesting(std::nullopt);
        actions.borrow(*dune);
        // One, not two: the failed attempt left nothing behind for this borrow to add to.
        QCOMPARE(local.context().fetch<BorrowedBook>().front()->quantity(), 1);
    }

    // A report answered after the account signed out belongs to no library here.
    void anAnswerForAnotherAccountIsDropped()
    {
        QVERIFY(m_bed->signIn());
        m_actions->borrow(*m_dune);
        // Makes sure the report is really on its way before the account changes.
        QVERIFY(pendingIndex(QStringLiteral("report_borrowed_book")) >= 0);
        QVERIFY(m_bed->cloud.signOut(m_bed->context()));
        // The call is still pending after the sign-out, so its answer arrives for an account that
        // is no longer active. It is dropped without a record and without an error, yet the borrow
        // must end so that the next one can start.
        answerReport(QUuid::createUuid());
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 0);
        QVERIFY(!m_actions->borrowingBookID());
        QVERIFY(!m_actions->borrowErrorMessage());
    }

    // One borrow at a time, for any book.
    void oneBorrowAtATime()
    {
        QVERIFY(m_bed->signIn());
        FriendBook *emma = m_bed->friendBook(m_library, QStringLiteral("Emma"));
        // Left unanswered, so this borrow stays open for the rest of the test.
        m_actions->borrow(*m_dune);
        const qsizetype reports = reportCount();
        m_actions->borrow(*emma);
        m_actions->borrow(*m_dune);
        // Neither the other book nor the same one again sends a report, and the open borrow still
        // belongs to Dune.
        QCOMPARE(reportCount(), reports);
        QCOMPARE(m_actions->borrowingBookID(), std::optional(m_dune->id()));
    }

private:
    // Finds the first unanswered data request whose target contains the text, or gives -1. The
    // index holds only until a call is answered or added, so look it up again each time.
    qsizetype pendingIndex(const QString &part)
    {
        FakeBackendClient &client = m_bed->cloud.client();
        for (qsizetype i = 0; i < client.pendingCount(); ++i)
            if (client.pendingCall(i).kind == QLatin1String("rest") && client.pendingCall(i).target.contains(part))
                return i;
        return -1;
    }
    // Gives the waiting report without answering it, for tests that check its body; the report
    // must already be pending.
    const FakeBackendClient::Call &reportCall()
    {
        const qsizetype index = pendingIndex(QStringLiteral("report_borrowed_book"));
        Q_ASSERT(index >= 0);
        return m_bed->cloud.client().pendingCall(index);
    }
    qsizetype reportCount()
    {
        qsizetype count = 0;
        // Goes through every call made so far, answered or not, and adds 1 for each match, as true
        // converts to 1.
        for (const FakeBackendClient::Call &call : m_bed->cloud.client().calls())
            count += call.target.contains(QStringLiteral("report_borrowed_book"));
        return count;
    }
    void answerReport(const QUuid &loanID)
    {
        const qsizetype index = pendingIndex(QStringLiteral("report_borrowed_book"));
        // A failure here leaves only this helper; the calling test runs on with the failure
        // recorded.
        QVERIFY(index >= 0);
        m_bed->cloud.client().answerJson(index, QJsonDocument(sharedLoanRow(loanID, QStringLiteral("Dune"))).toJson());
    }
    void answerRefresh(const QJsonArray &rows)
    {
        qsizetype index = -1;
        // The refresh may start some time after the report's answer, so the search is repeated
        // until it turns up. The assignment sits inside the condition so that each try looks
        // again.
        QTRY_VERIFY((index = pendingIndex(QStringLiteral("/rest/v1/shared_loans"))) >= 0);
        m_bed->cloud.client().answerJson(index, QJsonDocument(rows).toJson());
    }

    // Declared before the actions so that it is also destroyed after them. The two plain pointers
    // refer to records owned by its context and are set anew in init().
    std::unique_ptr<FriendLibraryBed> m_bed;
    FriendLibrary *m_library = nullptr;
    FriendBook *m_dune = nullptr;
    std::unique_ptr<FriendBookActions> m_actions;
};

QTEST_MAIN(TestFriendBookActions)
#include "tst_friendbookactions.moc"
