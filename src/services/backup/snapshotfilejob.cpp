#include "services/backup/snapshotfilejob.h"

#include "services/backup/backupsnapshotwriter.h"
#include "store/modelcontext.h"

#include <QDeadlineTimer>
#include <QtConcurrent>
#include <QTimer>

#include <fcntl.h>

namespace tomekeeper {

namespace {
// Short enough that the window keeps answering while a large library is written.
constexpr std::chrono::milliseconds sliceLength(20);
// How much written data goes to the disk at a time while the rest is being made.
constexpr qint64 writebackStep = qint64(8) << 20;
} // namespace

SnapshotFileJob::SnapshotFileJob(ModelContext &context, const QString &path, QObject *parent)
    : QObject(parent)
    , m_context(&context)
    , m_file(path)
{
}

SnapshotFileJob::~SnapshotFileJob()
{
    m_commit.waitForFinished();
}

bool SnapshotFileJob::fail(BackupError::Kind kind)
{
    if (!m_error.isError())
        m_error = BackupError(kind);
    m_file.cancelWriting();
    return false;
}

bool SnapshotFileJob::open()
{
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(BackupError::Kind::CannotWrite);
    m_writer = std::make_unique<BackupSnapshotWriter>(*m_context, m_file);
    if (!m_writer->start(&m_error))
        return fail(BackupError::Kind::LibraryUnreadable);
    return true;
}

bool SnapshotFileJob::write()
{
    if (!open())
        return false;
    while (!m_writer->writeUntil(QDeadlineTimer(sliceLength)))
        startWriteback();
    if (m_writer->writeFailed())
        return fail(BackupError::Kind::CannotWrite);
    return m_file.commit() || fail(BackupError::Kind::CannotWrite);
}

void SnapshotFileJob::startWriteback()
{
#ifdef __linux__
    // Without waiting for it: the disk writes what is done while the rest is made, so the commit's sync
    // has little left to wait for.
    const qint64 end = m_file.pos();
    if (end - m_writtenBack < writebackStep || !m_file.flush())
        return;
    sync_file_range(m_file.handle(), m_writtenBack, end - m_writtenBack, SYNC_FILE_RANGE_WRITE);
    m_writtenBack = end;
#endif
}

void SnapshotFileJob::start()
{
    if (!open()) {
        QTimer::singleShot(0, this, [this] { emit finished(false); });
        return;
    }
    QTimer::singleShot(0, this, &SnapshotFileJob::writeSlice);
}

void SnapshotFileJob::writeSlice()
{
    // The records belong to the context; once it is gone, nothing more can be written.
    if (!m_context)
        return end(fail(BackupError::Kind::LibraryUnreadable));
    const bool done = m_writer->writeUntil(QDeadlineTimer(sliceLength));
    emit progress(m_writer->recordsDone(), m_writer->recordCount());
    if (!done) {
        startWriteback();
        QTimer::singleShot(0, this, &SnapshotFileJob::writeSlice);
        return;
    }
    if (m_writer->writeFailed())
        return end(fail(BackupError::Kind::CannotWrite));
    QSaveFile *file = &m_file;
    m_commit = QtConcurrent::run([file] { return file->commit(); });
    m_commit.then(this, [this](bool written) { end(written || fail(BackupError::Kind::CannotWrite)); });
}

void SnapshotFileJob::end(bool written)
{
    emit finished(written);
}

} // namespace tomekeeper
