/*
 * Carries a sync run from one answer to the next and sends its rows in batches. Each reply first
 * passes isCurrent, then either ends the run or sends the next batch, so requests go out one after
 * another.
 */
#include "services/cloud/syncrun.h"

#include "platform/backend/backendclient.h"

#include <algorithm>

namespace tomekeeper {

namespace {

// Shared by the callbacks of all batches; `next` is the first row not yet sent.
struct Upserts {
    std::shared_ptr<SyncRun> run;
    QString table;
    QStringList columns;
    QJsonArray rows;
    qsizetype batchSize = 1;
    qsizetype next = 0;
    std::function<void()> then;
};

void sendBatch(const std::shared_ptr<Upserts> &upserts)
{
    if (upserts->next >= upserts->rows.size())
        return upserts->then();
    QJsonArray batch;
    // 1200 rows in batches of 500 go out as 500, 500 and 200.
    const qsizetype end = std::min(upserts->rows.size(), upserts->next + upserts->batchSize);
    for (; upserts->next < end; ++upserts->next)
        batch.append(upserts->rows.at(upserts->next));
    const RestRequest upsert = RestRequest::from(upserts->table)
                                   .upsert(batch, {QStringLiteral("id"), QStringLiteral("user_id")}, upserts->columns)
                                   .returnMinimal();
    upserts->run->client->send(upsert, [upserts](const BackendClient::Reply &reply) {
        // isCurrent has already finished the run when it is false, so finishing again here would
        // be wrong.
        if (!upserts->run->isCurrent())
            return;
        if (reply.error)
            return upserts->run->finish(SyncOutcome::failed(reply.error->description()));
        sendBatch(upserts);
    });
}

} // namespace

void SyncRun::finish(const SyncOutcome &outcome)
{
    // Moved to a local, so the callback and what it captures are released when this returns.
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

void upsertInBatches(const std::shared_ptr<SyncRun> &run, const QString &table, const QStringList &columns,
                     QJsonArray rows, int batchSize, std::function<void()> then)
{
    // A size below 1 is raised to 1; with 0, `next` would never advance and empty batches would
    // follow without end.
    sendBatch(std::make_shared<Upserts>(
        Upserts{run, table, columns, std::move(rows), std::max<qsizetype>(1, batchSize), 0, std::move(then)}));
}

} // namespace tomekeeper
