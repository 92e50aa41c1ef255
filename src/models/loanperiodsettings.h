#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace tomekeeper {

struct LoanPeriodOption {
    qint64 weeks = 0;
    QString label;

    friend bool operator==(const LoanPeriodOption &, const LoanPeriodOption &) = default;
};

// The lending periods a person can choose from, and the due date they give.
class LoanPeriodSettings {
public:
    LoanPeriodSettings() = delete;

    static const QList<LoanPeriodOption> &options();

    // The weeks of the nearest period; half-way between two, the shorter one.
    static qint64 normalizedWeeks(qint64 weeks);

    // The lend moment plus the snapped number of calendar weeks, at the same local time; the lend moment itself
    // when the calendar cannot produce that date.
    static QDateTime dueDate(const QDateTime &from, qint64 weeks);
};

} // namespace tomekeeper
