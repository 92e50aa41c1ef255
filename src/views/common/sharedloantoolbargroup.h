#pragma once

#include <QObject>

class QAction;
class QWidget;
class QWidgetAction;

namespace tomekeeper {

class CloudSession;
class ModelContext;
class SharedLoanStore;

// The first items of a lending screen's toolbar while someone is signed in: the compact sync status and
// "Refresh", which reloads the shared loans with the spinner and waits while a spinner refresh runs.
// Signed out (always so without a backend client) the screen's toolbar does not hold them.
class SharedLoanToolbarGroup : public QObject {
    Q_OBJECT

public:
    static constexpr int statusMaximumWidth = 190;

    SharedLoanToolbarGroup(QWidget &screen, CloudSession &session, SharedLoanStore &store, ModelContext &context);

    QWidgetAction *statusAction() const { return m_status; }
    QAction *refreshAction() const { return m_refresh; }

private:
    void update();

    QWidget &m_screen;
    CloudSession &m_session;
    SharedLoanStore &m_store;
    QWidgetAction *m_status;
    QAction *m_refresh;
};

} // namespace tomekeeper
