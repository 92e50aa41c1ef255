/*
 * Runs the reading, saving and restoring of a backup behind a modal progress dialog that opens
 * only when the work outlasts a short delay. Each entry point creates the dialog, makes its
 * watcher or job a child of it, connects progress and finish, and starts the work last. When the
 * work ends the dialog is hidden before the caller's callback runs. The handlers are tied to the
 * dialog, so if it is destroyed early the callback is not called.
 */
#include "views/profile/backupprogress.h"

#include "services/backup/backuprestorejob.h"
#include "services/backup/snapshotfilejob.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Work done within this time never shows the dialog, which spares the user a brief flash.
constexpr int openAfterMilliseconds = 200;

BackupProgressDialog *showProgress(QWidget *parent, const QString &text)
{
    auto *dialog = new BackupProgressDialog(text, parent);
    dialog->openSoon();
    return dialog;
}

} // namespace

// The dialog starts hidden and as a busy bar without a known total. Its close button is removed,
// so that finish is what ends it.
BackupProgressDialog::BackupProgressDialog(const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_bar(new QProgressBar(this))
    , m_opening(new QTimer(this))
{
    m_opening->setSingleShot(true);
    m_opening->setInterval(openAfterMilliseconds);
    connect(m_opening, &QTimer::timeout, this, &QDialog::open);
    setObjectName(QStringLiteral("backupProgress"));
    setWindowTitle(text);
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(text, this);
    layout->addWidget(label);
    m_bar->setObjectName(QStringLiteral("backupProgressBar"));
    m_bar->setAccessibleName(text);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(320);
    setProgress(0, 0);
    layout->addWidget(m_bar);
}

// A total of zero or less means the amount is unknown, and the bar goes back to its busy look.
void BackupProgressDialog::setProgress(qint64 done, qint64 total)
{
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    // In thousandths, so that counts past what an int holds still fit the bar.
    m_bar->setRange(0, 1000);
    // The clamp keeps a count outside the total within the bar: 50 of 200 gives 250, and 250 of
    // 200 gives 1000. Multiplying comes first, since dividing whole numbers first would give 0
    // until the very end.
    m_bar->setValue(int(std::clamp<qint64>(done, 0, total) * 1000 / total));
}

void BackupProgressDialog::openSoon()
{
    m_opening->start();
}

// The timer is stopped first, or a dialog still waiting would open after the work is over.
// Deletion is put off because this is called from handlers of the watcher or job, which are the
// dialog's children and must outlive their own signal.
void BackupProgressDialog::finish()
{
    m_opening->stop();
    hide();
    deleteLater();
}

// QDialog routes both Escape and a window close through reject, so doing nothing here blocks both.
void BackupProgressDialog::reject()
{
    // The work cannot be abandoned half-way; it closes the dialog itself.
}

void BackupProgress::readBackup(QWidget *parent, const QString &path, std::function<void(BackupActions::Chosen)> done)
{
    BackupProgressDialog *dialog = showProgress(parent, QStringLiteral("Reading the backup\u2026"));
    auto *watcher = new QFutureWatcher<BackupActions::Chosen>(dialog);
    QObject::connect(watcher, &QFutureWatcher<BackupActions::Chosen>::progressValueChanged, dialog,
                     [dialog](int value) { dialog->setProgress(value, BackupActions::readingProgressRange); });
    QObject::connect(watcher, &QFutureWatcher<BackupActions::Chosen>::finished, dialog, [dialog, watcher, done] {
        // The result is taken out first and handed over last, once the dialog is hidden, so the
        // callback can open a dialog of its own.
        BackupActions::Chosen chosen = watcher->result();
        dialog->finish();
        done(std::move(chosen));
    });
    // A screen closed meanwhile stops the reading.
    QObject::connect(dialog, &QObject::destroyed, watcher, [future = watcher->future()]() mutable { future.cancel(); });
    watcher->setFuture(BackupActions::startReadingBackup(path));
}

void BackupProgress::exportBackup(QWidget *parent, ModelContext &context, const QString &path,
                                  std::function<void(QString)> done)
{
    BackupProgressDialog *dialog = showProgress(parent, QStringLiteral("Saving the backup\u2026"));
    auto *job = new SnapshotFileJob(context, path, dialog);
    QObject::connect(job, &SnapshotFileJob::progress, dialog, &BackupProgressDialog::setProgress);
    QObject::connect(job, &SnapshotFileJob::finished, dialog, [dialog, job, done](bool written) {
        // Success and failure both reach the callback as a text to show; the caller gets no
        // separate flag.
        const QString message = written ? BackupActions::exportedMessage() : job->error().description();
        dialog->finish();
        done(message);
    });
    job->start();
}

void BackupProgress::restore(QWidget *parent, BackupActions::ChosenBackup backup, ModelContext &context,
                             ReminderService &reminders, std::function<void(QString)> done)
{
    BackupProgressDialog *dialog = showProgress(parent, QStringLiteral("Restoring the backup\u2026"));
    // The backup is moved into the job, and the job belongs to the dialog, so both go when finish
    // deletes the dialog.
    auto *job = new BackupRestoreJob(std::move(backup), context, reminders, dialog);
    QObject::connect(job, &BackupRestoreJob::progress, dialog, &BackupProgressDialog::setProgress);
    // The job words its own outcome, so the message is passed on unchanged.
    QObject::connect(job, &BackupRestoreJob::finished, dialog, [dialog, done](const QString &message) {
        dialog->finish();
        done(message);
    });
    job->start();
}

} // namespace tomekeeper
