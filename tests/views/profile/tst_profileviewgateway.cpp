#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "platform/desktop/preferences.h"
#include "services/backup/backupservice.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"
#include "support/viewfixture.h"
#include "views/profile/profileview.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// Requests go through a real database and gateway; under a sanitizer on a busy machine they can take seconds.
constexpr int requestWait = 30000;

// The cloud profile screen signing in, saving and signing out against the loopback gateway, the code taken
// from the gateway as the sandbox prints it.
class TestProfileViewGateway : public QObject {
    Q_OBJECT

private:
    template <class T> T *child(const char *name) const { return m_screen->findChild<T *>(QString::fromLatin1(name)); }
    static void type(QLineEdit *field, const QString &text)
    {
        field->setText(text);
        emit field->textEdited(text);
    }

private slots:
    void initTestCase()
    {
        // A data folder of this test's own: the restore tests block and clear the backups folder, which
        // other tests running at the same time would otherwise share.
        QVERIFY(m_home.isValid());
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QDir(m_home.path()).filePath(QString::fromLatin1(variable)).toUtf8());
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        QVERIFY2(m_gateway, qPrintable(error));
        m_gateway->setCodeObserver([this](const QString &email, const QString &code) { m_printed[email] = code; });
        m_fixture = std::make_unique<ViewFixture>();
        // The fixture turns on the shared test folders; this test keeps to its own (above).
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(BackupService::backupsFolderPath().startsWith(m_home.path()));
        BackendClientConfiguration configuration{m_gateway->url(), m_gateway->apiKey(), true, {}};
        m_session = std::make_unique<CloudSession>(
            std::make_unique<NetworkBackendClient>(configuration, std::make_shared<MemoryAuthStorage>()),
            m_fixture->preferences(), &m_fixture->reminders());
        m_loans = std::make_unique<SharedLoanStore>(*m_session);
        m_screen = std::make_unique<ProfileView>(m_fixture->environment(*m_session, *m_loans));
        m_screen->show();
    }
    void cleanup()
    {
        m_screen.reset();
        m_loans.reset();
        m_session.reset();
        m_fixture.reset();
        m_gateway.reset();
        m_printed.clear();
    }

    // An address typed into About You reaches the sign-in form, whose Send Code is ready for it at once.
    void theAboutYouAddressCanBeSentACode()
    {
        auto *send = child<QPushButton>("sendCodeButton");
        QVERIFY(!send->isEnabled());
        type(child<QLineEdit>("emailField"), QStringLiteral("ann@x.org"));
        QCOMPARE(child<QLineEdit>("cloudEmailField")->text(), QStringLiteral("ann@x.org"));
        QVERIFY(send->isEnabled());
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->cloudCodeWasSent(), requestWait);
        QVERIFY(m_printed.contains(QStringLiteral("ann@x.org")));
    }

    void signsInSavesAndSignsOutThroughTheScreen()
    {
        type(child<QLineEdit>("cloudEmailField"), QStringLiteral(" Ann@X.org "));
        child<QPushButton>("sendCodeButton")->click();
        QVERIFY(m_screen->cloudBusy());
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->cloudCodeWasSent(), requestWait);
        QVERIFY(!m_screen->cloudBusy());
        QVERIFY(m_printed.contains(QStringLiteral("ann@x.org")));

        // A wrong code is refused and stays in the field.
        QString wrong = m_printed.value(QStringLiteral("ann@x.org"));
        wrong[0] = wrong[0] == u'9' ? u'0' : QChar(wrong[0].unicode() + 1);
        type(child<QLineEdit>("cloudCodeField"), wrong);
        QTest::keyClick(child<QLineEdit>("cloudCodeField"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->cloudError(), requestWait);
        QCOMPARE(m_screen->cloudCode(), wrong);
        QVERIFY(!m_session->isSignedIn());

        type(child<QLineEdit>("cloudCodeField"), m_printed.value(QStringLiteral("ann@x.org")));
        QTest::keyClick(child<QLineEdit>("cloudCodeField"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isSignedIn() && !m_screen->cloudBusy(), requestWait);
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("account"));
        QCOMPARE(m_screen->cloudStatus(),
                 std::optional<QString>(QStringLiteral("Signed in. Shared loans can now sync with this account.")));
        QCOMPARE(m_screen->cloudEmail(), QStringLiteral("ann@x.org"));

        // The lending period goes to the account's profile.
        auto *picker = child<QComboBox>("lendingPeriodPicker");
        picker->setCurrentIndex(picker->findData(39));
        emit picker->activated(picker->currentIndex());
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->cloudStatus(),
                                  std::optional<QString>(QStringLiteral("Default lending period saved.")), requestWait);
        QCOMPARE(m_session->profile()->defaultLendingWeeks, qint64(39));

        type(child<QLineEdit>("displayNameField"), QStringLiteral("  Orlen   Vale "));
        child<QPushButton>("saveCloudProfileButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->cloudStatus(),
                                  std::optional<QString>(QStringLiteral("Cloud profile saved.")), requestWait);
        QCOMPARE(m_session->profile()->displayName, std::optional<QString>(QStringLiteral("Orlen   Vale")));
        QCOMPARE(m_fixture->preferences().profileName(), QStringLiteral("  Orlen   Vale "));

        child<QPushButton>("signOutButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->isSignedIn() && !m_screen->cloudBusy(), requestWait);
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("signIn"));
        QCOMPARE(m_screen->sendButtonTitle(), QStringLiteral("Send Code"));
    }

private:
    QTemporaryDir m_home;
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<CloudSession> m_session;
    std::unique_ptr<SharedLoanStore> m_loans;
    std::unique_ptr<ProfileView> m_screen;
    QHash<QString, QString> m_printed;
};

QTEST_MAIN(TestProfileViewGateway)
#include "tst_profileviewgateway.moc"
