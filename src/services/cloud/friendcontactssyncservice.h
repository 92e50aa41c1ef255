#pragma once

#include "services/cloud/syncoutcome.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class BackendClient;
class Borrower;
class ModelContext;

// The user's people in step with the backend table `borrowers`. The list is tidied first (imported friend
// libraries get a person, people sharing an e-mail are folded into one, placeholders are marked removed);
// then rows this computer lacks become people, removals made elsewhere are taken over, and every person is
// written back. Nothing is deleted on either side: a removal travels as the removed flag.
class FriendContactsSyncService {
public:
    FriendContactsSyncService() = delete;

    static constexpr const char *defaultFriendName = "A Quillory friend";

    // Calls `done` once; stops, changing nothing more, when `stillCurrent` says no after an answer.
    static void sync(BackendClient &client, const QUuid &userID, ModelContext &context, StillCurrent stillCurrent,
                     SyncDone done, SyncOptions options = {});

    // Gives every imported friend library a person, matched by e-mail, then by name. Does not save; false
    // when the library could not be read.
    static bool promoteImportedLibrariesToFriends(ModelContext &context);
    // Folds people who share one e-mail into the one with a custom name, the most loans, the earliest date
    // added: the others hand over their loans and are marked removed. Saves; the error when it could not.
    static std::optional<QString> consolidateDuplicateEmails(ModelContext &context);
    // Named with the default friend name and without an e-mail.
    static bool isHistoricalPlaceholder(const Borrower &person);
    static bool hasCustomName(const Borrower &person, const QString &email);
};

} // namespace tomekeeper
