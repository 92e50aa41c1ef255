#include "app/tomekeeperapp.h"
#include "buildconfig.h"
#include "platform/backend/memoryauthstorage.h"
#include "services/cloud/cloudsession.h"
#include "views/window/contentview.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// A cloud build made with both backend settings has a client of its own; every other build has none.
constexpr bool configuredBuild =
    buildconfig::cloudEdition && *buildconfig::cloudBackendURL != '\0' && *buildconfig::cloudPublishableKey != '\0';

} // namespace

// Whether the application creates a backend client: only the cloud edition, and only with settings.
class TestCloudWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theBuildSettingsDecideTheClient()
    {
        TomekeeperApp app;
        QVERIFY(app.start());
        QCOMPARE(app.cloudSession().hasBackendClient(), configuredBuild);
        if constexpr (configuredBuild) {
            QVERIFY(app.cloudSession().syncState().kind != CloudSyncState::Kind::notConfigured);
        } else {
            QCOMPARE(app.cloudSession().syncState().kind, CloudSyncState::Kind::notConfigured);
            app.window();
            QVERIFY(app.window().findChildren<QNetworkAccessManager *>().isEmpty());
            QVERIFY(qApp->findChildren<QNetworkAccessManager *>().isEmpty());
        }
    }

    void aClientExistsOnlyInTheCloudEdition()
    {
        TomekeeperApp app;
        app.setCloudClientSettings(
            {BackendClientConfiguration{
                 QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("sb_publishable_test"), true, {}},
             std::make_shared<MemoryAuthStorage>()});
        QVERIFY(app.start());
        QCOMPARE(app.cloudSession().hasBackendClient(), buildconfig::cloudEdition);
        if constexpr (!buildconfig::cloudEdition) {
            // The Hollin Edition creates no network access at all for the cloud.
            QVERIFY(app.cloudSession().findChildren<QNetworkAccessManager *>().isEmpty());
            QCOMPARE(app.cloudSession().syncState().kind, CloudSyncState::Kind::notConfigured);
        } else {
            QCOMPARE(app.cloudSession().syncState().kind, CloudSyncState::Kind::signedOut);
        }
    }
};

QTEST_MAIN(TestCloudWiring)
#include "tst_cloudwiring.moc"
