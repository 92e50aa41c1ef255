#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "views/common/sharedloanrefreshloop.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <QWidget>

using namespace tomekeeper;

// A screen's shared loans refresh when it appears, while someone is signed in.
class TestSharedLoanRefreshLoop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void refreshesWhenShownAndSignedIn()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeCloudSession cloud;
        FakeBackendClient *client = &cloud.client();
        CloudSession &session = cloud.session();
        SharedLoanStore store(session);
        QWidget screen;
        new SharedLoanRefreshLoop(screen, session, store, library.context());

        screen.show();
        QCOMPARE(client->pendingCount(), 0); // signed out: nothing is asked
        screen.hide();

        QVERIFY(cloud.signIn(QUuid::createUuid(), library.context()));
        QVERIFY(session.isSignedIn());
        QCOMPARE(client->pendingCount(), 0); // not shown: nothing is asked

        screen.show();
        QCOMPARE(client->pendingCount(), 1);
        QVERIFY(client->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        QVERIFY(store.isLoading());
        client->answerJson(0, "[]");
        QVERIFY(!store.isLoading());
    }

    // The next refresh starts a pause after the last one ended, never beside a slow one; hiding the screen
    // ends the loop.
    void pausesAfterEachRefresh()
    {
        MemoryLibrary library(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        FakeCloudSession cloud;
        FakeBackendClient *client = &cloud.client();
        SharedLoanStore store(cloud.session());
        QVERIFY(cloud.signIn(QUuid::createUuid(), library.context()));
        QWidget screen;
        auto *loop = new SharedLoanRefreshLoop(screen, cloud.session(), store, library.context());
        loop->setInterval(std::chrono::milliseconds(20));

        screen.show();
        QCOMPARE(client->pendingCount(), 1);
        QTest::qWait(100);
        QCOMPARE(client->pendingCount(), 1); // the slow first refresh is not overtaken
        client->answerJson(0, "[]");
        QTRY_COMPARE(client->pendingCount(), 1);
        QVERIFY(!store.isLoading()); // the loop's later refreshes show no spinner
        client->answerJson(0, "[]");
        QTRY_COMPARE(client->pendingCount(), 1);

        screen.hide();
        client->answerJson(0, "[]");
        QTest::qWait(100);
        QCOMPARE(client->pendingCount(), 0);
    }
};

QTEST_MAIN(TestSharedLoanRefreshLoop)
#include "tst_sharedloanrefreshloop.moc"
