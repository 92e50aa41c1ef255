#include "platform/preferences.h"
#include "services/cloudsession.h"
#include "services/sharedloanstore.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakebackendclient.h"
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
        QTemporaryDir folder;
        auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        FakeBackendClient *client = fake.get();
        CloudSession session(std::move(fake), *preferences, nullptr);
        SharedLoanStore store(session);
        QWidget screen;
        new SharedLoanRefreshLoop(screen, session, store, library.context());

        screen.show();
        QCOMPARE(client->pendingCount(), 0); // signed out: nothing is asked
        screen.hide();

        const QUuid user = QUuid::createUuid();
        client->user = AuthUser{user, QStringLiteral("ann@x.org")};
        session.verifyCode(QStringLiteral("123456"), QStringLiteral("ann@x.org"), library.context(),
                           [](const std::optional<CloudFailure> &, bool) {});
        client->answer(0);
        client->answerJson(
            0,
            QJsonDocument(QJsonObject{{"user_id", uuidText(user)}, {"email", "ann@x.org"}, {"default_loan_weeks", 26}})
                .toJson());
        QVERIFY(session.isSignedIn());
        QCOMPARE(client->pendingCount(), 0); // not shown: nothing is asked

        screen.show();
        QCOMPARE(client->pendingCount(), 1);
        QVERIFY(client->pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/shared_loans")));
        QVERIFY(store.isLoading());
        client->answerJson(0, "[]");
        QVERIFY(!store.isLoading());
    }
};

QTEST_MAIN(TestSharedLoanRefreshLoop)
#include "tst_sharedloanrefreshloop.moc"
