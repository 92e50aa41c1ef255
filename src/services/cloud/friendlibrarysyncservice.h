#pragma once

#include "platform/backend/backenderror.h"
#include "services/cloud/syncoutcome.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class BackendClient;
class Borrower;
class FriendBook;
class ModelContext;

// Copies the library of every mutual cloud friend among the user's people into the friend libraries on this
// computer: each friend's snapshot is replaced whole by the books the backend holds for them, read in pages.
// People are matched by their whole contact text as an e-mail; libraries of friends who are no longer mutual
// are left as they are. Also tells the backend when a friend is removed.
class FriendLibrarySyncService {
public:
    FriendLibrarySyncService() = delete;

    using CoverFetch = std::function<void(const std::vector<FriendBook *> &books)>;
    using DisconnectDone = std::function<void(const std::optional<BackendError> &error)>;

    // Calls `done` once. Stops at the first failure, leaving what it changed unsaved; stops, changing nothing
    // more, when `stillCurrent` says no after an answer. On success saves once and starts `fetchCovers` (the
    // cover look-up unless set) on the books that have no cover, without waiting for it.
    static void sync(BackendClient &client, ModelContext &context, const std::vector<Borrower *> &friends,
                     StillCurrent stillCurrent, SyncDone done, CoverFetch fetchCovers = {});

    // Ends the invitations between the user and the account with this e-mail. Nothing is sent for a text
    // without "@"; local records are not touched.
    static void disconnect(BackendClient &client, const QString &friendEmail, DisconnectDone done);

    // The e-mail key of a contact text: trimmed, lower-cased, and only when it holds "@"; the whole text is
    // the key, so "bo@x.org 555-1234" never names an account.
    static std::optional<QString> emailKey(const std::optional<QString> &contact);
};

} // namespace tomekeeper
