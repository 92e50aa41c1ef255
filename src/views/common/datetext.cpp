#include "views/common/datetext.h"

#include "models/daycalendar.h"

#include <QLocale>
#include <QRegularExpression>

namespace tomekeeper {

QString DateText::abbreviated(const QDateTime &moment)
{
    // The locale's long date without the weekday and with short month names ("Dec 21, 2026").
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return locale.toString(DayCalendar::current().localDate(moment), format.trimmed());
}

} // namespace tomekeeper
