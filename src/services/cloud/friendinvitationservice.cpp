/*
 * Lists friend invitations and sends the user's answer to one of them. Each path through a reply
 * handler ends in one call of the given callback, with either a result or an error. The handlers
 * capture only that callback, so they do not rely on the service object still existing when the
 * answer arrives.
 */
#include "services/cloud/friendinvitationservice.h"

#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "store/uuidtext.h"

#include <QJsonArray>

namespace tomekeeper {

// One missing or malformed required field rejects the whole row, because validity is checked once
// after all reads. The status is kept as plain text without a check against known values, and only
// responded_at is read as optional.
std::optional<FriendInvitation> FriendInvitation::fromJson(const QJsonObject &row)
{
    BackendRowReader read(row);
    FriendInvitation invitation;
    invitation.id = read.uuid("id");
    invitation.senderID = read.uuid("sender_id");
    invitation.recipientID = read.uuid("recipient_id");
    invitation.senderName = read.text("sender_name");
    invitation.senderEmail = read.text("sender_email");
    invitation.recipientName = read.text("recipient_name");
    invitation.recipientEmail = read.text("recipient_email");
    invitation.status = read.text("status");
    invitation.createdAt = read.date("created_at");
    invitation.respondedAt = read.optionalDate("responded_at");
    if (!read.isValid())
        return std::nullopt;
    return invitation;
}

QJsonObject FriendInvitation::toJson() const
{
    QJsonObject row{{QStringLiteral("id"), uuidText(id)},
                    {QStringLiteral("sender_id"), uuidText(senderID)},
                    {QStringLiteral("recipient_id"), uuidText(recipientID)},
                    {QStringLiteral("sender_name"), senderName},
                    {QStringLiteral("sender_email"), senderEmail},
                    {QStringLiteral("recipient_name"), recipientName},
                    {QStringLiteral("recipient_email"), recipientEmail},
                    {QStringLiteral("status"), status},
                    {QStringLiteral("created_at"), wireDate(createdAt)}};
    // An unanswered invitation gets no responded_at key at all, rather than a null value.
    if (respondedAt)
        row.insert(QStringLiteral("responded_at"), wireDate(*respondedAt));
    return row;
}

void FriendInvitationService::invitations(ListDone done)
{
    const RestRequest read =
        RestRequest::from(QStringLiteral("friend_invitations")).select().order(QStringLiteral("id"));
    m_client.fetchAll(read, [done](const QJsonArray &rows, const std::optional<BackendError> &error) {
        if (error)
            return done({}, error);
        // When the rows cannot be read, the caller gets an empty list together with an error, so
        // it must check the error before concluding that there are no invitations.
        std::optional<QList<FriendInvitation>> parsed = readBackendRows<FriendInvitation>(rows);
        if (!parsed)
            return done({}, BackendError::unreadableAnswer());
        // The rows were requested in id order, which says nothing about age, so they are sorted
        // before the caller sees them.
        sortNewestFirst(*parsed, &FriendInvitation::createdAt);
        done(*parsed, std::nullopt);
    });
}

void FriendInvitationService::respond(const QUuid &invitationID, bool accept, RespondDone done)
{
    const RestRequest call = RestRequest::rpc(QStringLiteral("respond_friend_invitation"),
                                              QJsonObject{{QStringLiteral("p_invitation_id"), uuidText(invitationID)},
                                                          {QStringLiteral("p_accept"), accept}})
                                 .single();
    m_client.send(call, [done](const BackendClient::Reply &reply) {
        std::optional<BackendError> error;
        const std::optional<QJsonObject> row = BackendClient::object(reply, &error);
        if (!row)
            return done(std::nullopt, error);
        // The reply is read as a full invitation row, so the caller receives the invitation itself
        // and not just a sign of success. A reply that does not fit is reported as an error,
        // although the backend may already have acted on the answer.
        const std::optional<FriendInvitation> invitation = FriendInvitation::fromJson(*row);
        if (!invitation)
            return done(std::nullopt, BackendError::unreadableAnswer());
        done(invitation, std::nullopt);
    });
}

} // namespace tomekeeper
