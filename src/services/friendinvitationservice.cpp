/*
 * Reads friend invitations from the backend and sends the answer to one. Both calls return at once
 * and report through the callback, handing over either data or an error. Rows from both pass
 * through the same strict conversion, so an incomplete row becomes an unreadable-answer error and
 * never a half-filled invitation.
 */
#include "services/friendinvitationservice.h"

#include "platform/backendclient.h"
#include "services/backendrow.h"
#include "services/syncrows.h"
#include "store/uuidtext.h"

#include <QJsonArray>

#include <algorithm>

namespace tomekeeper {

std::optional<FriendInvitation> FriendInvitation::fromJson(const QJsonObject &row)
{
    FriendInvitation invitation;
    const std::optional<QUuid> id = SyncRows::uuid(row.value(QStringLiteral("id")));
    const std::optional<QUuid> sender = SyncRows::uuid(row.value(QStringLiteral("sender_id")));
    const std::optional<QUuid> recipient = SyncRows::uuid(row.value(QStringLiteral("recipient_id")));
    const std::optional<QDateTime> created = readWireDate(row.value(QStringLiteral("created_at")));
    if (!id || !sender || !recipient || !created)
        return std::nullopt;
    // Pairs each required text key with the field it fills, so one loop applies the same check to
    // them all. The pointers refer to the local invitation and are used only while it is in scope.
    const struct {
        const char *key;
        QString *field;
    } texts[] = {{"sender_name", &invitation.senderName},
                 {"sender_email", &invitation.senderEmail},
                 {"recipient_name", &invitation.recipientName},
                 {"recipient_email", &invitation.recipientEmail},
                 {"status", &invitation.status}};
    for (const auto &text : texts) {
        const QJsonValue value = row.value(QLatin1String(text.key));
        // A missing or null text refuses the whole row, while an empty string is accepted.
        if (!value.isString())
            return std::nullopt;
        *text.field = value.toString();
    }
    const QJsonValue responded = row.value(QStringLiteral("responded_at"));
    // Absent and null both leave the response time unset. A value that is present but unreadable
    // refuses the row, so it cannot pass for an invitation without a response.
    if (!responded.isUndefined() && !responded.isNull()) {
        invitation.respondedAt = readWireDate(responded);
        if (!invitation.respondedAt)
            return std::nullopt;
    }
    invitation.id = *id;
    invitation.senderID = *sender;
    invitation.recipientID = *recipient;
    invitation.createdAt = *created;
    return invitation;
}

void FriendInvitationService::invitations(ListDone done)
{
    // The order by id applies to the read only; the list is sorted again below before it is handed
    // over.
    const RestRequest read =
        RestRequest::from(QStringLiteral("friend_invitations")).select().order(QStringLiteral("id"));
    m_client.fetchAll(read, [done](const QJsonArray &rows, const std::optional<BackendError> &error) {
        if (error)
            return done({}, error);
        QList<FriendInvitation> list;
        list.reserve(rows.size());
        for (const QJsonValue &row : rows) {
            const std::optional<FriendInvitation> invitation = FriendInvitation::fromJson(row.toObject());
            // toObject gives an empty object for a value of another type, so converting before
            // this check does no harm. One bad row discards the whole list, so the caller never
            // gets a partial one.
            if (!row.isObject() || !invitation)
                return done({}, BackendError::unreadableAnswer());
            list.append(*invitation);
        }
        // Newest first. Invitations created at the same moment are ordered by id text, so their
        // order stays the same from one load to the next.
        std::stable_sort(list.begin(), list.end(), [](const FriendInvitation &a, const FriendInvitation &b) {
            return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id.toString() < b.id.toString();
        });
        done(list, std::nullopt);
    });
}

void FriendInvitationService::respond(const QUuid &invitationID, bool accept, RespondDone done)
{
    const RestRequest call = RestRequest::rpc(QStringLiteral("respond_friend_invitation"),
                                              QJsonObject{{QStringLiteral("p_invitation_id"), uuidText(invitationID)},
                                                          {QStringLiteral("p_accept"), accept}})
                                 .single();
    // The callback captures only done and not the service, so handling the reply does not touch
    // this object.
    m_client.send(call, [done](const BackendClient::Reply &reply) {
        std::optional<BackendError> error;
        const std::optional<QJsonObject> row = BackendClient::object(reply, &error);
        if (!row)
            return done(std::nullopt, error);
        const std::optional<FriendInvitation> invitation = FriendInvitation::fromJson(*row);
        if (!invitation)
            return done(std::nullopt, BackendError::unreadableAnswer());
        done(invitation, std::nullopt);
    });
}

} // namespace tomekeeper
