#pragma once

#include <QString>

#include <functional>

namespace tomekeeper {

// How one backend sync step ended. `stale` means the signed-in account changed (or the library closed)
// while it waited for an answer: the step stopped there and changed nothing more.
struct SyncOutcome {
    enum class Kind { done, failed, stale };
    Kind kind = Kind::done;
    QString error;
    // How long the final save of a finished run took.
    qint64 saveMilliseconds = 0;

    static SyncOutcome done(qint64 saveMilliseconds = 0) { return {Kind::done, {}, saveMilliseconds}; }
    static SyncOutcome failed(const QString &error) { return {Kind::failed, error, 0}; }
    static SyncOutcome stale() { return {Kind::stale, {}, 0}; }
};

// How a sync writes: the defaults, or one request per row and every cover sent (for comparison in benches).
struct SyncOptions {
    // Rows per upsert request.
    int batchSize = 500;
    // Covers whose hash matches the last upload are not sent again.
    bool skipUploadedCovers = true;
};

using SyncDone = std::function<void(const SyncOutcome &outcome)>;
// Asked after every answer: false once the account the run started for is no longer the signed-in one.
using StillCurrent = std::function<bool()>;

} // namespace tomekeeper
