#include "views/window/launchtask.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {
// The lambdas from make() capture this, so a Recorder must stay in place and outlive the calls to
// its steps.
struct Recorder {
    QStringList steps;
    bool welcomeOn = true;
    // Holds the restore's completion callback when restoreAtOnce is false; the test calls it to
    // end the restore.
    std::function<void()> pendingRestore;
    bool restoreAtOnce = true;

    LaunchTask::Steps make()
    {
        return LaunchTask::Steps{
            [this] { steps << QStringLiteral("backup"); },
            [this](std::function<void()> done) {
                steps << QStringLiteral("restore");
                if (restoreAtOnce)
                    done();
                else
                    pendingRestore = std::move(done);
            },
            [this] {
                steps << QStringLiteral("read setting");
                return welcomeOn;
            },
            [this] { steps << QStringLiteral("welcome"); },
            [this] { steps << QStringLiteral("update check"); },
        };
    }
};
} // namespace

// What the window does when it first shows, and the walkthrough's once-per-process rule.
class TestLaunchTask : public QObject {
    Q_OBJECT

private slots:
    void init() { LaunchTask::resetForTesting(); }

    void stepsRunInOrder()
    {
        Recorder recorder;
        LaunchTask task(recorder.make());
        QSignalSpy finished(&task, &LaunchTask::finished);
        task.run();
        QCOMPARE(recorder.steps, (QStringList{"backup", "restore", "read setting", "welcome", "update check"}));
        QCOMPARE(finished.count(), 1);
        QVERIFY(LaunchTask::hasShownWelcomeThisLaunch());
    }

    void walkthroughWaitsForTheRestore()
    {
        Recorder recorder;
        recorder.restoreAtOnce = false;
        LaunchTask task(recorder.make());
        task.run();
        QCOMPARE(recorder.steps, (QStringList{"backup", "restore"}));
        QVERIFY(!LaunchTask::hasShownWelcomeThisLaunch());
        recorder.pendingRestore();
        QCOMPARE(recorder.steps, (QStringList{"backup", "restore", "read setting", "welcome", "update check"}));
    }

    void walkthroughOpensOncePerProcess()
    {
        Recorder first;
        // The temporary task is gone after this statement, which is enough because the restore
        // completes inside run().
        LaunchTask(first.make()).run();
        // A rebuilt window in the same process runs its launch again but opens no second walkthrough.
        Recorder second;
        LaunchTask(second.make()).run();
        QCOMPARE(first.steps.count(QStringLiteral("welcome")), 1);
        // The setting is still read on the second launch; just the walkthrough is left out.
        QCOMPARE(second.steps, (QStringList{"backup", "restore", "read setting", "update check"}));
    }

    void settingOffKeepsTheWalkthroughClosed()
    {
        Recorder recorder;
        recorder.welcomeOn = false;
        LaunchTask(recorder.make()).run();
        QVERIFY(!recorder.steps.contains(QStringLiteral("welcome")));
        // A launch with the setting off must not use up the process's one showing.
        QVERIFY(!LaunchTask::hasShownWelcomeThisLaunch());
        // Turned on later in the same process, the next launch still opens it.
        Recorder again;
        LaunchTask(again.make()).run();
        QVERIFY(again.steps.contains(QStringLiteral("welcome")));
    }

    void aTaskGoneBeforeTheRestoreEndsDoesNothingMore()
    {
        Recorder recorder;
        recorder.restoreAtOnce = false;
        {
            LaunchTask task(recorder.make());
            task.run();
        }
        // The callback outlives its task in the recorder, so calling it now must neither touch the
        // destroyed task nor run a later step.
        recorder.pendingRestore();
        QCOMPARE(recorder.steps, (QStringList{"backup", "restore"}));
    }
};

QTEST_GUILESS_MAIN(TestLaunchTask)
#include "tst_launchtask.moc"
