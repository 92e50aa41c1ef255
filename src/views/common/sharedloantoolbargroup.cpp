/*
 * Puts a sync status and a Refresh action at the head of a screen's action list and takes them out
 * again as the session changes. Both actions are made once and live as long as the group; signing
 * in or out merely adds them to the screen or removes them. Session and store changes both lead to
 * one update, which compares the wanted state with the screen's actual list.
 */
#include "views/common/sharedloantoolbargroup.h"

#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "views/common/cloudsyncstatusview.h"
#include "views/common/stainedglasstopbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QWidget>
#include <QWidgetAction>

namespace tomekeeper {

SharedLoanToolbarGroup::SharedLoanToolbarGroup(QWidget &screen, CloudSession &session, SharedLoanStore &store,
                                               ModelContext &context)
    : QObject(&screen)
    , m_screen(screen)
    , m_session(session)
    , m_store(store)
    , m_status(new QWidgetAction(this))
    , m_refresh(new QAction(QStringLiteral("Refresh"), this))
{
    // Made without a parent, since setDefaultWidget hands its ownership to the action.
    auto *frame = new QWidget;
    frame->setObjectName(QStringLiteral("sharedLoanSyncStatus"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *status = new CloudSyncStatusView(session, true, frame);
    status->setMaximumWidth(statusMaximumWidth);
    layout->addWidget(status);
    m_status->setDefaultWidget(frame);
    m_status->setObjectName(QStringLiteral("sharedLoanSyncStatusAction"));
    StainedGlassTopBar::setFollowsInk(m_status);

    m_refresh->setObjectName(QStringLiteral("sharedLoanRefresh"));
    StainedGlassTopBar::setSymbol(m_refresh, QStringLiteral("arrow.clockwise"));
    connect(m_refresh, &QAction::triggered, this, [this, &context] { m_store.refresh(context, true); });

    connect(&session, &CloudSession::changed, this, &SharedLoanToolbarGroup::update);
    connect(&store, &SharedLoanStore::changed, this, &SharedLoanToolbarGroup::update);
    update();
}

void SharedLoanToolbarGroup::update()
{
    // Set before the early return below, because loading starts and ends while the sign-in state
    // stays the same.
    m_refresh->setEnabled(!m_store.isLoading());
    const bool shown = m_screen.actions().contains(m_refresh);
    if (m_session.isSignedIn() == shown)
        return;
    if (shown) {
        m_screen.removeAction(m_status);
        m_screen.removeAction(m_refresh);
        return;
    }
    // Ahead of the screen's own items, wherever those were added.
    const QList<QAction *> items = m_screen.actions();
    // A null first action makes insertAction append. Both inserts go before the same action, so a
    // list of Add becomes status, Refresh, Add.
    QAction *first = items.isEmpty() ? nullptr : items.first();
    m_screen.insertAction(first, m_status);
    m_screen.insertAction(first, m_refresh);
}

} // namespace tomekeeper
