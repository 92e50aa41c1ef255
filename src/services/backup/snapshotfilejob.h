#pragma once

#include "services/backup/backuperror.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSaveFile>

#include <memory>

namespace tomekeeper {

class BackupSnapshotWriter;
class ModelContext;

// Writes a backup of the library to a file atomically, either at once or a slice at a time on the event
// loop, so that a large library never holds up the window; in slices, the file is committed to disk on a
// worker thread, since flushing gigabytes would hold it up too. The file either keeps what it held or
// holds the whole backup.
class SnapshotFileJob : public QObject {
    Q_OBJECT

public:
    SnapshotFileJob(ModelContext &context, const QString &path, QObject *parent = nullptr);
    ~SnapshotFileJob() override;

    // The whole file, on the calling thread; false with error() on failure.
    bool write();
    // Starts the slices; progress() follows the records and finished() ends it, once.
    void start();

    const BackupError &error() const { return m_error; }

signals:
    void progress(qsizetype done, qsizetype total);
    void finished(bool written);

private:
    bool open();
    bool fail(BackupError::Kind kind);
    void writeSlice();
    void startWriteback();
    void end(bool written);

    QPointer<ModelContext> m_context;
    QSaveFile m_file;
    std::unique_ptr<BackupSnapshotWriter> m_writer;
    QFuture<bool> m_commit;
    BackupError m_error;
    qint64 m_writtenBack = 0;
};

} // namespace tomekeeper
