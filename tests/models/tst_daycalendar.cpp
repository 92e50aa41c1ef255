/*
 * Checks day and week arithmetic in named time zones, above all around the days when clocks
 * change. Table rows give moments as text with an explicit offset; at() parses them, calendarIn()
 * builds the calendar under test, and compareLocal() compares results that are moments. Most of
 * the rules come down to local clock time: a day is over when the same clock reading comes round
 * again, whether that takes 23, 24 or 25 hours. The last test covers the current calendar, whose
 * zone and clock can be replaced for the length of a scope.
 */
#include "models/daycalendar.h"

#include <QTest>

#include <limits>

using namespace tomekeeper;

namespace {

// The offset in the text fixes the instant whatever zone the machine is in. Milliseconds are
// accepted because one row needs 17:59:59.999.
QDateTime at(const QString &isoWithOffset)
{
    const QDateTime moment = QDateTime::fromString(isoWithOffset, Qt::ISODateWithMs);
    Q_ASSERT(moment.isValid());
    return moment;
}

// The id has to be known to the platform's time zone data; the assertion stops on an unknown one
// where assertions are compiled in.
DayCalendar calendarIn(const QByteArray &zoneId)
{
    const QTimeZone zone(zoneId);
    Q_ASSERT(zone.isValid());
    return DayCalendar(zone);
}

// Compares the instant and the local reading, so that an hour lost to a clock change shows.
void compareLocal(const DayCalendar &calendar, const QDateTime &actual, const QDateTime &expected)
{
    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // carries on. Callers must therefore check for themselves whatever they rely on afterwards.
    QVERIFY(actual.isValid());
    QCOMPARE(actual.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(actual.toTimeZone(calendar.timeZone()).toString(Qt::ISODate),
             expected.toTimeZone(calendar.timeZone()).toString(Qt::ISODate));
}

} // namespace

class TestDayCalendar : public QObject {
    Q_OBJECT

private slots:
    void wholeDaysBetween_data();
    void wholeDaysBetween();
    void wholeDaysBetweenInvalidMoments();
    void startOfDay_data();
    void startOfDay();
    void localMoment_data();
    void localMoment();
    void addingWeeks_data();
    void addingWeeks();
    void addingWeeksOutOfRange_data();
    void addingWeeksOutOfRange();
    void clockAndCurrentCalendar();
};

// The expected number counts completed local days, not midnights passed, and drops any remainder
// towards zero in both directions.
void TestDayCalendar::wholeDaysBetween_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<qint64>("days");

    const QByteArray berlin = "Europe/Berlin";
    const QByteArray newYork = "America/New_York";

    // Midnight lies between the two, but only 15 hours have passed and 18:00 has not come again.
    QTest::newRow("lent yesterday 18:00, read 09:00") << berlin << "2024-05-14T18:00:00+02:00"
                                                      << "2024-05-15T09:00:00+02:00" << qint64(0);
    QTest::newRow("a moment before 18:00") << berlin << "2024-05-14T18:00:00+02:00"
                                           << "2024-05-15T17:59:59.999+02:00" << qint64(0);
    QTest::newRow("18:00 again") << berlin << "2024-05-14T18:00:00+02:00"
                                 << "2024-05-15T18:00:00+02:00" << qint64(1);
    // One day is complete at noon on the 15th; the other 12 hours are dropped, although two
    // midnights are reached.
    QTest::newRow("36 hours") << berlin << "2024-05-14T12:00:00+02:00"
                              << "2024-05-16T00:00:00+02:00" << qint64(1);
    QTest::newRow("10 minutes") << berlin << "2024-05-14T23:55:00+02:00"
                                << "2024-05-15T00:05:00+02:00" << qint64(0);
    QTest::newRow("48 hours ahead") << berlin << "2024-05-16T12:00:00+02:00"
                                    << "2024-05-14T12:00:00+02:00" << qint64(-2);
    // Rounding down would give -2 here; cutting off towards zero gives -1.
    QTest::newRow("47 hours ahead truncates") << berlin << "2024-05-16T11:00:00+02:00"
                                              << "2024-05-14T12:00:00+02:00" << qint64(-1);
    // Both read 18:00 in Berlin, so the calendar's zone decides the result and not the one the
    // moments are written in.
    QTest::newRow("moments given in UTC") << berlin << "2024-05-14T16:00:00Z"
                                          << "2024-05-15T16:00:00Z" << qint64(1);

    // Spring forward on 31 March 2024: the day is 23 hours long.
    QTest::newRow("berlin short day completes after 23 hours") << berlin << "2024-03-30T12:00:00+01:00"
                                                               << "2024-03-31T12:00:00+02:00" << qint64(1);
    // Only 22 hours and 59 minutes have passed, a minute short of this shorter day.
    QTest::newRow("berlin short day, a minute early") << berlin << "2024-03-30T12:00:00+01:00"
                                                      << "2024-03-31T11:59:00+02:00" << qint64(0);
    // There is no 02:30 on the 31st, so the day completes at 03:30 instead and 03:10 is still too
    // early.
    QTest::newRow("berlin from a time the next day skips") << berlin << "2024-03-30T02:30:00+01:00"
                                                           << "2024-03-31T03:10:00+02:00" << qint64(0);
    QTest::newRow("berlin skipped time moved forward") << berlin << "2024-03-30T02:30:00+01:00"
                                                       << "2024-03-31T03:30:00+02:00" << qint64(1);
    // The same 23 hours count as a full day backwards as well; dividing by 24 hours would give 0.
    QTest::newRow("berlin short day backwards") << berlin << "2024-03-31T12:00:00+02:00"
                                                << "2024-03-30T12:00:00+01:00" << qint64(-1);
    // Fall back on 27 October 2024: the day is 25 hours long.
    QTest::newRow("berlin long day, 24.5 hours") << berlin << "2024-10-26T12:00:00+02:00"
                                                 << "2024-10-27T11:30:00+01:00" << qint64(0);
    // After 24 hours the clock reads only 11:00, so the extra hour has to pass before the day
    // counts.
    QTest::newRow("berlin long day completes after 25 hours") << berlin << "2024-10-26T12:00:00+02:00"
                                                              << "2024-10-27T12:00:00+01:00" << qint64(1);
    // Both ends have the same offset, so the lost and the regained hour cancel out: 16 days left
    // in March, 214 from April to October and 15 in November make 245.
    QTest::newRow("berlin months across both changes") << berlin << "2024-03-15T10:00:00+01:00"
                                                       << "2024-11-15T10:00:00+01:00" << qint64(245);

    // Clocks change on other dates here than in Berlin, so these rows fail if the rules of the
    // wrong zone are applied.
    QTest::newRow("new york short day") << newYork << "2024-03-09T20:00:00-05:00"
                                        << "2024-03-10T20:00:00-04:00" << qint64(1);
    QTest::newRow("new york short day, early") << newYork << "2024-03-09T20:00:00-05:00"
                                               << "2024-03-10T19:30:00-04:00" << qint64(0);
    QTest::newRow("new york long day, 24.5 hours") << newYork << "2024-11-02T09:00:00-04:00"
                                                   << "2024-11-03T08:30:00-05:00" << qint64(0);
    QTest::newRow("new york long day completes") << newYork << "2024-11-02T09:00:00-04:00"
                                                 << "2024-11-03T09:00:00-05:00" << qint64(1);
}

void TestDayCalendar::wholeDaysBetween()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(qint64, days);

    QCOMPARE(calendarIn(zone).wholeDaysBetween(at(from), at(to)), days);
}

// An invalid moment on either side gives 0, the same answer as for two moments less than a day
// apart, so a caller who must tell them apart has to check validity first.
void TestDayCalendar::wholeDaysBetweenInvalidMoments()
{
    const DayCalendar calendar = calendarIn("Europe/Berlin");
    QCOMPARE(calendar.wholeDaysBetween(QDateTime(), at("2024-05-14T12:00:00Z")), qint64(0));
    QCOMPARE(calendar.wholeDaysBetween(at("2024-05-14T12:00:00Z"), QDateTime()), qint64(0));
}

void TestDayCalendar::startOfDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QString>("start");

    QTest::newRow("ordinary day") << QByteArray("Europe/Berlin") << "2024-05-15T18:00:00+02:00"
                                  << "2024-05-15T00:00:00+02:00";
    // 23:30 UTC on the 14th is 01:30 on the 15th in Berlin, so the day to begin is the 15th.
    QTest::newRow("local date, not the UTC date") << QByteArray("Europe/Berlin") << "2024-05-14T23:30:00Z"
                                                  << "2024-05-15T00:00:00+02:00";
    // Midnight still has the winter offset although the moment has the summer one; noon is only 11
    // hours after the start of this day.
    QTest::newRow("spring-forward day") << QByteArray("Europe/Berlin") << "2024-03-31T12:00:00+02:00"
                                        << "2024-03-31T00:00:00+01:00";
    // The reverse case: the day begins at +02:00 and the moment is at +01:00, so 23:00 is 24 hours
    // after the start.
    QTest::newRow("fall-back day") << QByteArray("Europe/Berlin") << "2024-10-27T23:00:00+01:00"
                                   << "2024-10-27T00:00:00+02:00";
    QTest::newRow("new york spring-forward day") << QByteArray("America/New_York") << "2024-03-10T15:00:00-04:00"
                                                 << "2024-03-10T00:00:00-05:00";
    // Clocks that jump from 00:00 to 01:00: the day begins at 01:00.
    QTest::newRow("havana skips midnight") << QByteArray("America/Havana") << "2023-03-12T12:00:00-04:00"
                                           << "2023-03-12T01:00:00-04:00";
    QTest::newRow("santiago skips midnight") << QByteArray("America/Santiago") << "2023-09-03T12:00:00-03:00"
                                             << "2023-09-03T01:00:00-03:00";
}

void TestDayCalendar::startOfDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, moment);
    QFETCH(QString, start);

    const DayCalendar calendar = calendarIn(zone);
    // The start is asked for twice, once from the moment and once from its local date, and both
    // ways must agree.
    compareLocal(calendar, calendar.startOfDay(at(moment)), at(start));
    compareLocal(calendar, calendar.startOfDay(calendar.localDate(at(moment))), at(start));
}

void TestDayCalendar::localMoment_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("moment");

    QTest::newRow("ordinary") << QByteArray("Europe/Berlin") << QDate(2024, 5, 15) << QTime(9, 0)
                              << "2024-05-15T09:00:00+02:00";
    // The skipped 02:30 is read with the offset from before the change: 02:30 at +01:00 is 01:30
    // UTC, which the clock shows as 03:30.
    QTest::newRow("skipped time moves forward")
        << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << QTime(2, 30) << "2024-03-31T03:30:00+02:00";
    // 02:30 comes twice that night, at 00:30 and at 01:30 UTC; the earlier one, still in summer
    // time, is expected.
    QTest::newRow("repeated time, first occurrence")
        << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << QTime(2, 30) << "2024-10-27T02:30:00+02:00";
    // 02:15 at the old offset of -05:00 is 07:15 UTC, which reads 03:15 at -04:00.
    QTest::newRow("new york skipped time")
        << QByteArray("America/New_York") << QDate(2024, 3, 10) << QTime(2, 15) << "2024-03-10T03:15:00-04:00";
    QTest::newRow("new york repeated time")
        << QByteArray("America/New_York") << QDate(2024, 11, 3) << QTime(1, 30) << "2024-11-03T01:30:00-04:00";
}

void TestDayCalendar::localMoment()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, moment);

    const DayCalendar calendar = calendarIn(zone);
    compareLocal(calendar, calendar.localMoment(date, time), at(moment));
}

// A week keeps the local clock time, so its length in hours may vary.
void TestDayCalendar::addingWeeks_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<qint64>("weeks");
    QTest::addColumn<QString>("expected");

    const QByteArray berlin = "Europe/Berlin";
    QTest::newRow("no weeks") << berlin << "2024-05-13T10:00:00+02:00" << qint64(0) << "2024-05-13T10:00:00+02:00";
    // The clock reads 10:00 at both ends, yet only 167 hours lie between them; adding 168 would
    // land on 11:00.
    QTest::newRow("into summer time") << berlin << "2024-03-25T10:00:00+01:00" << qint64(1)
                                      << "2024-04-01T10:00:00+02:00";
    // Here the week has 169 hours, and adding 168 would land on 09:00.
    QTest::newRow("out of summer time") << berlin << "2024-10-21T10:00:00+02:00" << qint64(1)
                                        << "2024-10-28T10:00:00+01:00";
    QTest::newRow("backwards") << berlin << "2024-04-01T10:00:00+02:00" << qint64(-1) << "2024-03-25T10:00:00+01:00";
    QTest::newRow("over a year end") << berlin << "2024-12-30T23:30:00+01:00" << qint64(2)
                                     << "2025-01-13T23:30:00+01:00";
    // When the target time does not exist, it moves forward just as in localMoment(), from 02:30
    // to 03:30.
    QTest::newRow("onto a skipped time") << berlin << "2024-03-24T02:30:00+01:00" << qint64(1)
                                         << "2024-03-31T03:30:00+02:00";
    // Of the two 02:30 readings on that day, the first is expected, again as in localMoment().
    QTest::newRow("onto a repeated time")
        << berlin << "2024-10-20T02:30:00+02:00" << qint64(1) << "2024-10-27T02:30:00+02:00";
    QTest::newRow("new york into summer time")
        << QByteArray("America/New_York") << "2024-03-04T10:00:00-05:00" << qint64(1) << "2024-03-11T10:00:00-04:00";
}

void TestDayCalendar::addingWeeks()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(qint64, weeks);
    QFETCH(QString, expected);

    const DayCalendar calendar = calendarIn(zone);
    const std::optional<QDateTime> result = calendar.addingWeeks(at(from), weeks);
    // Has to come before the dereference below, as an empty result would make that undefined.
    QVERIFY(result);
    compareLocal(calendar, *result, at(expected));
}

// In each of these cases the result has to be empty, not a wrapped or invalid date.
void TestDayCalendar::addingWeeksOutOfRange_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<qint64>("weeks");

    const QDateTime ordinary = at("2024-05-13T10:00:00+02:00");
    // Seven times this count no longer fits into 64 bits, so the multiplication has to be guarded;
    // the next row does the same on the negative side.
    QTest::newRow("largest count") << ordinary << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest count") << ordinary << std::numeric_limits<qint64>::min();
    // Here the number of days, 7'000'000'000'000'000, does fit into 64 bits, but the date it leads
    // to is past what Qt can represent.
    QTest::newRow("beyond the last date") << ordinary << qint64(1'000'000'000'000'000);
    // One second before the largest millisecond value, so the count is small and it is the
    // starting moment that leaves no room for four weeks.
    QTest::newRow("near the last moment")
        << QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() - 1000, QTimeZone::utc()) << qint64(4);
    QTest::newRow("invalid moment") << QDateTime() << qint64(4);
}

void TestDayCalendar::addingWeeksOutOfRange()
{
    QFETCH(QDateTime, from);
    QFETCH(qint64, weeks);

    QVERIFY(!calendarIn("Europe/Berlin").addingWeeks(from, weeks).has_value());
}

void TestDayCalendar::clockAndCurrentCalendar()
{
    const QDateTime first = at("2024-05-15T09:00:00+02:00");
    const QDateTime second = at("2030-01-01T12:00:00Z");
    {
        // Fixes both zone and clock until the end of the block, so startOfToday() below has a
        // known answer.
        DayCalendar::TestOverride outer(DayCalendar(QTimeZone("Europe/Berlin"), DayCalendar::fixedClock(first)));
        QCOMPARE(DayCalendar::current().now(), first);
        compareLocal(DayCalendar::current(), DayCalendar::current().startOfToday(), at("2024-05-15T00:00:00+02:00"));
        {
            // Overrides nest: this one hides the outer until its own block closes, which the
            // checks after that block confirm for clock and zone.
            DayCalendar::TestOverride inner(
                DayCalendar(QTimeZone("America/New_York"), DayCalendar::fixedClock(second)));
            QCOMPARE(DayCalendar::current().now(), second);
            QCOMPARE(DayCalendar::current().timeZone().id(), QByteArray("America/New_York"));
        }
        QCOMPARE(DayCalendar::current().now(), first);
        QCOMPARE(DayCalendar::current().timeZone().id(), QByteArray("Europe/Berlin"));
    }
    // Back to the system clock and zone.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = DayCalendar::current().now();
    // The calendar's reading is held between two readings of the system clock, since an exact
    // value can't be expected from a running one.
    QVERIFY(now >= before && now <= QDateTime::currentDateTimeUtc());
    QCOMPARE(DayCalendar::current().timeZone(), QTimeZone::systemTimeZone());
}

QTEST_GUILESS_MAIN(TestDayCalendar)
#include "tst_daycalendar.moc"
