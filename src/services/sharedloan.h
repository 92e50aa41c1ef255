#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// The state of a loan that both accounts see, with the raw values the backend stores.
enum class SharedLoanStatus { Active, ReturnRequested, Returned, Cancelled };

struct SharedLoanStatusText {
    static QString rawValue(SharedLoanStatus status);
    static std::optional<SharedLoanStatus> fromRawValue(const QString &text);
};

// One loan shared between the lender's and the borrower's accounts.
struct SharedLoan {
    QUuid id;
    SharedLoanStatus status = SharedLoanStatus::Active;
    std::optional<QDateTime> dueDate;
};

} // namespace tomekeeper
