#include "views/common/sharedloanrefreshloop.h"

#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"

#include <QEvent>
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
    m_timer.setInterval(intervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_session.isSignedIn())
            m_store.refresh(m_context, false);
    });
    connect(&m_session, &CloudSession::changed, this, &SharedLoanRefreshLoop::sessionChanged);
    screen.installEventFilter(this);
}

void SharedLoanRefreshLoop::refreshNow()
{
    if (m_session.isSignedIn())
        m_store.refresh(m_context, true);
}

void SharedLoanRefreshLoop::sessionChanged()
{
    if (m_session.userID() == m_userID)
        return;
    m_userID = m_session.userID();
    // The loop belongs to one account: a new one starts again with the spinner.
    if (m_screen.isVisible() && m_userID) {
        refreshNow();
        m_timer.start();
    } else if (!m_userID) {
        m_timer.stop();
    }
}

bool SharedLoanRefreshLoop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_screen) {
        if (event->type() == QEvent::Show && m_session.isSignedIn()) {
            refreshNow();
            m_timer.start();
        } else if (event->type() == QEvent::Hide) {
            m_timer.stop();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tomekeeper
