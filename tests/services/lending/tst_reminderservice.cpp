/*
 * Drives ReminderService through scheduling and cancelling and reads the outcome from an in-memory
 * notification centre. Scheduling asks for permission at once but adds the request later, when the
 * answer arrives through the event loop; much of what is tested lies in that gap, where a cancel,
 * a second schedule or the end of the service can come first. The loan's id serves as the
 * request's identifier, which keeps it to one reminder per loan. A function given to the service
 * decides whether it acts at all.
 */
#include "models/daycalendar.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/lending/reminderservice.h"
#include "store/uuidtext.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

const QTimeZone auckland("Pacific/Auckland");
const QUuid loanID = QUuid::fromString(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-90a1b2c3d4e5}"));
// The same id as the centre sees it: upper case and without braces.
const QString loanText = QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-90A1B2C3D4E5");

QDateTime local(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), auckland);
}

// Sets no minute, second or time zone; the expected trigger has to match that as well.
DateComponents nineOClock(int y, int m, int d)
{
    DateComponents components;
    components.year = y;
    components.month = m;
    components.day = d;
    components.hour = 9;
    return components;
}

// Lets the permission answer, queued by the centre, arrive.
void answer()
{
    // Queued answers do not arrive by themselves inside a test function. The second pass takes up
    // what the first left queued.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// What the reminder service asks of the notification centre, read back from an in-memory one.
class TestReminderService : public QObject {
    Q_OBJECT

private:
    // One override for the whole run, in place before the first test. Its time, 10:00 on 4 May,
    // lies after nine o'clock on purpose of the row for a book due today.
    DayCalendar::TestOverride m_calendar{DayCalendar(auckland, DayCalendar::fixedClock(local(2026, 5, 4, 10)))};

private slots:
    void scheduleAddsTheRequestAfterPermission_data()
    {
        QTest::addColumn<QDateTime>("reminderDate");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<DateComponents>("components");
        QTest::addColumn<QString>("body");
        QTest::newRow("late evening") << local(2026, 5, 12, 23, 30) << QStringLiteral("Emma") << QStringLiteral("Sam")
                                      << nineOClock(2026, 5, 12)
                                      << QStringLiteral(
                                             "“Emma” is due back from Sam today — open Quillory to send a reminder.");
        // Midnight here is still the day before in UTC: the local day counts.
        QTest::newRow("just after midnight")
            << local(2026, 5, 13, 0, 30) << QStringLiteral("Emma") << QStringLiteral("Sam") << nineOClock(2026, 5, 13)
            << QStringLiteral("“Emma” is due back from Sam today — open Quillory to send a reminder.");
        // 14:00 on 13 May in UTC is 02:00 on 14 May in Auckland, so the date has to be converted
        // before its day is taken.
        QTest::newRow("given in UTC") << QDateTime(QDate(2026, 5, 13), QTime(14, 0), QTimeZone::utc())
                                      << QStringLiteral("Emma") << QStringLiteral("Sam") << nineOClock(2026, 5, 14)
                                      << QStringLiteral(
                                             "“Emma” is due back from Sam today — open Quillory to send a reminder.");
        // Nine o'clock has passed on the fixed clock, yet the request is expected with that same
        // day and hour: the service neither drops it nor moves it to the next day.
        QTest::newRow("due today, already past 09:00")
            << local(2026, 5, 4, 10) << QStringLiteral("Emma") << QStringLiteral("Sam") << nineOClock(2026, 5, 4)
            << QStringLiteral("“Emma” is due back from Sam today — open Quillory to send a reminder.");
        // Title and name go into the text as they are, with nothing escaped or shortened.
        QTest::newRow("punctuation kept")
            << local(2026, 6, 1, 12) << QStringLiteral("The \"Best\" <b>Book</b> & Co.")
            << QStringLiteral("O'Brien, Jo") << nineOClock(2026, 6, 1)
            << QStringLiteral("“The \"Best\" <b>Book</b> & Co.” is due back from O'Brien, "
                              "Jo today — open Quillory to send a reminder.");
        QTest::newRow("no person") << local(2026, 6, 1, 12) << QStringLiteral("Title") << QStringLiteral("someone")
                                   << nineOClock(2026, 6, 1)
                                   << QStringLiteral(
                                          "“Title” is due back from someone today — open Quillory to send a reminder.");
    }
    void scheduleAddsTheRequestAfterPermission()
    {
        QFETCH(QDateTime, reminderDate);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(DateComponents, components);
        QFETCH(QString, body);
        InMemoryNotificationCenter center;
        ReminderService service(center, [] { return true; });

        service.scheduleReminder(loanID, title, name, local(2026, 5, 4, 8), reminderDate);
        // Permission is asked for during the call itself, before the event loop turns.
        QCOMPARE(center.authorizationRequestCount(), 1);
        QCOMPARE(center.lastAuthorizationOptions(), UserNotificationCenter::AuthorizationOption::Alert |
                                                        UserNotificationCenter::AuthorizationOption::Sound);
        QVERIFY(center.pendingNotificationRequests().isEmpty()); // it returns before the request is added

        answer();
        const NotificationRequest expected{
            loanText, {QStringLiteral("Book due back"), body, true}, CalendarNotificationTrigger{components, false}};
        QCOMPARE(center.pendingNotificationRequests(), QList<NotificationRequest>{expected});
        // Even for the book due today nothing is shown on the spot; the reminder is only left
        // pending.
        QVERIFY(center.shownNotifications().isEmpty());
    }

    // The granted flag alone decides: an error that comes along with a yes does not keep the
    // reminder from being added.
    void permissionAnswerDecides_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<std::optional<NotificationError>>("error");
        QTest::addColumn<bool>("added");
        QTest::newRow("granted") << true << std::optional<NotificationError>() << true;
        QTest::newRow("granted with an error") << true << std::optional(NotificationError::CannotSave) << true;
        QTest::newRow("refused") << false << std::optional<NotificationError>() << false;
    }
    void permissionAnswerDecides()
    {
        QFETCH(bool, granted);
        QFETCH(std::optional<NotificationError>, error);
        QFETCH(bool, added);
        InMemoryNotificationCenter center;
        center.setAuthorizationAnswer(granted, error);
        ReminderService service(center, [] { return true; });
        for (int i = 0; i < 2; ++i) { // asked again every time
            service.scheduleReminder(loanID, QStringLiteral("Emma"), QStringLiteral("Sam"), {}, local(2026, 5, 12, 12));
            answer();
        }
        QCOMPARE(center.authorizationRequestCount(), 2);
        // Both rounds use the same loan and thus the same identifier, so the second request
        // replaces the first instead of joining it.
        QCOMPARE(center.pendingNotificationRequests().size(), added ? 1 : 0); // one per loan, however often
    }

    void outsideTheInstallationNothingHappens()
    {
        InMemoryNotificationCenter center;
        // Put into the centre directly, so that a cancel that got through would be noticed. The
        // schedule call below uses another id, as the same one would merely replace this request.
        // No permission request means scheduling did nothing, and the one request left means
        // cancelling did nothing either.
        center.add({loanText, {}, CalendarNotificationTrigger{nineOClock(2026, 5, 12), false}});
        ReminderService service(center, [] { return false; });
        service.scheduleReminder(QUuid::createUuid(), QStringLiteral("Emma"), QStringLiteral("Sam"), {},
                                 local(2026, 5, 12, 12));
        service.cancelReminder(loanID);
        answer();
        QCOMPARE(center.authorizationRequestCount(), 0);
        QCOMPARE(center.pendingNotificationRequests().size(), 1);
    }

    // Lend, return, undo, return again: the pending reminder follows, even when calls come faster than the
    // permission answers.
    void cancelAndScheduleFollowReturnAndUndo_data()
    {
        // Spaces only group the calls and are skipped by the loop. In "sc." the answer comes after
        // the cancel and must add nothing; in "sc s." the later schedule counts again, so the
        // reminder is there in the end although a cancel came between.
        QTest::addColumn<QString>("calls"); // s = schedule, c = cancel, '.' = answers arrive
        QTest::addColumn<bool>("pending");
        QTest::newRow("lent") << "s." << true;
        QTest::newRow("returned") << "s.c" << false;
        QTest::newRow("return undone") << "s.c.s." << true;
        QTest::newRow("returned again") << "s.c.s.c" << false;
        QTest::newRow("returned before the answer") << "sc." << false;
        QTest::newRow("undo and return before the answer") << "s.cs c." << false;
        QTest::newRow("returned and undone before the answer") << "sc s." << true;
        QTest::newRow("cancel without reminder") << "c." << false;
    }
    void cancelAndScheduleFollowReturnAndUndo()
    {
        QFETCH(QString, calls);
        QFETCH(bool, pending);
        InMemoryNotificationCenter center;
        const QUuid other = QUuid::createUuid();
        ReminderService service(center, [] { return true; });
        // A second loan whose reminder must survive each row, so cancelling may touch only the
        // loan it names.
        service.scheduleReminder(other, QStringLiteral("Other"), QStringLiteral("Kim"), {}, local(2026, 5, 20, 12));
        for (const QChar call : calls) {
            if (call == u's')
                service.scheduleReminder(loanID, QStringLiteral("Emma"), QStringLiteral("Sam"), {},
                                         local(2026, 5, 12, 12));
            else if (call == u'c')
                service.cancelReminder(loanID);
            else if (call == u'.')
                answer();
        }
        // Settles rows that do not end in a dot, so a late answer could not slip in unseen after
        // the check.
        answer();
        QStringList identifiers;
        for (const NotificationRequest &request : center.pendingNotificationRequests())
            identifiers.append(request.identifier);
        QStringList expected{uuidText(other)};
        if (pending)
            expected.append(loanText);
        // The other id is random, so its place next to loanText differs from run to run; sorting
        // both lists makes them comparable.
        identifiers.sort();
        expected.sort();
        QCOMPARE(identifiers, expected);
    }

    // The centre outlives the service here, and with it the permission answer still queued.
    // Handling that answer must not depend on the service being alive, and the reminder asked for
    // is still added: closing the service is not a cancel.
    void answerAfterTheServiceIsGoneIsHarmless()
    {
        InMemoryNotificationCenter center;
        {
            ReminderService service(center, [] { return true; });
            service.scheduleReminder(loanID, QStringLiteral("Emma"), QStringLiteral("Sam"), {}, local(2026, 5, 12, 12));
        }
        answer();
        QCOMPARE(center.pendingNotificationRequests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReminderService)
#include "tst_reminderservice.moc"
