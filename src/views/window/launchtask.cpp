/*
 * Runs the start-up steps in order: the backup, the session restore, the welcome, the update
 * check, then finished. Restoring reports back through a callback, so everything after it waits in
 * afterRestore, and a step left unset is skipped.
 */
#include "views/window/launchtask.h"

#include <QPointer>

#include <atomic>

namespace tomekeeper {

namespace {
// Shared by the whole process, so a second task does not show the welcome again.
std::atomic_bool shownWelcomeThisLaunch = false;
}

LaunchTask::LaunchTask(Steps steps, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
}

bool LaunchTask::hasShownWelcomeThisLaunch()
{
    return shownWelcomeThisLaunch;
}

void LaunchTask::resetForTesting()
{
    shownWelcomeThisLaunch = false;
}

void LaunchTask::run()
{
    if (m_steps.writeDailyBackup)
        m_steps.writeDailyBackup();
    if (!m_steps.restoreSession) {
        afterRestore();
        return;
    }
    // The callback may outlive this task; the guarded pointer then reads null and the remaining
    // steps are dropped.
    QPointer<LaunchTask> task(this);
    m_steps.restoreSession([task] {
        if (task)
            task->afterRestore();
    });
}

void LaunchTask::afterRestore()
{
    if (m_steps.showWelcomeOnLaunch && m_steps.showWelcomeOnLaunch() && !shownWelcomeThisLaunch) {
        shownWelcomeThisLaunch = true;
        if (m_steps.showWelcome)
            m_steps.showWelcome();
    }
    if (m_steps.checkForUpdate)
        m_steps.checkForUpdate();
    emit finished();
}

} // namespace tomekeeper
