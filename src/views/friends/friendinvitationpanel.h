#pragma once

#include "services/cloud/friendinvitationservice.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

namespace tomekeeper {

class Preferences;

// The card of friend invitations at the top of the Friends screen: one row per invitation with Decline and
// Accept. While one answer is under way every button waits, and that row's Accept reads "Accepting…".
class FriendInvitationPanel : public QWidget {
    Q_OBJECT

public:
    FriendInvitationPanel(Preferences &preferences, QWidget *parent = nullptr);

    // Rebuilds the rows; `working` is the invitation being answered, if any.
    void setInvitations(const QList<FriendInvitation> &invitations, const std::optional<QUuid> &working);

    static QString acceptTitle(const FriendInvitation &invitation, const std::optional<QUuid> &working);

signals:
    void respondRequested(const tomekeeper::FriendInvitation &invitation, bool accepted);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeRow(const FriendInvitation &invitation, const std::optional<QUuid> &working);

    Preferences &m_preferences;
    QWidget *m_rows = nullptr;
};

} // namespace tomekeeper
