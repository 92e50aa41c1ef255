/*
 * Snaps a requested number of weeks to one of the offered lending periods and computes the due
 * date from it.
 */
#include "models/loanperiodsettings.h"

#include "models/daycalendar.h"

namespace tomekeeper {

namespace {

// Unsigned, so that the distance from the smallest or largest 64-bit count cannot overflow.
quint64 distance(qint64 a, qint64 b)
{
    // Unsigned subtraction wraps, so mixed signs work: for 4 and -1 it gives 5.
    return a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
}

} // namespace

const QList<LoanPeriodOption> &LoanPeriodSettings::options()
{
    static const QList<LoanPeriodOption> periods = {
        {4, QStringLiteral("4 weeks")},   {13, QStringLiteral("3 months")}, {26, QStringLiteral("6 months")},
        {39, QStringLiteral("9 months")}, {52, QStringLiteral("1 year")},
    };
    return periods;
}

qint64 LoanPeriodSettings::normalizedWeeks(qint64 weeks)
{
    const QList<LoanPeriodOption> &periods = options();
    qint64 best = periods.first().weeks;
    for (const LoanPeriodOption &period : periods) {
        // Strictly nearer, so a tie keeps the earlier entry. 8 gives 4 (distance 4 against 5), 9
        // gives 13; negative counts give 4 and huge ones 52.
        if (distance(period.weeks, weeks) < distance(best, weeks))
            best = period.weeks;
    }
    return best;
}

QDateTime LoanPeriodSettings::dueDate(const QDateTime &from, qint64 weeks)
{
    return DayCalendar::current().addingWeeks(from, normalizedWeeks(weeks)).value_or(from);
}

} // namespace tomekeeper
