#pragma once

#include "services/cloud/syncoutcome.h"
#include "store/modelcontext.h"

#include <QJsonArray>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace tomekeeper {

class BackendClient;

// What every backend sync run carries to its end: the client it asks, the library it writes, the account
// check and the one callback. Each service's run adds its own steps' state.
struct SyncRun {
    BackendClient *client = nullptr;
    QPointer<ModelContext> context;
    StillCurrent stillCurrent;
    SyncDone done;

    // Ends the run: calls `done`, which is then gone.
    void finish(const SyncOutcome &outcome);
    // Whether the run may go on after an answer: the same account, the library still open. Otherwise the
    // run ends as stale.
    bool isCurrent();
};

// Upserts `rows` into `table` in arrays of at most `batchSize` rows, one request each, matched on id and
// user and naming every column, so a key a row leaves out clears its column. Then calls `then`. The first
// failed array ends the run (the arrays before it stay written), as does an answer for another account.
void upsertInBatches(const std::shared_ptr<SyncRun> &run, const QString &table, const QStringList &columns,
                     QJsonArray rows, int batchSize, std::function<void()> then);

} // namespace tomekeeper
