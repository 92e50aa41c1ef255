#include "services/sharedloanstore.h"

namespace tomekeeper {

SharedLoanStore::SharedLoanStore(CloudSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
}

} // namespace tomekeeper
