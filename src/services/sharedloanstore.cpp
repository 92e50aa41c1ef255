#include "services/sharedloanstore.h"

namespace tomekeeper {

SharedLoanStore::SharedLoanStore(CloudSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
}

std::optional<SharedLoan> SharedLoanStore::loan(const std::optional<QUuid> &) const
{
    return std::nullopt; // nothing is cached without a backend client
}

} // namespace tomekeeper
