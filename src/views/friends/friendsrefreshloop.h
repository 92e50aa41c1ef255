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

// Keeps the invitations and the friends' libraries fresh while the Friends screen is shown and someone is
// signed in: a refresh of the invitations, then the friends' library sync, then a pause, and again. Another
// account (or signing out) ends the run and starts a new one; hiding the screen ends it.
class FriendsRefreshLoop : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultInterval{60000};

    FriendsRefreshLoop(QWidget &screen, CloudSession &session, ModelContext &context);

    // The pause between the end of one round and the start of the next.
    void setInterval(std::chrono::milliseconds interval) { m_pause.setInterval(interval); }
    bool isRunning() const { return m_running; }
    // Rounds started by the current and earlier runs.
    int roundsStarted() const { return m_rounds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void stop();
    void round(quint64 run);
    void sessionChanged();

    QWidget &m_screen;
    CloudSession &m_session;
    ModelContext &m_context;
    QTimer m_pause;
    std::optional<QUuid> m_userID;
    // Every start and stop moves it on, so a round of an ended run finds it changed and goes no further.
    quint64 m_run = 0;
    bool m_running = false;
    int m_rounds = 0;
};

} // namespace tomekeeper
