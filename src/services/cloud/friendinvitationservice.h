#pragma once

#include "platform/backend/backenderror.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

class BackendClient;

// One row of `friend_invitations`: one account asking to connect its library with another's.
struct FriendInvitation {
    QUuid id;
    QUuid senderID;
    QUuid recipientID;
    QString senderName;
    QString senderEmail;
    QString recipientName;
    QString recipientEmail;
    // Kept as the backend wrote it; only "pending", exactly, is a live invitation.
    QString status;
    QDateTime createdAt;
    std::optional<QDateTime> respondedAt;

    // Absent when a required column is missing, null or of another type.
    static std::optional<FriendInvitation> fromJson(const QJsonObject &row);
    // The columns it was read from; `responded_at` only when present.
    QJsonObject toJson() const;
    friend bool operator==(const FriendInvitation &, const FriendInvitation &) = default;
};

// Lists the invitations the account can see and answers one.
class FriendInvitationService {
public:
    using ListDone =
        std::function<void(const QList<FriendInvitation> &invitations, const std::optional<BackendError> &error)>;
    using RespondDone = std::function<void(const std::optional<FriendInvitation> &invitation,
                                           const std::optional<BackendError> &error)>;

    explicit FriendInvitationService(BackendClient &client)
        : m_client(client)
    {
    }

    // Every invitation, read in pages, newest first; one unreadable row fails the list.
    void invitations(ListDone done);
    void respond(const QUuid &invitationID, bool accept, RespondDone done);

private:
    BackendClient &m_client;
};

} // namespace tomekeeper
