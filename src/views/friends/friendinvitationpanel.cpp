/*
 * Shows friend invitations on a tinted panel and reports the user's answers. The constructor lays
 * out only the heading; each call of setInvitations() replaces the whole block of rows below it,
 * built one by one by makeRow(). The buttons do no more than emit respondRequested, so the
 * progress and outcome of an answer become visible only when setInvitations() is called again with
 * the new state.
 */
#include "views/friends/friendinvitationpanel.h"

#include "views/common/glasscard.h"
#include "views/common/subtlebutton.h"
#include "views/common/symboltile.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

constexpr qreal panelCornerRadius = 16;
constexpr qreal rowCornerRadius = 13;

} // namespace

FriendInvitationPanel::FriendInvitationPanel(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("friendInvitationPanel"));
    setAccessibleName(QStringLiteral("Friend Invitations"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto *heading = TextLabel::withSymbol(QStringLiteral("person.crop.circle.badge.checkmark"),
                                          QStringLiteral("Friend Invitations"), Theme::emerald(),
                                          Theme::font(Theme::TextStyle::Headline, QFont::DemiBold), this);
    heading->setObjectName(QStringLiteral("friendInvitationsHeading"));
    layout->addWidget(heading);
}

// An empty `working` equals no id, so every row reads "Accept" while nothing is being answered.
// With two invitations and the second under way, the first still reads "Accept" and the second
// "Accepting…".
QString FriendInvitationPanel::acceptTitle(const FriendInvitation &invitation, const std::optional<QUuid> &working)
{
    return working == invitation.id ? QStringLiteral("Accepting\u2026") : QStringLiteral("Accept");
}

void FriendInvitationPanel::setInvitations(const QList<FriendInvitation> &invitations,
                                           const std::optional<QUuid> &working)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // This can run from within a click on one of the old rows, when a receiver of respondRequested
    // updates the panel. Deleting at once would destroy the button whose signal is still being
    // delivered, so deletion waits for the event loop. Until then the old block is out of the
    // layout and hidden, and never shows beside the new one.
    if (m_rows) {
        layout->removeWidget(m_rows);
        m_rows->hide();
        m_rows->deleteLater();
    }
    // Has to be set before the loop, because makeRow() uses m_rows as the parent of each card.
    m_rows = new QWidget(this);
    auto *rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    for (const FriendInvitation &invitation : invitations)
        rows->addWidget(makeRow(invitation, working));
    layout->addWidget(m_rows);
    // The panel may already be on screen, where a newly created child does not appear by itself.
    m_rows->show();
}

QWidget *FriendInvitationPanel::makeRow(const FriendInvitation &invitation, const std::optional<QUuid> &working)
{
    auto *row = new GlassCard(m_preferences, rowCornerRadius, m_rows);
    // The id without braces keeps the object names apart between rows.
    row->setObjectName(QStringLiteral("invitation-") + invitation.id.toString(QUuid::WithoutBraces));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    // The round badge before each sender.
    layout->addWidget(
        SymbolTile::make(QStringLiteral("person.crop.circle.badge.plus"), Theme::emerald(), 44, 22, 22, row), 0,
        Qt::AlignVCenter);

    // Names and e-mails come from another account: plain text, as sent.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = TextLabel::make(invitation.senderName, Theme::TextStyle::Headline, TextLabel::Tone::Primary, row);
    name->setFont(Theme::font(Theme::TextStyle::Headline, QFont::DemiBold));
    name->setObjectName(QStringLiteral("senderName"));
    texts->addWidget(name);
    QLabel *email = TextLabel::make(invitation.senderEmail, Theme::TextStyle::Caption, TextLabel::Tone::Secondary, row);
    email->setObjectName(QStringLiteral("senderEmail"));
    texts->addWidget(email);
    texts->addWidget(TextLabel::make(QStringLiteral("Wants to connect libraries with you."), Theme::TextStyle::Caption,
                                     TextLabel::Tone::Secondary, row));
    layout->addLayout(texts, 1);

    // An answer to one invitation locks the buttons of every row, not just its own.
    const bool busy = working.has_value();
    auto *decline = new SubtleButton(QStringLiteral("Decline"), {Theme::ruby(), false, false}, row);
    decline->setObjectName(QStringLiteral("declineInvitationButton"));
    decline->setAccessibleName(QStringLiteral("Decline"));
    decline->setAutoDefault(false);
    decline->setEnabled(!busy);
    auto *accept = new SubtleButton(acceptTitle(invitation, working), {Theme::emerald(), true, false}, row);
    accept->setObjectName(QStringLiteral("acceptInvitationButton"));
    // Follows the visible text, so a screen reader also hears "Accepting…" for the row under way.
    accept->setAccessibleName(accept->text());
    accept->setAutoDefault(false);
    accept->setEnabled(!busy);
    // The reference is into the caller's list, which may be gone by the time a button is pressed,
    // so both handlers keep a copy of their own.
    const FriendInvitation copy = invitation;
    connect(decline, &QPushButton::clicked, this, [this, copy] { emit respondRequested(copy, false); });
    connect(accept, &QPushButton::clicked, this, [this, copy] { emit respondRequested(copy, true); });
    layout->addWidget(decline, 0, Qt::AlignVCenter);
    layout->addWidget(accept, 0, Qt::AlignVCenter);
    return row;
}

// Fills the rounded shape with a faint tint and no outline. The child widgets are painted
// afterwards, on top of it.
void FriendInvitationPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::emerald(), 0.08));
    painter.drawRoundedRect(QRectF(rect()), panelCornerRadius, panelCornerRadius);
}

} // namespace tomekeeper
