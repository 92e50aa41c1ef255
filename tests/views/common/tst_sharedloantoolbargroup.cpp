/*
 * Checks a pair of toolbar actions that join a screen's own actions on sign-in and leave them on
 * sign-out. Each test gets a fresh library, cloud session, store and screen, and builds the group
 * on them. A fake backend holds the requests, so a test can look at the Refresh action while the
 * store is loading and again once the answer is in. The last test puts the screen into the top bar
 * and checks the width and the text colours of the status there.
 */
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "support/fakecloudsession.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/common/cloudsyncstatusview.h"
#include "views/common/sharedloantoolbargroup.h"
#include "views/common/stainedglasstopbar.h"

#include <QAction>
#include <QLabel>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#include <QWidgetAction>

using namespace tomekeeper;

// The sync status and Refresh that lead a lending screen's toolbar while someone is signed in.
class TestSharedLoanToolbarGroup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before each test function, so pending calls are counted from 0 every time.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
        m_cloud = std::make_unique<FakeCloudSession>();
        // The store is built on the cloud's session, so the cloud has to exist first.
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
        m_screen = std::make_unique<QWidget>();
        m_own = new QAction(QStringLiteral("Own"), m_screen.get());
        m_screen->addAction(m_own);
    }
    void cleanup()
    {
        // The reverse of init: the screen, which carries the group, goes before the store and
        // session it was given, and the store goes before the cloud that owns its session.
        m_screen.reset();
        m_store.reset();
        m_cloud.reset();
        m_library.reset();
    }

    void onlyWhileSignedIn()
    {
        auto *group = new SharedLoanToolbarGroup(*m_screen, m_cloud->session(), *m_store, m_library->context());
        QCOMPARE(m_screen->actions(), QList<QAction *>{m_own});

        QVERIFY(m_cloud->signIn(QUuid::createUuid(), m_library->context()));
        // The group's actions lead, although the screen's own action was added long before them.
        const QList<QAction *> expected{group->statusAction(), group->refreshAction(), m_own};
        QCOMPARE(m_screen->actions(), expected);
        QCOMPARE(group->refreshAction()->text(), QStringLiteral("Refresh"));

        QVERIFY(m_cloud->signOut(m_library->context()));
        QCOMPARE(m_screen->actions(), QList<QAction *>{m_own});
    }

    void refreshWaitsForASpinnerRefresh()
    {
        QVERIFY(m_cloud->signIn(QUuid::createUuid(), m_library->context()));
        // Made after the sign-in here, so the group has to take up the current state and cannot
        // rely on being told of a change.
        auto *group = new SharedLoanToolbarGroup(*m_screen, m_cloud->session(), *m_store, m_library->context());
        QAction *refresh = group->refreshAction();
        QVERIFY(m_screen->actions().contains(refresh));
        QVERIFY(refresh->isEnabled());

        FakeBackendClient &fake = m_cloud->client();
        refresh->trigger();
        QCOMPARE(fake.pendingCount(), 1);
        QVERIFY(fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        QVERIFY(m_store->isLoading());
        // The action is off for as long as the store reports loading, which keeps a second press
        // from sending a second request.
        QVERIFY(!refresh->isEnabled());
        fake.answerJson(0, "[]");
        QVERIFY(refresh->isEnabled());

        // A refresh without the spinner leaves the button alone.
        m_store->refresh(m_library->context(), false);
        // A request is pending at this point too: it is the loading state that disables the
        // action, not the request.
        QVERIFY(refresh->isEnabled());
        fake.answerJson(0, "[]");
    }

    void statusIsCompactInTheTopBar()
    {
        QVERIFY(m_cloud->signIn(QUuid::createUuid(), m_library->context()));
        new SharedLoanToolbarGroup(*m_screen, m_cloud->session(), *m_store, m_library->context());
        ViewFixture fixture;
        StainedGlassTopBar bar(fixture.preferences());
        bar.setScreen(m_screen.get(), false);
        bar.resize(900, StainedGlassTopBar::height);
        // isVisible holds only when the parents are shown as well, so the bar has to be up before
        // the status is checked.
        bar.show();
        auto *status = bar.findChild<CloudSyncStatusView *>();
        QVERIFY(status);
        QVERIFY(status->isVisible());
        QVERIFY(status->width() <= SharedLoanToolbarGroup::statusMaximumWidth);
        QVERIFY(bar.findChild<QToolButton *>());

        // On the dark bar over content the status turns light with the bar's other text.
        const auto ink = [status](const char *name) {
            // The label is looked up on each call, so the colour is the current one. The name must
            // belong to a label, as the result is used without a null check.
            return status->findChild<QLabel *>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
        };
        // Lightness runs from 0 to 255, so a value below 128 is dark text.
        QVERIFY(ink("cloudSyncStatusTitle").lightness() < 128);
        bar.setOverContent(true);
        QTRY_VERIFY(bar.isDark());
        QTRY_VERIFY(ink("cloudSyncStatusTitle").lightness() > 200);
        // The detail line only has to be in the light half, so it may stay dimmer than the title,
        // which must pass 200.
        QVERIFY(ink("cloudSyncStatusDetail").lightness() > 128);
    }

private:
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
    std::unique_ptr<QWidget> m_screen;
    // The screen is its parent and deletes it; init points this at a new action for each test.
    QAction *m_own = nullptr;
};

QTEST_MAIN(TestSharedLoanToolbarGroup)
#include "tst_sharedloantoolbargroup.moc"
