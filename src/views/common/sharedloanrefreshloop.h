#pragma once

#include <QObject>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>

class QWidget;

namespace tomekeeper {

class CloudSession;
class ModelContext;
class SharedLoanStore;

// Keeps the shared loans fresh while a screen is shown and someone is signed in: a refresh with the spinner
// when the screen appears or another account signs in, then, 30 seconds after each refresh ends, one without
// it. Hiding the screen or signing out ends the run; a slow refresh is never overtaken by the next one.
class SharedLoanRefreshLoop : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval{30000};

    SharedLoanRefreshLoop(QWidget &screen, CloudSession &session, SharedLoanStore &store, ModelContext &context);

    // A refresh with the spinner, as the screen's Refresh button asks for; the loop goes on as it was.
    void refreshNow();
    // The pause between the end of one refresh and the start of the next.
    void setInterval(std::chrono::milliseconds interval) { m_pause.setInterval(interval); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void stop();
    void round(quint64 run, bool showSpinner);
    void sessionChanged();

    QWidget &m_screen;
    CloudSession &m_session;
    SharedLoanStore &m_store;
    ModelContext &m_context;
    QTimer m_pause;
    std::optional<QUuid> m_userID;
    // Every start and stop moves it on, so a refresh of an ended run starts no pause.
    quint64 m_run = 0;
};

} // namespace tomekeeper
