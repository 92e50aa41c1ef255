#pragma once

#include <QHash>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class Preferences;

// Approvals of borrow requests whose backend answer was not handled yet: request id → the local loan lent
// for it. Kept in the settings, so a retry after a quit lends with that loan instead of a second one.
// Without settings (no backend client) it remembers nothing.
class PendingApprovals {
public:
    static constexpr const char *key = "quilloryPendingBorrowApprovals";

    explicit PendingApprovals(Preferences *preferences)
        : m_preferences(preferences)
    {
    }

    std::optional<QUuid> loanFor(const QUuid &requestID) const;
    QHash<QUuid, QUuid> all() const;
    // Both written to disk at once: the loan is saved right after, and a quit may follow.
    void remember(const QUuid &requestID, const QUuid &loanID);
    void forget(const QUuid &requestID);

private:
    void store(const QHash<QUuid, QUuid> &approvals);

    Preferences *m_preferences;
};

} // namespace tomekeeper
