/*
 * Two drivers share one path through the job. After prepare() has chosen the file and opened it,
 * writeRecords() runs until the records are done, mayCommit() decides whether the result may be
 * kept, and committed() records the outcome. writeFor() does this inside the caller's time and
 * commits on the calling thread, while runInSlices() comes back through the event loop and hands
 * the commit to a worker. Nothing appears under the final name before the commit.
 */
#include "services/backup/dailybackupjob.h"

#include "models/daycalendar.h"
#include "services/backup/backupservice.h"
#include "services/backup/backupsnapshotwriter.h"
#include "store/modelcontext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>
#include <QTimer>

namespace tomekeeper {

namespace {
// Short enough that the window keeps answering while a large library is written.
constexpr std::chrono::milliseconds sliceLength(10);

bool somethingAt(const QString &path)
{
    // exists() follows links, so a link whose target is gone needs the second test to count as
    // occupying the name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
} // namespace

DailyBackupJob::DailyBackupJob(ModelContext &context, const QString &path)
    : m_context(&context)
    , m_path(path)
    , m_file(path)
{
}

DailyBackupJob::~DailyBackupJob()
{
    // The worker holds a bare pointer to m_file, so that member must outlive the commit.
    m_commit.waitForFinished();
}

std::unique_ptr<DailyBackupJob> DailyBackupJob::prepare(ModelContext &context)
{
    const QString folder = BackupService::backupsFolderPath();
    if (folder.isEmpty())
        return nullptr;
    const DayCalendar &calendar = DayCalendar::current();
    const QString path = folder + u'/' + BackupService::dailyBackupFileName(calendar.localDate(calendar.now()));
    if (somethingAt(path) || !QDir().mkpath(folder))
        return nullptr;

    std::unique_ptr<DailyBackupJob> job(new DailyBackupJob(context, path));
    job->m_writer = std::make_unique<BackupSnapshotWriter>(context, job->m_file);
    // The library is read and tested for emptiness before the file is opened, so an empty one
    // leaves no temporary file behind.
    if (!job->m_writer->start() || job->m_writer->isLibraryEmpty() || !job->m_file.open(QIODevice::WriteOnly))
        return nullptr;
    return job;
}

bool DailyBackupJob::writeRecords(std::chrono::milliseconds budget)
{
    // Returning true ends the slicing; mayCommit() then finds the context gone and cancels.
    if (!m_context)
        return true;
    return m_writer->writeUntil(QDeadlineTimer(budget));
}

bool DailyBackupJob::mayCommit()
{
    // Another start of the program may have written today's file meanwhile; the first one stays.
    if (!m_context || m_writer->writeFailed() || somethingAt(m_path)) {
        m_file.cancelWriting();
        return false;
    }
    return true;
}

void DailyBackupJob::committed(bool written)
{
    m_finished = true;
    m_written = written;
    if (written)
        BackupService::prune(BackupService::dailyBackupsKept);
}

bool DailyBackupJob::writeFor(std::chrono::milliseconds budget)
{
    if (m_finished)
        return true;
    if (!writeRecords(budget))
        return false;
    // A refusal by mayCommit() skips commit(), and pruning follows only a successful write.
    committed(mayCommit() && m_file.commit());
    return true;
}

void DailyBackupJob::runInSlices()
{
    QTimer::singleShot(0, this, [this] {
        if (!writeRecords(sliceLength)) {
            runInSlices();
            return;
        }
        if (!mayCommit()) {
            committed(false);
            finishInSlices();
            return;
        }
        QSaveFile *file = &m_file;
        m_commit = QtConcurrent::run([file] { return file->commit(); });
        // Passing this as context brings the continuation back to the job's own thread, where
        // members may be touched again.
        m_commit.then(this, [this](bool written) {
            committed(written);
            finishInSlices();
        });
    });
}

void DailyBackupJob::finishInSlices()
{
    emit finished(m_written);
    deleteLater();
}

} // namespace tomekeeper
