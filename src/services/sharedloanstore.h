#pragma once

#include "services/sharedloan.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class CloudSession;

// The cache of loans shared with other accounts, bound to the one cloud session. Without a backend
// client it has no loans and no operations.
class SharedLoanStore : public QObject {
    Q_OBJECT

public:
    explicit SharedLoanStore(CloudSession &session, QObject *parent = nullptr);

    CloudSession &cloudSession() const { return m_session; }

    // The cached shared loan with this id; absent for a local record or a loan not in the cache.
    std::optional<SharedLoan> loan(const std::optional<QUuid> &id) const;
    // The loan whose action is in flight, if any.
    const std::optional<QUuid> &actionLoanID() const { return m_actionLoanID; }
    const std::optional<QString> &actionErrorMessage() const { return m_actionErrorMessage; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

private:
    CloudSession &m_session;
    std::optional<QUuid> m_actionLoanID;
    std::optional<QString> m_actionErrorMessage;
    std::optional<QString> m_errorMessage;
};

} // namespace tomekeeper
