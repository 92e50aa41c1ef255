#pragma once

#include "services/backup/backupactions.h"
#include "services/backup/backuperror.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <vector>

namespace tomekeeper {

class LibraryRebuilder;
class ModelContext;
class ReminderService;
class SnapshotFileJob;

// Replaces the library with a chosen backup file: saves edits not yet written, writes the recovery copy,
// removes the old library, rebuilds it from the records of the file that was counted when it was chosen,
// and saves. Either at once or a slice at a time on the event loop, the file being read on a worker
// thread meanwhile, so that a large backup never holds up the window. Automatic saving waits until the
// end, so a half-rebuilt library is never saved. A failure at any step, a file written to since it was
// chosen included, leaves the library as it was saved; the reminders follow the loans that come and go.
class BackupRestoreJob : public QObject {
    Q_OBJECT

public:
    BackupRestoreJob(BackupActions::ChosenBackup backup, ModelContext &context, ReminderService &reminders,
                     QObject *parent = nullptr);
    ~BackupRestoreJob() override;

    // The whole restore on the calling thread; the status line it leaves.
    QString run();
    // Starts the slices: progress() while it runs, then finished() once with the status line.
    void start();

signals:
    void progress(qsizetype done, qsizetype total);
    void finished(const QString &message);

private:
    class RecordQueue;
    enum class Step { Begin, RecoveryCopy, Clear, Rebuild, Link, Save, Done };

    // Works until the deadline; true once the restore has ended and m_message holds its outcome.
    bool advance(const QDeadlineTimer &deadline);
    bool begin();
    bool startReading();
    bool rebuildUntil(const QDeadlineTimer &deadline);
    bool save();
    bool fail(const QString &message);
    void leaveRestoring();
    void scheduleSlice();
    void slice();
    void reportProgress();

    BackupActions::ChosenBackup m_backup;
    QPointer<ModelContext> m_context;
    ReminderService &m_reminders;
    bool m_inSlices = false;
    Step m_step = Step::Begin;
    QString m_message;
    std::unique_ptr<SnapshotFileJob> m_recovery;
    bool m_recoveryRunning = false;
    std::unique_ptr<LibraryRebuilder> m_rebuilder;
    std::shared_ptr<RecordQueue> m_queue;
    QFuture<void> m_reading;
    std::vector<QUuid> m_openBefore;
    int m_autosaveDelay = 0;
    bool m_changing = false; // the context holds the restore's unsaved changes
    qsizetype m_recordsDone = 0;
    qsizetype m_recordsTotal = 0;
};

} // namespace tomekeeper
