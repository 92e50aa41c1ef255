/*
 * Folds repeated requests into one queued call by means of a pending flag.
 */
#include "views/common/deferredcall.h"

#include <QObject>

namespace tomekeeper {

DeferredCall::DeferredCall(QObject &owner, std::function<void()> call)
    : m_owner(owner)
    , m_call(std::move(call))
{
}

void DeferredCall::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        &m_owner,
        [this] {
            // Cleared before the call, so that the call itself can schedule another run.
            m_pending = false;
            m_call();
        },
        Qt::QueuedConnection);
}

} // namespace tomekeeper
