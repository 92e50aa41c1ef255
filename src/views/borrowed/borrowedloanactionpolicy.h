#pragma once

#include "services/cloud/sharedloan.h"

#include <QUuid>

#include <optional>

namespace tomekeeper {

// How "I Returned It" closes a borrowed book: locally with Undo, through the shared loan, or locally
// without Undo when the shared loan is over or not known.
class BorrowedLoanActionPolicy {
public:
    enum class Action { LocalReturn, SharedReturn, DetachedReturn };

    static Action action(const std::optional<QUuid> &cloudLoanID, const std::optional<SharedLoanStatus> &sharedStatus);
    static bool allowsUndoAfterReturn(const std::optional<QUuid> &cloudLoanID) { return !cloudLoanID; }
};

} // namespace tomekeeper
