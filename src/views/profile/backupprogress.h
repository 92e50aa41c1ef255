#pragma once

#include "services/backup/backupactions.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

namespace tomekeeper {

class ModelContext;
class ReminderService;

// A window-modal dialog showing how far a long piece of backup work has come: the window keeps
// repainting, but takes no input that could change the library meanwhile. It has no button and cannot be
// dismissed: the work ends it, so Return and Escape do nothing.
class BackupProgressDialog : public QDialog {
    Q_OBJECT

public:
    BackupProgressDialog(const QString &text, QWidget *parent);

    // Opens the dialog after a moment, so that work ending sooner shows none at all.
    void openSoon();
    // Closes the dialog for good, whether or not it was shown yet.
    void finish();

    // A total of zero or less shows the bar as busy, without a share.
    void setProgress(qint64 done, qint64 total);
    QProgressBar *bar() const { return m_bar; }

    void reject() override;

private:
    QProgressBar *m_bar;
    QTimer *m_opening;
};

// The profile screens' long backup work, run without holding up the window: reading a chosen backup on a
// worker thread, writing an export and restoring in slices. Each shows its progress dialog shortly after it
// starts and calls done with its outcome, unless the parent is gone by then.
namespace BackupProgress {
void readBackup(QWidget *parent, const QString &path, std::function<void(BackupActions::Chosen)> done);
// done gets the status line.
void exportBackup(QWidget *parent, ModelContext &context, const QString &path, std::function<void(QString)> done);
void restore(QWidget *parent, BackupActions::ChosenBackup backup, ModelContext &context, ReminderService &reminders,
             std::function<void(QString)> done);
} // namespace BackupProgress

} // namespace tomekeeper
