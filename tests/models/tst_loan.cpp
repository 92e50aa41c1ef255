/*
 * Checks how a Loan counts the days it has been out and the days it is overdue, with the calendar
 * pinned to one zone and a stopped clock. Each test takes its rows from the function of the same
 * name ending in _data, installs a DayCalendar::TestOverride for the row's "now", and then builds
 * the Loan. The override is a local declared before the Loan, so it stays in force through every
 * comparison.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"

#include <QtTest>

using namespace tomekeeper;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(int y, int m, int d, int h, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), berlin);
}

} // namespace

// Day counts and overdue states, read at a fixed "now" in a fixed zone.
class TestLoan : public QObject {
    Q_OBJECT

private slots:
    void daysOut_data()
    {
        QTest::addColumn<QDateTime>("lent");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("days");
        QTest::newRow("36 hours") << local(2026, 3, 10, 0) << local(2026, 3, 11, 12) << qint64(1);
        QTest::newRow("10 minutes") << local(2026, 3, 10, 9, 50) << local(2026, 3, 10, 10) << qint64(0);
        // Only 15 hours have passed, so the change of date alone adds no day; the next row reaches
        // the same clock time and gets 1.
        QTest::newRow("yesterday 18:00 at 09:00") << local(2026, 3, 9, 18) << local(2026, 3, 10, 9) << qint64(0);
        QTest::newRow("yesterday 18:00 at 18:00") << local(2026, 3, 9, 18) << local(2026, 3, 10, 18) << qint64(1);
        QTest::newRow("48 hours ahead") << local(2026, 3, 12, 10) << local(2026, 3, 10, 10) << qint64(-2);
        // The clocks go forward on 29 March 2026, so noon to noon is 23 hours, yet it counts as a
        // full day: steps run on local time, not in blocks of 24 hours.
        QTest::newRow("across spring forward") << local(2026, 3, 28, 12) << local(2026, 3, 29, 12) << qint64(1);
    }
    void daysOut()
    {
        QFETCH(QDateTime, lent);
        QFETCH(QDateTime, now);
        QFETCH(qint64, days);
        DayCalendar::TestOverride calendar(DayCalendar(berlin, DayCalendar::fixedClock(now)));
        Loan loan(nullptr, nullptr, lent, std::nullopt);
        QCOMPARE(loan.daysOut(), days);
        loan.setReturnDate(lent); // a returned loan still counts to now
        QCOMPARE(loan.daysOut(), days);
    }

    void overdue_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("due");
        QTest::addColumn<std::optional<QDateTime>>("reminder");
        QTest::addColumn<std::optional<QDateTime>>("returned");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<qint64>("daysOverdue");
        using Opt = std::optional<QDateTime>;
        QTest::newRow("due today late") << Opt(local(2026, 5, 4, 23, 59)) << Opt() << Opt() << local(2026, 5, 4, 23, 59)
                                        << false << qint64(0);
        // Days overdue go by calendar date: one minute after the row above, the date is 5 May and
        // the count is already 1.
        QTest::newRow("midnight after due day")
            << Opt(local(2026, 5, 4, 23, 59)) << Opt() << Opt() << local(2026, 5, 5, 0) << true << qint64(1);
        QTest::newRow("reminder stands in")
            << Opt() << Opt(local(2026, 5, 3, 12)) << Opt() << local(2026, 5, 4, 8) << true << qint64(1);
        QTest::newRow("due wins over reminder") << Opt(local(2026, 5, 10, 12)) << Opt(local(2026, 5, 1, 12)) << Opt()
                                                << local(2026, 5, 4, 8) << false << qint64(0);
        QTest::newRow("no dates") << Opt() << Opt() << Opt() << local(2026, 5, 4, 8) << false << qint64(0);
        QTest::newRow("returned") << Opt(local(2026, 4, 1, 12)) << Opt() << Opt(local(2026, 4, 20, 12))
                                  << local(2026, 5, 4, 8) << false << qint64(0);
        // The dates are seven apart, though only 6 days and 22 hours pass: one hour is lost to the
        // earlier clock time and one to the change of the clocks.
        QTest::newRow("a week late across DST")
            << Opt(local(2026, 3, 25, 9)) << Opt() << Opt() << local(2026, 4, 1, 8) << true << qint64(7);
    }
    void overdue()
    {
        QFETCH(std::optional<QDateTime>, due);
        QFETCH(std::optional<QDateTime>, reminder);
        QFETCH(std::optional<QDateTime>, returned);
        QFETCH(QDateTime, now);
        QFETCH(bool, overdue);
        QFETCH(qint64, daysOverdue);
        DayCalendar::TestOverride calendar(DayCalendar(berlin, DayCalendar::fixedClock(now)));
        Loan loan(nullptr, nullptr, local(2026, 1, 1, 10), due);
        loan.setReminderDate(reminder);
        loan.setReturnDate(returned);
        // Without a due date the reminder takes its place; with neither, both sides are empty
        // optionals and compare equal.
        QCOMPARE(loan.effectiveDueDate(), due ? due : reminder);
        QCOMPARE(loan.isOverdue(), overdue);
        QCOMPARE(loan.daysOverdue(), daysOverdue);
    }
};

QTEST_GUILESS_MAIN(TestLoan)
#include "tst_loan.moc"
