/*
 * Drives the lending requests screen against a fake client that queues its calls until the test
 * answers or fails them, then checks the rows shown and the calls that the buttons send. A
 * signed-in test signs in, adds its books, builds the view and answers the refresh that showing it
 * starts, in that order. Calls are addressed by their place in the queue, so the refresh must be
 * fully answered before a test counts the calls of a click. Rows are rebuilt through the event
 * loop, which is why many checks retry until they hold.
 */
#include "models/book.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/common/subtlebutton.h"
#include "views/lentout/lendingrequestsview.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The signed-in user, and the lender in each requestRow(), so the rows count as requests made to
// this user.
const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));
const QUuid friendID = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-0000-0000-000000000002"));

// Builds one row as the backend would send it. The fresh id keeps two requests for the same title
// apart, and the tags in the requester's name give the plain text test something that would show
// if it were rendered.
QJsonObject requestRow(const QString &title, const char *status = "pending")
{
    return {{"id", uuidText(QUuid::createUuid())},
            {"lender_id", uuidText(me)},
            {"requester_id", uuidText(friendID)},
            {"requester_name", "<b>Bo</b>"},
            {"requester_email", "bo@x.org"},
            {"book_title", title},
            {"status", status},
            {"created_at", "2026-04-01T10:00:00Z"}};
}

} // namespace

// The Lending Requests screen over a scripted backend.
class TestLendingRequestsView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // A fixed time, 30 days after the created_at of the rows, so the library starts from the
        // same date on each run.
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_fixture = std::make_unique<ViewFixture>();
        m_cloud = std::make_unique<FakeCloudSession>();
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
    }
    void cleanup()
    {
        // The view goes first because it was given references to the others, and the store goes
        // before the session it was built on.
        m_view.reset();
        m_store.reset();
        m_cloud.reset();
        m_fixture.reset();
        m_library.reset();
    }

    void signedOutAsksToSignIn()
    {
        makeView();
        QVERIFY(m_view->findChild<QWidget *>(QStringLiteral("signInCard")));
        QVERIFY(!m_view->actions().contains(m_view->refreshAction()));
        QVERIFY(labelTexts().contains(QStringLiteral("Sign In to See Requests")));
        // The picture is saved only when the variable names a folder; the checks above run either
        // way.
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty())
            m_view->grab().save(folder + QStringLiteral("/lendingrequests-signedout.png"));
    }

    void signedInWithoutRequestsSaysSo()
    {
        signIn();
        makeView();
        answerRequests({});
        QTRY_VERIFY(m_view->findChild<QWidget *>(QStringLiteral("noRequestsCard")));
        QVERIFY(m_view->actions().contains(m_view->refreshAction()));
    }

    // Remote names and titles are shown as they were sent, never as markup.
    void rowsShowTheRequestAsPlainText()
    {
        signIn();
        m_library->book(QStringLiteral("Dune"), QStringLiteral("Frank"));
        makeView();
        // One book meets two requests. The title with tags matches nothing, while "dune" matches
        // "Dune" regardless of case and brings in the author "Frank". Hence two decline buttons
        // but one approve button.
        answerRequests({requestRow(QStringLiteral("<i>Dune</i>")), requestRow(QStringLiteral("dune"))});
        QTRY_COMPARE(m_view->findChildren<SubtleButton *>(QStringLiteral("declineButton")).size(), 2);
        const QStringList texts = labelTexts();
        QVERIFY(texts.contains(QStringLiteral("<b>Bo</b> asked to borrow this book")));
        QVERIFY(texts.contains(QStringLiteral("This title is not currently in your library.")));
        QVERIFY(texts.contains(QStringLiteral("Frank")));
        // QLabel's default format guesses from the text and would render the tags, so each label
        // on the screen has to be set to plain text explicitly.
        for (QLabel *label : m_view->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(m_view->findChildren<SubtleButton *>(QStringLiteral("approveButton")).size(), 1);
    }

    // Return and Escape on the focused Decline button decline nothing; a click does.
    void onlyAClickDeclines()
    {
        signIn();
        makeView();
        answerRequests({requestRow(QStringLiteral("Dune"))});
        SubtleButton *decline = nullptr;
        // The assignment inside the condition is intended: the lookup is repeated until the rows
        // are built, and the button found last stays in the pointer.
        QTRY_VERIFY((decline = m_view->findChild<SubtleButton *>(QStringLiteral("declineButton"))));
        m_view->activateWindow();
        decline->setFocus();
        QTest::keyClick(decline, Qt::Key_Return);
        QTest::keyClick(decline, Qt::Key_Enter);
        QTest::keyClick(decline, Qt::Key_Escape);
        // A decline queues its call at once, as the click below shows, so a count of zero right
        // after the keys means that none of them triggered it.
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        QTest::mouseClick(decline, Qt::LeftButton);
        QCOMPARE(m_cloud->client().pendingCount(), 1);
        QVERIFY(m_cloud->client().pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/borrow_requests")));
        // Compared byte for byte, so the update may carry the new status and no other column.
        QCOMPARE(m_cloud->client().pendingCall(0).body, QByteArray(R"({"status":"declined"})"));
    }

    // While one approval runs every button of every row waits.
    void approvingDisablesEveryButton()
    {
        signIn();
        // Both requests need a matching book, or there would be no second approve button to test.
        m_library->book(QStringLiteral("Dune"));
        m_library->book(QStringLiteral("Emma"));
        makeView();
        answerRequests({requestRow(QStringLiteral("Dune")), requestRow(QStringLiteral("Emma"))});
        QTRY_COMPARE(m_view->findChildren<SubtleButton *>(QStringLiteral("approveButton")).size(), 2);
        QTest::mouseClick(m_view->findChildren<SubtleButton *>(QStringLiteral("approveButton")).front(),
                          Qt::LeftButton);
        // The click starts the approval synchronously: the id is set and the accept call is queued
        // before any event is processed.
        QVERIFY(m_view->approvingRequestID().has_value());
        QVERIFY(m_cloud->client().pendingCall(0).target.contains(QStringLiteral("accept_borrow_request")));
        // A second press before the rows are rebuilt lends nothing more.
        QVERIFY(everyButtonIsDisabled());
        // Calls approve() directly, past the disabled buttons, with another request and a book of
        // its own. The count staying at one shows that the method itself refuses a second approval
        // while one is running.
        m_view->approve(m_view->openRequests().back(), *m_library->book(QStringLiteral("Extra")));
        QCOMPARE(m_cloud->client().pendingCount(), 1);
        // Lets the pending rebuild run. The new buttons have to come up disabled as well, not just
        // those that were there at the click.
        QCoreApplication::processEvents();
        QVERIFY(everyButtonIsDisabled());
        // The failure clears the approving id at once, but the buttons come back only with the
        // next rebuild, so that check retries.
        m_cloud->client().fail(0, BackendError{400, {}, QStringLiteral("no"), {}, {}});
        QVERIFY(!m_view->approvingRequestID().has_value());
        QTRY_VERIFY(std::ranges::any_of(m_view->findChildren<SubtleButton *>(QStringLiteral("approveButton")),
                                        [](const SubtleButton *button) { return button->isEnabled(); }));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("stained glass") << "stainedGlass";
        QTest::newRow("classic") << "classic";
    }
    void screenshots()
    {
        QFETCH(QString, style);
        const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS");
        // Without a folder there is nothing to save, so the test is reported as skipped and not as
        // passed.
        if (folder.isEmpty())
            QSKIP("Set QUILLORY_SCREENSHOTS to a folder to save the screen.");
        // Set before the view is built, so that the view is created under the chosen style.
        m_fixture->preferences().setValue("appearanceStyle", style);
        signIn();
        m_library->book(QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        Book *lent = m_library->book(QStringLiteral("Emma"), {}, 0);
        Q_UNUSED(lent);
        makeView();
        // Middlemarch has no book in the library and the last request is already accepted, so the
        // picture shows more than rows waiting for approval.
        answerRequests({requestRow(QStringLiteral("Dune")), requestRow(QStringLiteral("Emma")),
                        requestRow(QStringLiteral("Middlemarch")), requestRow(QStringLiteral("dune"), "accepted")});
        // Gives the event loop time to rebuild and lay out the rows before the screen is grabbed.
        QTest::qWait(50);
        m_view->grab().save(folder + QStringLiteral("/lendingrequests-") + style + QStringLiteral(".png"));
    }

private:
    void signIn() { QVERIFY(m_cloud->signIn(me, m_library->context())); }
    // Call this after signIn() and after adding the books: show() starts the refresh, and a
    // signed-out view shows the sign-in card instead.
    void makeView()
    {
        // Filled by position, so the order has to follow the fields of ViewEnvironment. The
        // entries come from the fixtures, which must outlive the view.
        const ViewEnvironment environment{m_library->context(),       m_fixture->preferences(),
                                          m_cloud->session(),         *m_store,
                                          m_fixture->updateChecker(), m_fixture->reminders(),
                                          m_fixture->lending(),       m_fixture->scrollState(),
                                          m_fixture->covers(),        nullptr};
        m_view = std::make_unique<LendingRequestsView>(environment);
        m_view->resize(700, 560);
        m_view->show();
    }
    // The refresh the screen starts when shown: requests, then the loans.
    void answerRequests(const QJsonArray &rows)
    {
        // Both answers go to index 0, because an answered call leaves the queue and the loans call
        // is then at its front. The final check for an empty queue lets the tests count later
        // calls from zero.
        FakeBackendClient &fake = m_cloud->client();
        QVERIFY(fake.pendingCount() >= 1);
        QVERIFY(fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/borrow_requests")));
        fake.answerJson(0, QJsonDocument(rows).toJson());
        QVERIFY(fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        fake.answerJson(0, "[]");
        QCOMPARE(fake.pendingCount(), 0);
    }
    // An empty list gives false: none_of is true for no elements, so a screen without buttons
    // would otherwise pass as fully disabled.
    bool everyButtonIsDisabled() const
    {
        const QList<SubtleButton *> buttons = m_view->findChildren<SubtleButton *>();
        return !buttons.isEmpty() &&
               std::none_of(buttons.cbegin(), buttons.cend(), [](const SubtleButton *b) { return b->isEnabled(); });
    }
    // findChildren searches the whole widget tree, so labels nested inside cards and rows are
    // included.
    QStringList labelTexts() const
    {
        QStringList texts;
        for (QLabel *label : m_view->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Declared in the order they depend on each other, so that destruction in reverse ends the
    // view first and the library last.
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
    std::unique_ptr<LendingRequestsView> m_view;
};

QTEST_MAIN(TestLendingRequestsView)
#include "tst_lendingrequestsview.moc"
