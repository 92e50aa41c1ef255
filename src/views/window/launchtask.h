#pragma once

#include <QObject>

#include <functional>

namespace tomekeeper {

// What the window does when it is first shown, in this order, each step finished before the next: write
// the daily backup, restore the cloud session, open the walkthrough (once per process, while the setting
// asks for it), then check for an update. The walkthrough is asked for without waiting for it to close.
class LaunchTask : public QObject {
    Q_OBJECT

public:
    struct Steps {
        // Synchronous; keeps its failures to itself.
        std::function<void()> writeDailyBackup;
        // Calls its argument once the session is restored.
        std::function<void(std::function<void()>)> restoreSession;
        // The "showWelcomeOnLaunch" setting as it stands when the step is reached.
        std::function<bool()> showWelcomeOnLaunch;
        std::function<void()> showWelcome;
        std::function<void()> checkForUpdate;
    };

    explicit LaunchTask(Steps steps, QObject *parent = nullptr);

    void run();

    // Whether this process has opened the walkthrough at launch; it outlives every window.
    static bool hasShownWelcomeThisLaunch();
    static void resetForTesting();

signals:
    void finished();

private:
    void afterRestore();

    Steps m_steps;
};

} // namespace tomekeeper
