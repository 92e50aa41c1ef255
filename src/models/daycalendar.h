#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace tomekeeper {

// Day arithmetic in the user's calendar: local days, whole days elapsed and weeks added at the same local time.
// Tests give it a fixed time zone and clock, and put it in place of the process-wide one with TestOverride.
class DayCalendar {
public:
    using Clock = std::function<QDateTime()>;

    // The system's time zone, followed when it changes, and the system clock.
    DayCalendar();
    explicit DayCalendar(const QTimeZone &zone, Clock clock = {});

    static Clock fixedClock(const QDateTime &moment);

    QTimeZone timeZone() const;
    QDateTime now() const;

    QDate localDate(const QDateTime &moment) const;
    // The moment of a local date and time; a time skipped by a clock change moves forward by the skipped length,
    // and a time that occurs twice gives its first occurrence.
    QDateTime localMoment(const QDate &date, const QTime &time) const;

    // The first moment of the local day, which is not midnight when the clocks skip midnight.
    QDateTime startOfDay(const QDate &date) const;
    QDateTime startOfDay(const QDateTime &moment) const;
    QDateTime startOfToday() const;

    // Full days from one moment to another: a day counts once the same local time has come round again, so
    // across a clock change a day is not 24 hours. Negative when `to` lies before `from`; 0 for invalid moments.
    qint64 wholeDaysBetween(const QDateTime &from, const QDateTime &to) const;

    // The moment that many calendar days or weeks later (or earlier) at the same local time of day; absent when
    // the result lies outside the representable dates.
    std::optional<QDateTime> addingDays(const QDateTime &moment, qint64 days) const;
    std::optional<QDateTime> addingWeeks(const QDateTime &moment, qint64 weeks) const;

    // The calendar the records use.
    static const DayCalendar &current();
    static void setCurrentForTesting(const DayCalendar &calendar);

    // Puts a calendar in place of the current one for its lifetime, then restores the previous one.
    class TestOverride {
    public:
        explicit TestOverride(const DayCalendar &calendar);
        ~TestOverride();
        TestOverride(const TestOverride &) = delete;
        TestOverride &operator=(const TestOverride &) = delete;

    private:
        std::unique_ptr<DayCalendar> m_previous;
    };

private:
    std::optional<QTimeZone> m_zone; // absent: the system's zone at the time of the call
    Clock m_clock;
};

} // namespace tomekeeper
