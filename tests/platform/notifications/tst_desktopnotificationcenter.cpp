/*
 * Tests the notification centre over real D-Bus calls, with a recording server in place of the
 * desktop's own. The daemon and both connections are started once and shared, while each test gets
 * a new folder, an empty call list and a clock reset to 08:00 on 4 May 2026. Time moves only when
 * a test assigns the clock, and building another centre on the same folder acts as a restart.
 * Requests go in through add(), wait in the folder's file until due, and come out as recorded
 * Notify calls. Delivery needs the event loop, so results are polled or waited for.
 */
#include "platform/notifications/desktopnotificationcenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tomekeeper;

namespace {

// A fixed zone keeps due times independent of the machine, and its summer-time change is used by
// the last test.
const QTimeZone berlin("Europe/Berlin");

QDateTime local(int y, int m, int d, int h, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), berlin);
}

// The values are passed on unchecked, which lets the refusal tests ask for month 13 or hour 24.
// Minutes stay unset, the notification asks for sound and the trigger does not repeat. The body is
// made from the identifier, so "loan" gives "Body of loan".
NotificationRequest calendarRequest(const QString &identifier, int y, int m, int d, int hour,
                                    const QString &title = QStringLiteral("Book due back"))
{
    DateComponents components;
    components.year = y;
    components.month = m;
    components.day = d;
    components.hour = hour;
    return {identifier,
            {title, QStringLiteral("Body of ") + identifier, true},
            CalendarNotificationTrigger{components, false}};
}

// One recorded Notify call. The fields stand in the order of that slot's arguments, because the
// slot fills them by position.
struct NotifyCall {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

} // namespace

// Stands in for the desktop's notification service and records what it is asked to show.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;
    QList<NotifyCall> calls;
    // Runs on across tests, since init() does not reset it; compare differences, not totals.
    int capabilityQueries = 0;

public slots:
    // Slot names and parameter types here are the D-Bus method names and signatures, so renaming a
    // slot or changing a type would cut the centre off from this server.
    QStringList GetCapabilities()
    {
        ++capabilityQueries;
        return capabilities;
    }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        // The size after appending serves as the identifier, so the first call gets 1. Zero is not
        // a valid notification identifier in the protocol.
        return uint(calls.size());
    }
    void CloseNotification(uint) {}
};

// The centre against a real bus of its own: a private dbus-daemon with the recording server on it.
class TestDesktopNotificationCenter : public QObject {
    Q_OBJECT

private:
    QProcess m_daemon;
    QTemporaryDir m_busFolder;
    // Held by pointer because a connection can be made only once the daemon has printed its
    // address.
    std::unique_ptr<QDBusConnection> m_serverBus;
    std::unique_ptr<QDBusConnection> m_clientBus;
    RecordingNotificationServer m_server;
    // Replaced before each test, but kept between the centres made within one, which is how stored
    // requests outlive a centre.
    std::unique_ptr<QTemporaryDir> m_folder;
    // The time every centre reads through its clock function. Assigning it changes what the centre
    // sees but sends it no signal, so it has to look again by itself.
    QDateTime m_now;

    // The default recheck of a minute is longer than the waits in these tests, so a delivery seen
    // there comes from the centre's other timing. Pass a short interval to test the recheck
    // itself.
    std::unique_ptr<DesktopNotificationCenter> makeCenter(std::chrono::milliseconds recheck = std::chrono::minutes(1))
    {
        NotificationCenterEnvironment environment;
        environment.clock = [this] { return m_now; };
        environment.timeZone = berlin;
        environment.recheckInterval = recheck;
        return std::make_unique<DesktopNotificationCenter>(m_folder->path(), *m_clientBus, environment);
    }

    // Turns the callback of add() into a return value: nullopt means accepted, anything else is
    // the reason for refusal.
    static std::optional<NotificationError> addAndWait(DesktopNotificationCenter &center,
                                                       const NotificationRequest &request)
    {
        bool answered = false;
        std::optional<NotificationError> result;
        center.add(request, [&](std::optional<NotificationError> error) {
            answered = true;
            result = error;
        });
        // On failure QTRY_VERIFY leaves its function with a bare return, which would not compile
        // in one that returns a value, so it gets a lambda of its own. While waiting it runs the
        // event loop, which lets the answer arrive.
        [&] { QTRY_VERIFY(answered); }();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_busFolder.isValid());
        const QString config = m_busFolder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // No service directories: nothing on this bus may start a real notification daemon.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                  "<allow receive_sender=\"*\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_busFolder.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();

        // Staying in the foreground keeps the daemon a direct child, so terminate() reaches it
        // later. Its address is printed to standard output, where the loop below picks it up.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        QVERIFY2(m_daemon.waitForStarted(), "dbus-daemon is needed for this test");
        QByteArray address;
        // The address may arrive in pieces, so reading goes on until the line end. Five seconds
        // without new output also end the loop, and an empty result then fails the check.
        while (!address.contains('\n') && m_daemon.waitForReadyRead(5000))
            address += m_daemon.readAllStandardOutput();
        address = address.trimmed();
        QVERIFY(!address.isEmpty());

        // Each side has a connection under its own name. With one shared name Qt would hand back
        // the same connection, and the calls would not travel between two clients of the bus.
        m_serverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("notification-server")));
        m_clientBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("notification-client")));
        QVERIFY(m_serverBus->isConnected());
        QVERIFY(m_clientBus->isConnected());
        // The object is registered before the service name is claimed, so whoever sees the name
        // can already call it.
        QVERIFY(m_serverBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_server,
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void cleanupTestCase()
    {
        // The connection objects are released first, then the named connections are closed, and
        // the daemon is ended last while nothing uses it any more.
        m_serverBus.reset();
        m_clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-client"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_server.calls.clear();
        m_server.capabilities = {QStringLiteral("body"), QStringLiteral("sound")};
        // One hour before the 09:00 that several tests use as the due time on this day.
        m_now = local(2026, 5, 4, 8, 0);
    }

    void immediateRequestReachesTheServer_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentBody");
        const QString body = QStringLiteral("“<b>Emma</b> & \"Sons\" 'n' </body>” is due back from Sam");
        QTest::newRow("plain-text server") << QStringList{QStringLiteral("body")} << body << body;
        // With body-markup announced, &, < and > are escaped while quotes stay as they are.
        // Without it the body must go out unchanged, or the user would read the escapes.
        QTest::newRow("markup server") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")} << body
                                       << QStringLiteral(
                                              "“&lt;b&gt;Emma&lt;/b&gt; &amp; \"Sons\" 'n' &lt;/body&gt;” is "
                                              "due back from Sam");
        // Text that already looks escaped is escaped again, &amp; to &amp;amp;, so that it is
        // shown literally.
        QTest::newRow("entity in text") << QStringList{QStringLiteral("body-markup")} << QStringLiteral("&amp; &lt;")
                                        << QStringLiteral("&amp;amp; &amp;lt;");
    }
    void immediateRequestReachesTheServer()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sentBody);
        m_server.capabilities = capabilities;
        const int queries = m_server.capabilityQueries;
        auto center = makeCenter();
        const QString title = QStringLiteral("<i>Book</i> & due");
        // A request without a trigger is shown at once. The nullopt compared against is the
        // missing error, not the missing trigger.
        QCOMPARE(addAndWait(*center, {QStringLiteral("now"), {title, body, true}, std::nullopt}), std::nullopt);

        QTRY_COMPARE(m_server.calls.size(), 1);
        const NotifyCall &call = m_server.calls.first();
        // The server is asked for its capabilities once for this delivery.
        QCOMPARE(m_server.capabilityQueries, queries + 1);
        QCOMPARE(call.appName, QStringLiteral("Quillory"));
        // Zero asks for a new notification instead of replacing an earlier one.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QStringLiteral("quillory"));
        QCOMPARE(call.summary, title); // the summary is plain text for every server
        QCOMPARE(call.body, sentBody);
        QVERIFY(call.actions.isEmpty());
        // Minus one leaves the display time to the server.
        QCOMPARE(call.expireTimeout, -1);
        QCOMPARE(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
        QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quillory"));
        QVERIFY(center->pendingNotificationRequests().isEmpty());
    }

    void silentRequestAsksForNoSound()
    {
        auto center = makeCenter();
        // The false is the sound flag. The hint must be absent altogether, not present with an
        // empty name.
        center->add({QStringLiteral("quiet"), {QStringLiteral("T"), QStringLiteral("B"), false}, std::nullopt});
        QTRY_COMPARE(m_server.calls.size(), 1);
        QVERIFY(!m_server.calls.first().hints.contains(QStringLiteral("sound-name")));
    }

    void authorizationIsGrantedLater()
    {
        auto center = makeCenter();
        std::optional<bool> granted;
        center->requestAuthorization(UserNotificationCenter::AuthorizationOption::Alert |
                                         UserNotificationCenter::AuthorizationOption::Sound,
                                     [&](bool answer, std::optional<NotificationError> error) {
                                         // A failure here leaves only the lambda, so granted stays
                                         // unset and the polling below fails as well.
                                         QVERIFY(!error);
                                         granted = answer;
                                     });
        // Still unset right after the call: the answer comes later from the event loop, so callers
        // may finish their own set-up first.
        QVERIFY(!granted);
        QTRY_COMPARE(granted, std::optional(true));
    }

    void pendingRequestsSurviveRestartAndRemoval()
    {
        {
            auto center = makeCenter();
            QCOMPARE(addAndWait(*center, calendarRequest(QStringLiteral("A"), 2026, 5, 10, 9)), std::nullopt);
            QCOMPARE(addAndWait(*center, calendarRequest(QStringLiteral("B"), 2026, 5, 11, 9)), std::nullopt);
            // The file must exist while the centre is still running, so saving does not wait for
            // its destruction.
            QVERIFY(QFile::exists(m_folder->filePath(QStringLiteral("Pending Notifications.json"))));
        }
        {
            auto center = makeCenter();
            QCOMPARE(center->pendingNotificationRequests(),
                     (QList<NotificationRequest>{calendarRequest(QStringLiteral("A"), 2026, 5, 10, 9),
                                                 calendarRequest(QStringLiteral("B"), 2026, 5, 11, 9)}));
            // The unknown identifier is passed over and does not keep A from being removed. The
            // next centre proves that the removal reached the file.
            center->removePendingNotificationRequests({QStringLiteral("A"), QStringLiteral("unknown")});
        }
        auto center = makeCenter();
        QCOMPARE(center->pendingNotificationRequests(),
                 QList<NotificationRequest>{calendarRequest(QStringLiteral("B"), 2026, 5, 11, 9)});
        // The remaining request is due a week after the test clock, so being loaded from the file
        // must not show it.
        QTest::qWait(100);
        QVERIFY(m_server.calls.isEmpty());
    }

    void sameIdentifierReplacesThePendingRequest()
    {
        auto center = makeCenter();
        // No answer is awaited: the pending list has to reflect both calls as soon as they return.
        center->add(calendarRequest(QStringLiteral("loan"), 2026, 5, 10, 9));
        center->add(calendarRequest(QStringLiteral("loan"), 2026, 6, 1, 9, QStringLiteral("Later")));
        QCOMPARE(center->pendingNotificationRequests(),
                 QList<NotificationRequest>{
                     calendarRequest(QStringLiteral("loan"), 2026, 6, 1, 9, QStringLiteral("Later"))});
    }

    void requestDueWhileClosedIsShownOnceAtNextStart()
    {
        // The temporary centre is gone at the end of this statement, an hour before its request is
        // due, so only the file still knows of it.
        makeCenter()->add(calendarRequest(QStringLiteral("loan"), 2026, 5, 4, 9, QStringLiteral("Missed")));
        m_now = local(2026, 5, 6, 12, 0);
        {
            auto center = makeCenter();
            QVERIFY(m_server.calls.isEmpty()); // not from inside start-up
            QTRY_COMPARE(m_server.calls.size(), 1);
            QCOMPARE(m_server.calls.first().summary, QStringLiteral("Missed"));
            QVERIFY(center->pendingNotificationRequests().isEmpty());
        }
        // One more start proves that showing the request also removed it from the file; otherwise
        // it would appear a second time.
        auto center = makeCenter();
        QTest::qWait(200);
        QCOMPARE(m_server.calls.size(), 1);
    }

    void requestIsShownWhenItsMomentComes()
    {
        // 300 ms before the due time, so a timer set from the clock fires within the wait below.
        m_now = local(2026, 5, 4, 8, 59, 59, 700);
        auto center = makeCenter();
        center->add(calendarRequest(QStringLiteral("loan"), 2026, 5, 4, 9));
        // The test clock stands still, so the request is not yet due when the timer fires. The
        // centre must neither show it nor give up, but look again soon enough for the polling
        // below.
        QTest::qWait(500); // the timer comes round while the clock still reads before 09:00
        QVERIFY(m_server.calls.isEmpty());
        m_now = local(2026, 5, 4, 9, 0);
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.first().body, QStringLiteral("Body of loan"));
        QVERIFY(center->pendingNotificationRequests().isEmpty());
    }

    void clockJumpIsNoticedByTheRecheck()
    {
        // With a recheck every 50 ms, the 150 ms wait below spans about three of them, all before
        // the jump.
        auto center = makeCenter(std::chrono::milliseconds(50));
        center->add(calendarRequest(QStringLiteral("late"), 2026, 5, 20, 9, QStringLiteral("Second")));
        center->add(calendarRequest(QStringLiteral("early"), 2026, 5, 10, 9, QStringLiteral("First")));
        QTest::qWait(150);
        QVERIFY(m_server.calls.isEmpty());
        m_now = local(2026, 6, 1, 7, 0); // woke from a long sleep
        QTRY_COMPARE(m_server.calls.size(), 2);
        // Added as late then early, yet shown by due time: 10 May comes before 20 May.
        QCOMPARE(m_server.calls[0].summary, QStringLiteral("First"));
        QCOMPARE(m_server.calls[1].summary, QStringLiteral("Second"));
    }

    void momentAlreadyPastIsAcceptedAndNeverShown()
    {
        m_now = local(2026, 5, 4, 10, 0);
        auto center = makeCenter();
        // A valid pending request comes first, so that the next one, an hour in the past under the
        // same identifier, has something to displace.
        center->add(calendarRequest(QStringLiteral("loan"), 2026, 5, 20, 9));
        QCOMPARE(addAndWait(*center, calendarRequest(QStringLiteral("loan"), 2026, 5, 4, 9)), std::nullopt);
        QVERIFY(center->pendingNotificationRequests().isEmpty());
        QTest::qWait(100);
        QVERIFY(m_server.calls.isEmpty());
        // A restart finds nothing either, so the replaced request is gone from the file too.
        QVERIFY(makeCenter()->pendingNotificationRequests().isEmpty());
    }

    void unusableTriggersAreRefused_data()
    {
        QTest::addColumn<NotificationRequest>("request");
        QTest::addColumn<NotificationError>("error");
        NotificationRequest noDay = calendarRequest(QStringLiteral("x"), 2026, 5, 4, 9);
        // Taking the day away leaves no definite date. The trigger can be reached through directly
        // because calendarRequest() always sets one.
        noDay.trigger->dateComponents.day.reset();
        QTest::newRow("no day") << noDay << NotificationError::InvalidTrigger;
        QTest::newRow("month 13") << calendarRequest(QStringLiteral("x"), 2026, 13, 4, 9)
                                  << NotificationError::InvalidTrigger;
        // Each number is in range on its own, but April has 30 days, so the date must be checked
        // as a whole.
        QTest::newRow("31 April") << calendarRequest(QStringLiteral("x"), 2026, 4, 31, 9)
                                  << NotificationError::InvalidTrigger;
        QTest::newRow("hour 24") << calendarRequest(QStringLiteral("x"), 2026, 5, 4, 24)
                                 << NotificationError::InvalidTrigger;
        // The date is valid and in the future, so the repeat flag alone causes the refusal, and it
        // has an error of its own.
        NotificationRequest repeating = calendarRequest(QStringLiteral("x"), 2026, 5, 10, 9);
        repeating.trigger->repeats = true;
        QTest::newRow("repeating") << repeating << NotificationError::UnsupportedTrigger;
    }
    void unusableTriggersAreRefused()
    {
        QFETCH(NotificationRequest, request);
        QFETCH(NotificationError, error);
        auto center = makeCenter();
        QCOMPARE(addAndWait(*center, request), std::optional(error));
        // A refused request must leave nothing pending.
        QVERIFY(center->pendingNotificationRequests().isEmpty());
    }

    void damagedFileReadsAsWhatItStillNames()
    {
        // Written before any centre exists in this test, because the file is read when one is
        // created.
        QFile file(m_folder->filePath(QStringLiteral("Pending Notifications.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Of the four entries one has a number as its identifier, one has no identifier and one is
        // a bare string. Each is dropped by itself, so "ok" survives between them.
        file.write(R"({"format":1,"requests":[{"identifier":7},{"title":"no id","trigger":{}},
                   {"identifier":"ok","title":"T","body":"B","sound":true,
                    "trigger":{"year":2026,"month":5,"day":10,"hour":9}}, "junk"]})");
        file.close();
        auto center = makeCenter();
        const QList<NotificationRequest> pending = center->pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().identifier, QStringLiteral("ok"));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{not json");
        file.close();
        // The new centre is built, and reads the broken file, before the assignment destroys the
        // old one.
        center = makeCenter();
        QVERIFY(center->pendingNotificationRequests().isEmpty());
        QCOMPARE(addAndWait(*center, calendarRequest(QStringLiteral("new"), 2026, 5, 10, 9)), std::nullopt);
        // An unreadable file does not block later saving: the request just added is found again
        // after a restart.
        QCOMPARE(makeCenter()->pendingNotificationRequests().size(), 1);
    }

    void skippedLocalTimeFallsJustAfterTheChange()
    {
        DateComponents components;
        components.year = 2026;
        components.month = 3;
        components.day = 29;
        components.hour = 2;
        components.minute = 30;
        const std::optional<QDateTime> moment = DesktopNotificationCenter::triggerMoment(components, berlin);
        QVERIFY(moment);
        // On this night Berlin clocks go from 02:00 straight to 03:00, so 02:30 does not exist. It
        // is moved on by the skipped hour to 03:30 and not rejected as an invalid date.
        QCOMPARE(*moment, local(2026, 3, 29, 3, 30));
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotificationCenter)
#include "tst_desktopnotificationcenter.moc"
