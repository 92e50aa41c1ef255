/*
 * Drives the add sheet for borrowed books against a fake backend client: a test fills in a title
 * and an owner, presses Add, then answers or fails the queued request by hand, so the state
 * between request and reply can be checked. An owner whose contact holds an e-mail leads to a
 * report call first, and the loan row it returns supplies the id the local record must carry. Once
 * that record is stored, the loan store fetches its loans, and the sheet closes when that is
 * answered. Library, session and store are new for each test, and are torn down in the reverse of
 * the order they were built in.
 */
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "platform/backend/backenderror.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/fetchdescriptor.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/borrowed/addborrowedbooksheet.h"
#include "views/common/busyindicator.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The signed-in account is bo, and loanRow names bo as borrower and ann as owner, so the rows look
// like loans made to the person using the sheet.
const QUuid bo = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));
const QUuid ann = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
const QString reportTarget = QStringLiteral("/rest/v1/rpc/report_borrowed_book");

// Builds the JSON of one active loan, used both as the reply to a report and as an entry in the
// loan list. The two owner_local ids are random on each call, so two rows built for the same loan
// differ in them; the tests match on id alone.
QJsonObject loanRow(const QUuid &id)
{
    return {{"id", uuidText(id)},
            {"owner_id", uuidText(ann)},
            {"borrower_id", uuidText(bo)},
            {"owner_local_book_id", uuidText(QUuid::createUuid())},
            {"owner_local_loan_id", uuidText(QUuid::createUuid())},
            {"title", "Dune"},
            {"owner_name", "Ann"},
            {"borrower_name", "Bo"},
            {"checkout_date", "2026-05-01T10:00:00.000Z"},
            {"status", "active"},
            {"created_at", "2026-05-01T10:00:00Z"},
            {"updated_at", "2026-05-01T10:00:00Z"}};
}

} // namespace

// Recording a borrowed book whose owner has an e-mail: reported to the owner's account, then stored linked.
class TestAddBorrowedBookSheet : public QObject {
    Q_OBJECT

private slots:
    // Redirects the QStandardPaths locations to test directories, so code that asks for them does
    // not touch the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // The library is given the same instant that loanRow uses as checkout date, 10:00 UTC on 1
        // May 2026.
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_fixture = std::make_unique<ViewFixture>();
        m_cloud = std::make_unique<FakeCloudSession>();
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
        // Covers are not looked up here: the tests answer requests by index and expect exact
        // pending counts, which extra requests would upset.
        m_store->setCoverFetchForTesting([](const std::vector<BorrowedBook *> &) {});
        QVERIFY(m_cloud->signIn(bo, context(), QStringLiteral("bo@x.org")));
    }
    void cleanup()
    {
        // A failed check ends its test early, perhaps with the injected save failure still set, so
        // it is cleared here as well.
        context().setSaveFailureForTesting(std::nullopt);
        // The sheet goes first because it was built on everything released below. If it has
        // already deleted itself, the QPointer is null and the delete does nothing.
        delete m_sheet.data();
        m_store.reset();
        m_cloud.reset();
        m_fixture.reset();
        m_library.reset();
    }

    // Follows one report from the click to the closing of the sheet. The local record inserted
    // first must stay separate from the reported one, hence two books at the end.
    void reportLinksANewRecord()
    {
        // An open local record of the same title and owner is not where a reported book goes.
        context().insert(std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann")));
        QVERIFY(context().save());
        openSheet();
        // The contact mixes a phone number with an address in mixed case. The request must carry
        // the address alone, in lower case.
        fillNewOwner(QStringLiteral("Ann"), QStringLiteral("555-1234, Ann@X.org"));
        m_sheet->addButton()->click();

        QVERIFY(m_sheet->findChild<BusyIndicator *>(QStringLiteral("addBorrowedSaving"))->isVisible());
        QVERIFY(!m_sheet->addButton()->isVisible());
        // Escape is ignored while the report is waiting, unlike the Cancel button, which
        // closingDuringTheReportStillStoresTheBook uses at this same point.
        QTest::keyClick(m_sheet, Qt::Key_Escape);
        QVERIFY(m_sheet->isVisible());

        QCOMPARE(fake().pendingCount(), 1);
        QVERIFY(fake().pendingCall(0).target.startsWith(reportTarget));
        const QJsonObject sent = QJsonDocument::fromJson(fake().pendingCall(0).body).object();
        QCOMPARE(sent.value("p_owner_email").toString(), QStringLiteral("ann@x.org"));
        QCOMPARE(sent.value("p_title").toString(), QStringLiteral("Dune"));
        // No author was typed, so the key must be absent, not present with an empty or null value.
        QVERIFY(!sent.contains("p_author"));
        const QUuid loanID = QUuid::createUuid();
        fake().answerJson(0, QJsonDocument(loanRow(loanID)).toJson());

        // The record is stored and saved as soon as the report is answered, while the loan refresh
        // is still waiting.
        BorrowedBook *linked = linkedRecord(loanID);
        QVERIFY(linked);
        QCOMPARE(linked->quantity(), qint64(1));
        QCOMPARE(linked->ownerName(), QStringLiteral("Ann"));
        QVERIFY(!context().hasChanges());
        // The store refreshes with the spinner before the sheet closes.
        QVERIFY(m_store->isLoading());
        QVERIFY(m_sheet && m_sheet->isVisible());
        answerLoans({loanRow(loanID)});
        QVERIFY(!m_sheet || !m_sheet->isVisible());
        QCOMPARE(bookCount(), size_t(2));
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
    }

    // Pairs a backend message with the sentence the user must see. A known code is found inside a
    // longer message, as in the first row, but not in another letter case; a message without a
    // known code is shown unchanged.
    void refusalIsWordedAndRecorded_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("owner not found") << QStringLiteral("P0001: OWNER_NOT_FOUND for that address")
                                         << QStringLiteral("That email does not belong to a Quillory account yet. "
                                                           "Nothing was added, so you can correct the friend's email "
                                                           "and try again.");
        QTest::newRow("borrowing from oneself")
            << QStringLiteral("CANNOT_BORROW_FROM_SELF")
            << QStringLiteral("You cannot borrow a book from your own Quillory account.");
        QTest::newRow("code in lower case") << QStringLiteral("owner_not_found") << QStringLiteral("owner_not_found");
        QTest::newRow("markup stays text") << QStringLiteral("<b>refused</b>") << QStringLiteral("<b>refused</b>");
    }
    void refusalIsWordedAndRecorded()
    {
        QFETCH(QString, message);
        QFETCH(QString, sentence);
        openSheet();
        fillNewOwner(QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        m_sheet->addButton()->click();
        BackendError refusal;
        refusal.status = 400;
        refusal.message = message;
        QVERIFY(fake().pendingCall(0).target.startsWith(reportTarget));
        fake().fail(0, refusal);

        auto *alert = m_sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Couldn’t Add to Both Libraries"));
        QCOMPARE(alert->text(), sentence);
        // The format has to be checked apart from the text: text() returns the same string for the
        // markup row whether or not the tags would be rendered.
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(m_cloud->session().lastSyncError(), std::optional<QString>(sentence));
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
        // Nothing stays behind for the book, nor the person typed for it; Add can be pressed again.
        QCOMPARE(bookCount(), size_t(0));
        QCOMPARE(context().fetch(FetchDescriptor<Borrower>{}).size(), size_t(0));
        QVERIFY(m_sheet->isVisible());
        QVERIFY(m_sheet->addButton()->isVisible() && m_sheet->addButton()->isEnabled());
        // A refusal starts no refresh of the loans, so nothing is left to answer.
        QCOMPARE(fake().pendingCount(), 0);
    }

    // The backend accepts the report but the local save fails. The second Add must reuse the loan
    // already reported, so the owner does not get two loans for one book.
    void retryAfterAFailedSaveReportsOnce()
    {
        context().insert(std::make_unique<Borrower>(QStringLiteral("Ann"), QStringLiteral("Ann@X.org")));
        QVERIFY(context().save());
        openSheet();
        m_sheet->titleField()->setText(QStringLiteral("Dune"));
        // The one saved borrower sits at index 1; index 0 chooses nobody.
        m_sheet->personPicker()->setCurrentIndex(1);
        // Set after the borrower has been saved and before Add, so the save that fails is the one
        // storing the reported book.
        context().setSaveFailureForTesting(QStringLiteral("disk full"));
        m_sheet->addButton()->click();
        const QUuid loanID = QUuid::createUuid();
        fake().answerJson(0, QJsonDocument(loanRow(loanID)).toJson());
        auto *alert = m_sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("disk full"));
        QCOMPARE(m_cloud->session().lastSyncError(), std::optional<QString>(QStringLiteral("disk full")));
        alert->close();
        QCOMPARE(bookCount(), size_t(0));
        // The failed record is taken out of the context again. Left there unsaved, it would be
        // stored by the next save next to the retried one.
        QVERIFY(!context().hasChanges());

        context().setSaveFailureForTesting(std::nullopt);
        m_sheet->addButton()->click();
        QCOMPARE(reportCount(), 1);
        QVERIFY(linkedRecord(loanID));
        answerLoans({loanRow(loanID)});
        QCOMPARE(bookCount(), size_t(1));
        QCOMPARE(reportCount(), 1);
    }

    // The counterpart of the retry above: a reported loan is reused only while the book stays the
    // same. A new title makes the next Add send a second report, which is left unanswered when the
    // test ends.
    void changedBookAfterAFailedSaveIsReportedAgain()
    {
        openSheet();
        fillNewOwner(QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        context().setSaveFailureForTesting(QStringLiteral("disk full"));
        m_sheet->addButton()->click();
        fake().answerJson(0, QJsonDocument(loanRow(QUuid::createUuid())).toJson());
        m_sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"))->close();

        context().setSaveFailureForTesting(std::nullopt);
        m_sheet->titleField()->setText(QStringLiteral("Dune Messiah"));
        m_sheet->addButton()->click();
        QCOMPARE(reportCount(), 2);
    }

    // With no e-mail in the contact there is no account to report to, so the record is stored at
    // once without a loan id and the sheet closes with no reply needed.
    void contactWithoutAnEmailRecordsLocally()
    {
        openSheet();
        fillNewOwner(QStringLiteral("Ann"), QStringLiteral("555-1234"));
        m_sheet->addButton()->click();
        QCOMPARE(reportCount(), 0);
        QCOMPARE(bookCount(), size_t(1));
        QVERIFY(!context().fetch(FetchDescriptor<BorrowedBook>{}).front()->cloudLoanID());
        QVERIFY(!m_sheet || !m_sheet->isVisible());
    }

    // Storing the book must not depend on the sheet still being alive when the reply arrives; the
    // record and the new person are both expected afterwards.
    void closingDuringTheReportStillStoresTheBook()
    {
        openSheet();
        fillNewOwner(QStringLiteral("Ann"), QStringLiteral("ann@x.org"));
        m_sheet->addButton()->click();
        m_sheet->findChild<QPushButton *>(QStringLiteral("addBorrowedCancel"))->click();
        // The sheet is deleted later, not during the click. Running the deferred deletes here
        // makes sure it is gone before the reply comes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_sheet);
        const QUuid loanID = QUuid::createUuid();
        fake().answerJson(0, QJsonDocument(loanRow(loanID)).toJson());
        QVERIFY(linkedRecord(loanID));
        QCOMPARE(context().fetch(FetchDescriptor<Borrower>{}).size(), size_t(1));
        answerLoans({loanRow(loanID)});
        QCOMPARE(bookCount(), size_t(1));
    }

private:
    ModelContext &context() { return m_library->context(); }
    FakeBackendClient &fake() { return m_cloud->client(); }
    void openSheet()
    {
        const ViewEnvironment environment{context(),
                                          m_fixture->preferences(),
                                          m_cloud->session(),
                                          *m_store,
                                          m_fixture->updateChecker(),
                                          m_fixture->reminders(),
                                          m_fixture->lending(),
                                          m_fixture->scrollState(),
                                          m_fixture->covers(),
                                          nullptr};
        // No parent is given, so cleanup deletes the sheet unless it has already deleted itself.
        m_sheet = new AddBorrowedBookSheet(environment);
        m_sheet->show();
    }
    // Leaves the form ready to submit. A sheet opened with no saved people already asks for a new
    // one, so the mode is switched only when needed.
    void fillNewOwner(const QString &name, const QString &contact)
    {
        m_sheet->titleField()->setText(QStringLiteral("Dune"));
        if (!m_sheet->isAddingNew())
            m_sheet->setAddingNew(true);
        m_sheet->nameField()->setText(name);
        m_sheet->contactField()->setText(contact);
        QVERIFY(m_sheet->addButton()->isEnabled());
    }
    // Answers the loan refresh that follows a stored record. It must be the only request waiting,
    // because it is answered by index 0. By default a failed check in a helper returns only from
    // the helper, and the calling test runs on.
    void answerLoans(const QJsonArray &rows)
    {
        QCOMPARE(fake().pendingCount(), 1);
        QVERIFY(fake().pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        fake().answerJson(0, QJsonDocument(rows).toJson());
        QVERIFY(!m_store->isLoading());
    }
    // Searches the context and not the sheet, so it also works after the sheet has been deleted.
    BorrowedBook *linkedRecord(const QUuid &loanID)
    {
        for (BorrowedBook *book : context().fetch(FetchDescriptor<BorrowedBook>{}))
            if (book->cloudLoanID() == loanID)
                return book;
        return nullptr;
    }
    size_t bookCount() { return context().fetch(FetchDescriptor<BorrowedBook>{}).size(); }
    // Counts over the calls the client has recorded, answered ones included, so a second report
    // shows even when the first is no longer pending.
    int reportCount() const
    {
        int count = 0;
        for (const FakeBackendClient::Call &call : m_cloud->client().calls())
            count += call.target.startsWith(reportTarget) ? 1 : 0;
        return count;
    }

    // Declared in the order init builds them, so the library outlives the store and the session
    // even if they are destroyed with the test object.
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
    QPointer<AddBorrowedBookSheet> m_sheet;
};

QTEST_MAIN(TestAddBorrowedBookSheet)
#include "tst_addborrowedbooksheet.moc"
