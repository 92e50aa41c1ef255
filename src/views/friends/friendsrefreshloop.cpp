/*
 * Repeats a sync round while the screen is visible: refresh the invitations, sync the libraries of
 * the people to sync, then pause. The pause begins only once the sync has called back, so a slow
 * round delays the next one. Showing the screen or changing the user while it is visible starts a
 * new run, and hiding it ends the run.
 */
#include "views/friends/friendsrefreshloop.h"

#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "views/friends/friendsrules.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tomekeeper {

FriendsRefreshLoop::FriendsRefreshLoop(QWidget &screen, CloudSession &session, ModelContext &context)
    : QObject(&screen)
    , m_screen(screen)
    , m_session(session)
    , m_context(context)
    , m_userID(session.userID())
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(defaultInterval);
    connect(&m_pause, &QTimer::timeout, this, [this] { round(m_run); });
    connect(&m_session, &CloudSession::changed, this, &FriendsRefreshLoop::sessionChanged);
    screen.installEventFilter(this);
}

void FriendsRefreshLoop::start()
{
    stop();
    // Signed out, the run ends before its first round; signing in changes the user and starts another.
    if (!m_session.isSignedIn())
        return;
    m_running = true;
    round(m_run);
}

void FriendsRefreshLoop::stop()
{
    // Callbacks still under way carry the old number and give up: one from run 4 finds 5 here and
    // does nothing.
    ++m_run;
    m_running = false;
    m_pause.stop();
}

void FriendsRefreshLoop::round(quint64 run)
{
    if (run != m_run)
        return;
    ++m_rounds;
    // The session may call back after the screen has been destroyed along with this child object,
    // so the callbacks test a guarded pointer first.
    QPointer<FriendsRefreshLoop> self(this);
    m_session.refreshFriendInvitations([self, run] {
        if (!self || run != self->m_run)
            return;
        const std::vector<Borrower *> people = FriendsRules::peopleToSync(self->m_context);
        self->m_session.syncFriendLibraries(self->m_context, people, [self, run] {
            if (self && run == self->m_run)
                self->m_pause.start();
        });
    });
}

void FriendsRefreshLoop::sessionChanged()
{
    // A change that leaves the user the same must not restart the run.
    if (m_session.userID() == m_userID)
        return;
    m_userID = m_session.userID();
    if (m_screen.isVisible())
        start();
    else
        stop();
}

bool FriendsRefreshLoop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_screen) {
        if (event->type() == QEvent::Show)
            start();
        else if (event->type() == QEvent::Hide)
            stop();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tomekeeper
