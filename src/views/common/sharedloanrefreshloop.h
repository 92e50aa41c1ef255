#pragma once

#include <QObject>
#include <QTimer>
#include <QUuid>

#include <optional>

class QWidget;

namespace tomekeeper {

class CloudSession;
class ModelContext;
class SharedLoanStore;

// Keeps the shared loans fresh while a screen is shown and someone is signed in: a refresh with the spinner
// when the screen appears or another account signs in, then one without it every 30 seconds.
class SharedLoanRefreshLoop : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMilliseconds = 30000;

    SharedLoanRefreshLoop(QWidget &screen, CloudSession &session, SharedLoanStore &store, ModelContext &context);

    // A refresh with the spinner, as the screen's Refresh button asks for.
    void refreshNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sessionChanged();

    QWidget &m_screen;
    CloudSession &m_session;
    SharedLoanStore &m_store;
    ModelContext &m_context;
    QTimer m_timer;
    std::optional<QUuid> m_userID;
};

} // namespace tomekeeper
