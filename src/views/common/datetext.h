#pragma once

#include <QDateTime>
#include <QString>

namespace tomekeeper {

// Dates as the book screens show them: the locale's abbreviated style, without a time.
class DateText {
public:
    static QString abbreviated(const QDateTime &moment);
    // The locale's long date without the weekday and without a time ("May 1, 2026").
    static QString longDate(const QDateTime &moment);
};

} // namespace tomekeeper
