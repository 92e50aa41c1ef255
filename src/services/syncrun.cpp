/*
 * Ends a sync run through its one callback, and ends it as stale once the library or account is
 * gone.
 */
#include "services/syncrun.h"

namespace tomekeeper {

void SyncRun::finish(const SyncOutcome &outcome)
{
    // Held in a local, the callback outlives a run that it destroys.
    const SyncDone callback = std::move(done);
    callback(outcome);
}

bool SyncRun::isCurrent()
{
    if (context && stillCurrent())
        return true;
    finish(SyncOutcome::stale());
    return false;
}

} // namespace tomekeeper
