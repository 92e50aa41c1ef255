/*
 * Chains refreshes of the store into a run: a show or an account change starts it, each completed
 * refresh arms the pause timer, and the timer's end asks for the next refresh. The members share a
 * run number that tells a live run from an ended one. Callbacks and timer both come back through
 * it, so stopping needs no cancelling of a refresh already under way.
 */
#include "views/common/sharedloanrefreshloop.h"

#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tomekeeper {

SharedLoanRefreshLoop::SharedLoanRefreshLoop(QWidget &screen, CloudSession &session, SharedLoanStore &store,
                                             ModelContext &context)
    : QObject(&screen)
    , m_screen(screen)
    , m_session(session)
    , m_store(store)
    , m_context(context)
    , m_userID(session.userID())
{
    // Single-shot, because the next pause may begin only once the refresh it leads to has reported
    // its end.
    m_pause.setSingleShot(true);
    m_pause.setInterval(defaultInterval);
    connect(&m_pause, &QTimer::timeout, this, [this] { round(m_run, false); });
    connect(&m_session, &CloudSession::changed, this, &SharedLoanRefreshLoop::sessionChanged);
    screen.installEventFilter(this);
}

void SharedLoanRefreshLoop::refreshNow()
{
    // Passes no completion callback, so neither the run number nor the pause is touched.
    if (m_session.isSignedIn())
        m_store.refresh(m_context, true);
}

void SharedLoanRefreshLoop::start()
{
    stop();
    // Signed out, the run ends before its first refresh; signing in changes the user and starts another.
    if (m_session.isSignedIn())
        round(m_run, true);
}

void SharedLoanRefreshLoop::stop()
{
    ++m_run;
    m_pause.stop();
}

void SharedLoanRefreshLoop::round(quint64 run, bool showSpinner)
{
    if (run != m_run)
        return;
    // The callback can arrive after the screen has taken this loop down with it, hence the guarded
    // pointer instead of a bare this.
    QPointer<SharedLoanRefreshLoop> self(this);
    m_store.refresh(m_context, showSpinner, [self, run] {
        if (self && run == self->m_run)
            self->m_pause.start();
    });
}

void SharedLoanRefreshLoop::sessionChanged()
{
    if (m_session.userID() == m_userID)
        return;
    m_userID = m_session.userID();
    // The loop belongs to one account: a new one starts again with the spinner.
    if (m_screen.isVisible())
        start();
    else
        stop();
}

bool SharedLoanRefreshLoop::eventFilter(QObject *watched, QEvent *event)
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
