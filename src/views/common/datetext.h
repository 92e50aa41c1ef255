#pragma once

#include <QDateTime>
#include <QString>

namespace tomekeeper {

// Dates as the book screens show them: the locale's abbreviated style, without a time.
class DateText {
public:
    static QString abbreviated(const QDateTime &moment);
};

} // namespace tomekeeper
