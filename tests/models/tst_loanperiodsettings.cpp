/*
 * Checks the list of loan periods on offer, the snapping of any week count to the nearest of them,
 * and the due date worked out from a start. LoanPeriodSettings::dueDate snaps the count first and
 * then moves the date on the local calendar, so the clock time and weekday survive a change of the
 * clocks. The zone comes from the DayCalendar override, which has to be in place before dueDate is
 * called.
 */
#include "models/daycalendar.h"
#include "models/loanperiodsettings.h"

#include <QTest>

#include <limits>

using namespace tomekeeper;

class TestLoanPeriodSettings : public QObject {
    Q_OBJECT

private slots:
    void options();
    void normalizedWeeks_data();
    void normalizedWeeks();
    void dueDate_data();
    void dueDate();
    void dueDateThatCannotBeProduced();
};

void TestLoanPeriodSettings::options()
{
    const QList<LoanPeriodOption> expected = {
        {4, "4 weeks"}, {13, "3 months"}, {26, "6 months"}, {39, "9 months"}, {52, "1 year"},
    };
    QCOMPARE(LoanPeriodSettings::options(), expected);
}

void TestLoanPeriodSettings::normalizedWeeks_data()
{
    QTest::addColumn<qint64>("weeks");
    QTest::addColumn<qint64>("normalized");

    for (const LoanPeriodOption &option : LoanPeriodSettings::options())
        QTest::addRow("%lld itself", option.weeks) << option.weeks << option.weeks;
    // Plain subtraction of an option from this value would overflow qint64, so the extremes need
    // more care than a simple distance; they land on the first and last options.
    QTest::newRow("smallest count") << std::numeric_limits<qint64>::min() << qint64(4);
    QTest::newRow("negative") << qint64(-1) << qint64(4);
    QTest::newRow("zero") << qint64(0) << qint64(4);
    // 8 is 4 away from 4 and 5 away from 13, while 9 is 5 and 4 away. The sum of each two
    // neighbouring options is odd, so no whole count lies exactly halfway.
    QTest::newRow("8 nearer 4") << qint64(8) << qint64(4);
    QTest::newRow("9 nearer 13") << qint64(9) << qint64(13);
    QTest::newRow("19 nearer 13") << qint64(19) << qint64(13);
    QTest::newRow("20 nearer 26") << qint64(20) << qint64(26);
    QTest::newRow("32 nearer 26") << qint64(32) << qint64(26);
    QTest::newRow("33 nearer 39") << qint64(33) << qint64(39);
    QTest::newRow("45 nearer 39") << qint64(45) << qint64(39);
    QTest::newRow("46 nearer 52") << qint64(46) << qint64(52);
    QTest::newRow("100") << qint64(100) << qint64(52);
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << qint64(52);
}

void TestLoanPeriodSettings::normalizedWeeks()
{
    QFETCH(qint64, weeks);
    QFETCH(qint64, normalized);

    QCOMPARE(LoanPeriodSettings::normalizedWeeks(weeks), normalized);
}

void TestLoanPeriodSettings::dueDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<qint64>("weeks");
    QTest::addColumn<QString>("due");

    // Mondays at 10:00; each span crosses a change of the clocks.
    QTest::newRow("26 weeks into summer time")
        << QByteArray("Europe/Berlin") << "2024-03-04T10:00:00+01:00" << qint64(26) << "2024-09-02T10:00:00+02:00";
    QTest::newRow("26 weeks out of summer time")
        << QByteArray("Europe/Berlin") << "2024-09-02T10:00:00+02:00" << qint64(26) << "2025-03-03T10:00:00+01:00";
    QTest::newRow("30 weeks snap to 26") << QByteArray("Europe/Berlin") << "2024-03-04T10:00:00+01:00" << qint64(30)
                                         << "2024-09-02T10:00:00+02:00";
    QTest::newRow("new york 26 weeks") << QByteArray("America/New_York") << "2024-03-04T10:00:00-05:00" << qint64(26)
                                       << "2024-09-02T10:00:00-04:00";
    // 0 becomes 4 weeks, which is 28 days: 14 October to 11 November, past the end of summer time
    // on 3 November.
    QTest::newRow("zero weeks snap to 4")
        << QByteArray("America/New_York") << "2024-10-14T10:00:00-04:00" << qint64(0) << "2024-11-11T10:00:00-05:00";
}

void TestLoanPeriodSettings::dueDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(qint64, weeks);
    QFETCH(QString, due);

    const QTimeZone timeZone(zone);
    const DayCalendar::TestOverride calendar{DayCalendar(timeZone)};
    const QDateTime result = LoanPeriodSettings::dueDate(QDateTime::fromString(from, Qt::ISODate), weeks);
    const QDateTime local = result.toTimeZone(timeZone);

    // QDateTime compares instants, whatever offset each side carries, so the clock time and
    // weekday are checked separately in the zone itself.
    QCOMPARE(result, QDateTime::fromString(due, Qt::ISODate));
    QCOMPARE(local.time(), QTime(10, 0));
    QCOMPARE(local.date().dayOfWeek(), int(Qt::Monday));
}

void TestLoanPeriodSettings::dueDateThatCannotBeProduced()
{
    const DayCalendar::TestOverride calendar{DayCalendar(QTimeZone("Europe/Berlin"))};
    const QDateTime lastMoments =
        QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() - 1000, QTimeZone::utc());

    // The start lies one second before the largest millisecond count, so adding 52 weeks has no
    // valid result and the start comes back unchanged.
    QCOMPARE(LoanPeriodSettings::dueDate(lastMoments, 52), lastMoments);
}

QTEST_GUILESS_MAIN(TestLoanPeriodSettings)
#include "tst_loanperiodsettings.moc"
