#include "models/daycalendar.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace tomekeeper {

namespace {

constexpr qint64 msecsPerDay = 24 * 60 * 60 * 1000;

QTimeZone systemZone()
{
    // Looking the zone up reads the system's settings each time; a list of thousands of loans asks for it per row.
    struct Cached {
        QTimeZone zone;
        std::chrono::steady_clock::time_point readAt;
    };
    thread_local std::optional<Cached> cached;
    const auto now = std::chrono::steady_clock::now();
    if (!cached || now - cached->readAt > std::chrono::seconds(1))
        cached = Cached{QTimeZone::systemTimeZone(), now};
    return cached->zone;
}

qint64 offsetMsecsAt(const QTimeZone &zone, qint64 msecsSinceEpoch)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc()))) * 1000;
}

// Resolved by hand: QDateTime of Qt 6.4 lands an hour off when adding days into a skipped hour, and gives an
// invalid moment for a skipped local time.
QDateTime resolveLocal(const QTimeZone &zone, const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime asUtc(date, time, QTimeZone::utc());
    if (!asUtc.isValid())
        return {};
    const qint64 wall = asUtc.toMSecsSinceEpoch();
    if (wall < std::numeric_limits<qint64>::min() + 2 * msecsPerDay ||
        wall > std::numeric_limits<qint64>::max() - 2 * msecsPerDay)
        return {};

    // The offsets a day either side bracket any single clock change around this local time.
    const qint64 offsetBefore = offsetMsecsAt(zone, wall - msecsPerDay);
    const qint64 offsetAfter = offsetMsecsAt(zone, wall + msecsPerDay);
    const qint64 withOffsetBefore = wall - offsetBefore;
    const qint64 withOffsetAfter = wall - offsetAfter;
    const bool beforeHolds = offsetMsecsAt(zone, withOffsetBefore) == offsetBefore;
    const bool afterHolds = offsetMsecsAt(zone, withOffsetAfter) == offsetAfter;

    qint64 msecs = withOffsetBefore; // also the skipped-time case: read with the new offset, it lies later
    if (beforeHolds && afterHolds)
        msecs = std::min(withOffsetBefore, withOffsetAfter);
    else if (afterHolds)
        msecs = withOffsetAfter;
    return QDateTime::fromMSecsSinceEpoch(msecs, zone);
}

DayCalendar &currentCalendar()
{
    static DayCalendar calendar;
    return calendar;
}

} // namespace

DayCalendar::DayCalendar() = default;

DayCalendar::DayCalendar(const QTimeZone &zone, Clock clock)
    : m_zone(zone)
    , m_clock(std::move(clock))
{
}

DayCalendar::Clock DayCalendar::fixedClock(const QDateTime &moment)
{
    return [moment] { return moment; };
}

QTimeZone DayCalendar::timeZone() const
{
    return m_zone ? *m_zone : systemZone();
}

QDateTime DayCalendar::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QDate DayCalendar::localDate(const QDateTime &moment) const
{
    if (!moment.isValid())
        return {};
    return moment.toTimeZone(timeZone()).date();
}

QDateTime DayCalendar::localMoment(const QDate &date, const QTime &time) const
{
    return resolveLocal(timeZone(), date, time);
}

QDateTime DayCalendar::startOfDay(const QDate &date) const
{
    return date.startOfDay(timeZone());
}

QDateTime DayCalendar::startOfDay(const QDateTime &moment) const
{
    if (!moment.isValid())
        return {};
    const QTimeZone zone = timeZone();
    return moment.toTimeZone(zone).date().startOfDay(zone);
}

QDateTime DayCalendar::startOfToday() const
{
    return startOfDay(now());
}

qint64 DayCalendar::wholeDaysBetween(const QDateTime &from, const QDateTime &to) const
{
    if (!from.isValid() || !to.isValid())
        return 0;
    const QTimeZone zone = timeZone();
    const QDateTime localFrom = from.toTimeZone(zone);
    const QDate fromDate = localFrom.date();
    const QTime fromTime = localFrom.time();
    const auto daysLater = [&](qint64 days) { return resolveLocal(zone, fromDate.addDays(days), fromTime); };

    // Count the calendar dates crossed, then give back the last one if its local time has not come yet.
    qint64 days = fromDate.daysTo(to.toTimeZone(zone).date());
    while (days > 0 && daysLater(days) > to)
        --days;
    while (days < 0 && daysLater(days) < to)
        ++days;
    return days;
}

std::optional<QDateTime> DayCalendar::addingDays(const QDateTime &moment, qint64 days) const
{
    if (!moment.isValid())
        return std::nullopt;
    const QTimeZone zone = timeZone();
    const QDateTime local = moment.toTimeZone(zone);
    const QDateTime result = resolveLocal(zone, local.date().addDays(days), local.time());
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> DayCalendar::addingWeeks(const QDateTime &moment, qint64 weeks) const
{
    qint64 days = 0;
    if (__builtin_mul_overflow(weeks, qint64(7), &days))
        return std::nullopt;
    return addingDays(moment, days);
}

const DayCalendar &DayCalendar::current()
{
    return currentCalendar();
}

void DayCalendar::setCurrentForTesting(const DayCalendar &calendar)
{
    currentCalendar() = calendar;
}

DayCalendar::TestOverride::TestOverride(const DayCalendar &calendar)
    : m_previous(std::make_unique<DayCalendar>(currentCalendar()))
{
    currentCalendar() = calendar;
}

DayCalendar::TestOverride::~TestOverride()
{
    currentCalendar() = *m_previous;
}

} // namespace tomekeeper
