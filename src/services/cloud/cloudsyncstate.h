#pragma once

#include <QString>

namespace tomekeeper {

// What the sync status shows, derived from the cloud session; only needsAttention carries a text.
struct CloudSyncState {
    enum class Kind { notConfigured, signedOut, connecting, syncing, connected, needsAttention };

    Kind kind = Kind::notConfigured;
    QString message;

    friend bool operator==(const CloudSyncState &, const CloudSyncState &) = default;
};

} // namespace tomekeeper
