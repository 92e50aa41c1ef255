#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSaveFile>

#include <chrono>
#include <memory>

namespace tomekeeper {

class BackupSnapshotWriter;
class ModelContext;

// Writes today's backup a slice at a time: atomically to "Quillory Backup <day>.json" in the backups
// folder, then prunes the folder. Main thread; when the context goes away first, nothing is written.
class DailyBackupJob : public QObject {
    Q_OBJECT

public:
    // Absent when nothing is to be written: today's file exists, the folder cannot be made, the library
    // cannot be read or is empty.
    static std::unique_ptr<DailyBackupJob> prepare(ModelContext &context);
    ~DailyBackupJob() override;

    // Writes for about the given time; true once finished, with the file written or given up.
    bool writeFor(std::chrono::milliseconds budget);
    bool wasWritten() const { return m_written; }

    // Runs on the event loop in slices until finished, then emits finished() and deletes itself. The file
    // is committed to disk on a worker thread, since flushing gigabytes would hold up the window.
    void runInSlices();

signals:
    void finished(bool written);

private:
    DailyBackupJob(ModelContext &context, const QString &path);
    // True once every record is written, or when writing cannot go on.
    bool writeRecords(std::chrono::milliseconds budget);
    bool mayCommit();
    void committed(bool written);
    void finishInSlices();

    QPointer<ModelContext> m_context;
    QString m_path;
    QSaveFile m_file;
    std::unique_ptr<BackupSnapshotWriter> m_writer;
    QFuture<bool> m_commit;
    bool m_finished = false;
    bool m_written = false;
};

} // namespace tomekeeper
