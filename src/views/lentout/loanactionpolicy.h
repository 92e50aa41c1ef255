#pragma once

#include <QUuid>

#include <optional>

namespace tomekeeper {

// Which loans Lent Out may return on the spot: only those not linked to a loan shared with another
// account, whose return both accounts must see.
class LoanActionPolicy {
public:
    LoanActionPolicy() = delete;

    static bool allowsLocalReturn(const std::optional<QUuid> &cloudLoanID);
};

} // namespace tomekeeper
