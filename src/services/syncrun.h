#pragma once

#include "services/syncoutcome.h"
#include "store/modelcontext.h"

#include <QPointer>

namespace tomekeeper {

// What every backend sync run carries to its end: the library it writes, the account check and the one
// callback. Each service's run adds its own steps' state.
struct SyncRun {
    QPointer<ModelContext> context;
    StillCurrent stillCurrent;
    SyncDone done;

    // Ends the run: calls `done`, which is then gone.
    void finish(const SyncOutcome &outcome);
    // Whether the run may go on after an answer: the same account, the library still open. Otherwise the
    // run ends as stale.
    bool isCurrent();
};

} // namespace tomekeeper
