/*
 * Brings a loan store into two failures at once and checks that the alert over the screen shows
 * them one after the other. A fake client holds both requests until the test fails them, in an
 * order of its own choosing. The refresh failure is shown first, and closing it clears that
 * message alone and lets the action's failure follow. After the second closing the store has
 * nothing left to present.
 */
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "views/common/sharedloanalert.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>

using namespace tomekeeper;

// The store's sentences over a screen, one at a time and as plain text; each OK clears the one it showed.
class TestSharedLoanAlert : public QObject {
    Q_OBJECT

private slots:
    // Qt's test mode moves the writable standard paths to test locations, away from the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void eachSentenceIsShownUntilItsOk()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeCloudSession cloud;
        FakeBackendClient *client = &cloud.client();
        CloudSession &session = cloud.session();
        SharedLoanStore store(session);
        QWidget screen;
        screen.resize(500, 400);
        auto *alert = new SharedLoanAlert(screen, store, QStringLiteral("Lent Out"));
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        QVERIFY(cloud.signIn(QUuid::createUuid(), library.context()));
        SharedLoan loan;
        loan.id = QUuid::createUuid();
        // The loan is put in directly, so no request is spent on loading it and the numbering of
        // pending calls starts with the next line.
        store.setLoansForTesting({loan});
        // The order of these two calls fixes the indexes used below: marking as returned is call
        // 0, the refresh is call 1.
        store.markReturned(loan, library.context());
        store.refresh(library.context(), false);
        // The refresh fails first; the action's failure waits for its OK.
        client->fail(1, BackendError::transport(QStringLiteral("<b>offline</b>")));
        // The box is expected as soon as the failure is delivered, without waiting for the event
        // loop.
        QVERIFY(alert->box());
        QCOMPARE(alert->box()->text(), QStringLiteral("<b>offline</b>"));
        QCOMPARE(alert->box()->textFormat(), Qt::PlainText);
        QCOMPARE(alert->box()->windowTitle(), QStringLiteral("Lent Out"));
        // This arrives while the first alert is still open, so it has to wait its turn. The
        // server's LOAN_NOT_RETURNABLE is shown below as a readable sentence, while the transport
        // error kept its own text.
        client->fail(0, BackendError{400, QStringLiteral("P0001"), QStringLiteral("LOAN_NOT_RETURNABLE"), {}, {}});
        QTest::keyClick(alert->box(), Qt::Key_Escape);
        QTRY_VERIFY(alert->box());
        QCOMPARE(alert->box()->text(), QStringLiteral("This loan has already been returned or cannot be changed."));
        // The store keeps the two failures apart, and the first closing may clear only the one
        // from the refresh.
        QVERIFY(!store.errorMessage());
        QVERIFY(store.actionErrorMessage());
        QTest::keyClick(alert->box(), Qt::Key_Return);
        QTRY_VERIFY(!alert->box());
        QVERIFY(!store.presentedErrorMessage());
    }
};

QTEST_MAIN(TestSharedLoanAlert)
#include "tst_sharedloanalert.moc"
