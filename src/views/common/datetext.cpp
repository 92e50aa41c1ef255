/*
 * Formats the local date of a moment with the default locale's long pattern, edited to leave out
 * the weekday.
 */
#include "views/common/datetext.h"

#include "models/daycalendar.h"

#include <QLocale>
#include <QRegularExpression>

namespace tomekeeper {

namespace {
// The locale's long date format without the weekday.
QString longFormatWithoutWeekday(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the punctuation and spaces after the weekday along with it: "dddd, MMMM d, yyyy"
    // becomes "MMMM d, yyyy". Where the weekday comes last, trimmed() removes the space left
    // before it.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    return format.trimmed();
}
} // namespace

QString DateText::abbreviated(const QDateTime &moment)
{
    // With short month names ("Dec 21, 2026").
    const QLocale locale;
    QString format = longFormatWithoutWeekday(locale);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return locale.toString(DayCalendar::current().localDate(moment), format);
}

QString DateText::longDate(const QDateTime &moment)
{
    const QLocale locale;
    return locale.toString(DayCalendar::current().localDate(moment), longFormatWithoutWeekday(locale));
}

} // namespace tomekeeper
