/*
 * Checks what the cloud status display says in each state and that it follows a live session. A
 * table drives the pure rules, which turn state, last sync time, e-mail and locale into an icon, a
 * title and a detail. A second test builds a full and a compact view on one session with a fake
 * backend, then moves the session along by sending a code, answering it and recording a failure.
 * Both views have to show the same words throughout.
 */
#include "services/cloud/cloudsession.h"
#include "support/fakebackendclient.h"
#include "support/memorylibrary.h"
#include "support/viewfixture.h"
#include "views/common/cloudsyncstatusrules.h"
#include "views/common/cloudsyncstatusview.h"

#include <QLabel>
#include <QtTest>

using namespace tomekeeper;

class TestCloudSyncStatusView : public QObject {
    Q_OBJECT

private slots:
    // An empty symbol in a row means that a spinner is shown in place of an icon, which holds for
    // connecting and syncing. The kind travels as an int and is cast back in the test.
    void eachStateHasItsIconTitleAndDetail_data()
    {
        using Kind = CloudSyncState::Kind;
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        // A sync time and an e-mail are both given here, to show that neither replaces the detail
        // of this state.
        QTest::newRow("not configured") << int(Kind::notConfigured) << "" << true << "a@x.org"
                                        << "cloud.slash.fill"
                                        << "Cloud not configured"
                                        << "Supabase credentials are missing";
        QTest::newRow("signed out") << int(Kind::signedOut) << "" << false << ""
                                    << "person.crop.circle.badge.questionmark"
                                    << "Sign in to sync"
                                    << "Use your email code in My Profile";
        QTest::newRow("connecting") << int(Kind::connecting) << "" << false << ""
                                    << ""
                                    << "Connecting\u2026"
                                    << "Checking your Quillory account";
        QTest::newRow("syncing") << int(Kind::syncing) << "" << false << ""
                                 << ""
                                 << "Syncing\u2026"
                                 << "Updating your library and shared loans";
        // The detail has an order of preference, shown by this row and the next two: the last sync
        // time wins over the e-mail, the e-mail over the general sentence. 21:05 reads as 9:05 PM
        // in the US locale, with no date even though the sync was the day before.
        QTest::newRow("connected, synced yesterday") << int(Kind::connected) << "" << true << "a@x.org"
                                                     << "checkmark.icloud.fill"
                                                     << "Cloud connected"
                                                     << "Last synced 9:05 PM";
        QTest::newRow("connected, e-mail") << int(Kind::connected) << "" << false << "a@x.org"
                                           << "checkmark.icloud.fill"
                                           << "Cloud connected"
                                           << "a@x.org";
        QTest::newRow("connected, nothing yet") << int(Kind::connected) << "" << false << ""
                                                << "checkmark.icloud.fill"
                                                << "Cloud connected"
                                                << "Your library and wishlist are ready to sync";
        QTest::newRow("needs attention") << int(Kind::needsAttention) << "<b>Offline</b>" << false << ""
                                         << "exclamationmark.icloud.fill"
                                         << "Sync needs attention"
                                         << "<b>Offline</b>";
        // An empty message stays empty and no standard text takes its place. The row above shows
        // that markup in a message is passed on unchanged.
        QTest::newRow("needs attention, empty") << int(Kind::needsAttention) << "" << false << ""
                                                << "exclamationmark.icloud.fill"
                                                << "Sync needs attention"
                                                << "";
    }
    void eachStateHasItsIconTitleAndDetail()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, synced);
        QFETCH(QString, email);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        MemoryLibrary library(QDateTime(QDate(2026, 5, 2), QTime(10, 0), QTimeZone::utc()));
        const std::optional<QDateTime> lastSync =
            synced ? std::optional(QDateTime(QDate(2026, 5, 1), QTime(21, 5), QTimeZone::utc())) : std::nullopt;
        const auto shown = CloudSyncStatusRules::presentation(
            CloudSyncState{CloudSyncState::Kind(kind), message}, lastSync,
            email.isEmpty() ? std::nullopt : std::optional(email), QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(shown.spinner, symbol.isEmpty());
        QCOMPARE(shown.symbol, symbol);
        QCOMPARE(shown.title, title);
        // Newer locale data puts a narrow no-break space, U+202F, before PM. It is turned into a
        // plain space so that the comparison holds with older and newer Qt.
        QCOMPARE(QString(shown.detail).replace(QChar(0x202F), QLatin1Char(0x20)), detail);
    }

    void followsTheSessionInBothForms()
    {
        ViewFixture fixture;
        QTemporaryDir folder;
        auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
        auto fake = std::make_unique<FakeBackendClient>();
        // The pointer is taken before the client moves into the session, as the test still has to
        // steer it afterwards. It is valid for as long as the session lives.
        FakeBackendClient *client = fake.get();
        CloudSession session(std::move(fake), *preferences, nullptr);
        // The views come after the session and the session after its preferences, so they are
        // destroyed in the reverse order and none outlives what it was built on.
        CloudSyncStatusView full(session, false);
        CloudSyncStatusView compact(session, true);
        full.resize(300, 60);
        compact.resize(120, 40);
        QCOMPARE(full.title(), QStringLiteral("Sign in to sync"));
        // The request stays open until the fake answers, which holds the session in the connecting
        // state long enough to look at it.
        session.sendCode(QStringLiteral("ann@x.org"), [](const std::optional<CloudFailure> &) {});
        QCOMPARE(full.title(), QStringLiteral("Connecting\u2026"));
        QCOMPARE(compact.title(), full.title());
        // The accessible name joins title and detail with a full stop and a space, hence the stop
        // right after the ellipsis.
        QCOMPARE(full.accessibleName(), QStringLiteral("Connecting\u2026. Checking your Quillory account"));
        // The views are never shown, so isVisible() would be false in any case; isVisibleTo()
        // tells whether the spinner would appear along with its view.
        QVERIFY(full.findChild<QWidget *>(QStringLiteral("cloudSyncStatusSpinner"))->isVisibleTo(&full));
        // An answered code request is not yet a sign-in, so the title goes back to the signed-out
        // one.
        client->answer(0);
        QCOMPARE(full.title(), QStringLiteral("Sign in to sync"));
        // Backend text stays plain text, and the compact form cuts it to one line.
        session.recordFailure(QStringLiteral("<b>A very long message from the service about what went wrong</b>"));
        QCOMPARE(full.findChild<QLabel *>(QStringLiteral("cloudSyncStatusDetail"))->textFormat(), Qt::PlainText);
        // Whatever the narrow form cuts when drawing, detail() still returns the whole text in
        // both forms.
        QCOMPARE(compact.detail(), full.detail());
    }
};

QTEST_MAIN(TestCloudSyncStatusView)
#include "tst_cloudsyncstatusview.moc"
