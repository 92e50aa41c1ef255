/*
 * Builds a real ContentView over a ViewFixture and looks up its widgets by object name, taking the
 * expected outcome from the compile-time constant buildconfig::cloudEdition. The sync test opens
 * no window: it starts SectionScreens::syncEverything on a fake session, answers the queued
 * backend calls one at a time and checks the order they came in. The screen table hands the
 * edition to SectionScreens::make as an argument, so the rows of both editions run in either
 * build.
 */
#include "buildconfig.h"
#include "models/borrower.h"
#include "services/cloud/sharedloanstore.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/common/cloudsyncstatusview.h"
#include "views/window/cloudsidebarfooter.h"
#include "views/window/contentview.h"
#include "views/window/launchtask.h"
#include "views/window/sectionscreens.h"

#include <QLabel>
#include <QListView>
#include <QtTest>

using namespace tomekeeper;

// What each edition puts in the window: the sidebar's footer, the Lending Requests row and the screens of
// Friends and My Profile. Runs in both builds.
class TestEditionWiring : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. LaunchTask's state belongs
    // to the process, so it would otherwise carry over from one test to the next.
    void init() { LaunchTask::resetForTesting(); }

    void theFooterShowsTheEdition()
    {
        // Declared before the window so that it is destroyed after it; the window works on the
        // fixture's environment.
        ViewFixture fixture;
        ContentView window(fixture.environment());
        auto *cloudFooter = window.findChild<CloudSidebarFooter *>(QStringLiteral("sidebarFooter"));
        // Outside a template both branches are still compiled, so CloudSidebarFooter has to be
        // declared in either build. The constant decides just which checks run.
        if constexpr (buildconfig::cloudEdition) {
            QVERIFY(cloudFooter);
            QVERIFY(!window.findChild<QLabel *>(QStringLiteral("sidebarFooterLabel")));
            // The fixture's session has no backend client.
            QCOMPARE(cloudFooter->status()->title(), QStringLiteral("Cloud not configured"));
            QCOMPARE(cloudFooter->toolTip(),
                     QStringLiteral("Cloud sync status \u2014 open My Profile to manage your account"));
            QCOMPARE(cloudFooter->accessibleName(),
                     QStringLiteral("Cloud not configured. Supabase credentials are missing"));
            // Starting from another section makes the change to Profile provably the click's
            // doing.
            window.setSelection(SidebarItem::Inventory);
            cloudFooter->click();
            QCOMPARE(window.selection(), SidebarItem::Profile);
        } else {
            QVERIFY(!cloudFooter);
            QVERIFY(window.findChild<QLabel *>(QStringLiteral("sidebarFooterLabel")));
        }
    }

    void lendingRequestsIsListedOnlyInTheCloudEdition()
    {
        ViewFixture fixture;
        ContentView window(fixture.environment());
        const auto *sidebar = window.findChild<QListView *>(QStringLiteral("sidebar"));
        QStringList titles;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row)
            titles << sidebar->model()->index(row, 0).data().toString();
        // Comparing with the constant checks both directions: the row must be present in one
        // edition and absent in the other.
        QCOMPARE(titles.contains(QStringLiteral("Lending Requests")), buildconfig::cloudEdition);
    }

    // Sync Everything: the personal library, then the libraries of the people listed once it has ended
    // (one it brought in included, one taken off the list left out), then the shared loans.
    void syncEverythingRunsEachSyncAfterTheOneBefore()
    {
        ViewFixture fixture;
        FakeCloudSession cloud;
        QVERIFY(
            cloud.signIn(QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")), fixture.context()));
        fixture.context()
            .insert(std::make_unique<Borrower>(QStringLiteral("Cy"), QStringLiteral("cy@x.org")))
            ->setIsRemoved(true);
        SharedLoanStore store(cloud.session());
        SectionScreens::syncEverything(cloud.session(), store, fixture.context());
        FakeBackendClient &fake = cloud.client();
        QStringList order;
        QList<QByteArray> libraries;
        // The limit of 50 keeps a sync that goes on queuing calls from hanging the test; calls
        // left over then fail the pending count check at the end.
        for (int step = 0; step < 50 && fake.pendingCount() > 0; ++step) {
            // Drops the query, so "/rest/v1/borrowers?x=1" is recorded as "/rest/v1/borrowers".
            const QString target = fake.pendingCall(0).target.section(QLatin1Char('?'), 0, 0);
            order.append(target);
            if (target == QLatin1String("/rest/v1/rpc/get_mutual_friend_library"))
                libraries.append(fake.pendingCall(0).body);
            // An empty body tells the read of the table from a write to it. The read brings in Bo,
            // who is not in the local data beforehand, so a later request for Bo's library proves
            // that the friends were listed after the personal sync.
            if (target == QLatin1String("/rest/v1/borrowers") && fake.pendingCall(0).body.isEmpty())
                fake.answerJson(0, R"([{"id":"dddddddd-0000-0000-0000-000000000004","user_id":)"
                                   R"("aaaaaaaa-0000-0000-0000-000000000001","name":"Bo","contact_info":"bo@x.org",)"
                                   R"("date_added":"2026-01-01T10:00:00.000Z","is_removed":false}])");
            else if (target == QLatin1String("/rest/v1/rpc/list_mutual_cloud_friends"))
                fake.answerJson(0, R"([{"friend_user_id":"bbbbbbbb-0000-0000-0000-000000000002",)"
                                   R"("friend_name":"bo","friend_email":"bo@x.org"},)"
                                   R"({"friend_user_id":"cccccccc-0000-0000-0000-000000000003",)"
                                   R"("friend_name":"cy","friend_email":"cy@x.org"}])");
            else
                fake.answerJson(0, "[]");
        }
        // If the friends were never listed this is -1, and the next check fails because no index
        // is below -1.
        const qsizetype friends = order.indexOf(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends"));
        QVERIFY(order.lastIndexOf(QStringLiteral("/rest/v1/borrowers")) < friends);
        QCOMPARE(order.at(friends + 1), QStringLiteral("/rest/v1/rpc/get_mutual_friend_library"));
        // Two friends were answered but one library was asked for: Bo's, with Cy left out.
        QCOMPARE(libraries.size(), 1);
        QVERIFY(libraries.front().contains("bo@x.org"));
        QCOMPARE(order.last(), QStringLiteral("/rest/v1/shared_loans"));
        QCOMPARE(fake.pendingCount(), 0);
        QCOMPARE(cloud.session().activeSyncCount(), 0);
    }

    void eachEditionHasItsScreens_data()
    {
        QTest::addColumn<bool>("cloudEdition");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("screen");
        // The item travels through the table as an int and is cast back to SidebarItem in the
        // test.
        QTest::newRow("Hollin Friends") << false << int(SidebarItem::Friends) << "borrowersView";
        QTest::newRow("Hollin My Profile") << false << int(SidebarItem::Profile) << "localProfileView";
        QTest::newRow("cloud Friends") << true << int(SidebarItem::Friends) << "friendsView";
        QTest::newRow("cloud My Profile") << true << int(SidebarItem::Profile) << "profileView";
        QTest::newRow("cloud Lending Requests") << true << int(SidebarItem::LendingRequests) << "lendingRequestsView";
    }
    void eachEditionHasItsScreens()
    {
        QFETCH(bool, cloudEdition);
        QFETCH(int, item);
        QFETCH(QString, screen);
        ViewFixture fixture;
        // The unique_ptr owns the screen and, being declared after the fixture, deletes it while
        // the environment still exists.
        std::unique_ptr<QWidget> made(SectionScreens::make(SidebarItem(item), fixture.environment(), {}, cloudEdition));
        QCOMPARE(made->objectName(), screen);
    }
};

QTEST_MAIN(TestEditionWiring)
#include "tst_editionwiring.moc"
