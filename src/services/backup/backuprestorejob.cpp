/*
 * Carries out a restore as a chain of steps, with advance() doing at most one of them per call:
 * check the file and write the recovery copy, clear the library, add the records, link them, save.
 * run() calls advance() in a loop without a time limit, start() calls it from timers with a short
 * one. During the rebuild a worker thread parses the file and passes its records through
 * RecordQueue, while the job's own thread changes the context. Errors end in fail(), which stops
 * the worker, rolls back and keeps the message.
 */
#include "services/backup/backuprestorejob.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/backup/backupservice.h"
#include "services/backup/jsonstreamreader.h"
#include "services/backup/libraryrebuilder.h"
#include "services/backup/snapshotfilejob.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QtConcurrent>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>

namespace tomekeeper {

namespace {
// Short enough that the window keeps answering while a large backup is restored.
constexpr std::chrono::milliseconds sliceLength(20);
// The records read ahead of the rebuild are held to about this many bytes, covers counted.
constexpr qsizetype readAheadBytes = qsizetype(32) << 20;
// A flat charge for all of a record but its cover, so that records without covers fill the queue
// too: 32 MiB at 256 bytes each is 131072 of them.
constexpr qsizetype recordOverheadBytes = 256;
} // namespace

// The records of the file, handed from the thread that reads it to the one that rebuilds the library.
class BackupRestoreJob::RecordQueue {
public:
    using Record = std::variant<BackupData::BookBackup, BackupData::PersonBackup, BackupData::BorrowedBackup>;
    enum class Taken { Records, Waiting, Closed };

    // Waits while the queue is full; false once the restore no longer wants records.
    bool push(Record &&record, qsizetype bytes)
    {
        std::unique_lock lock(m_mutex);
        // Room is checked before the record's own size is added, so a cover larger than the whole
        // allowance still gets through. With 31 MiB queued, a 10 MiB record goes in and makes 41,
        // and the next push waits until take() has brought the sum below 32.
        m_room.wait(lock, [&] { return m_cancelled || m_bytes < readAheadBytes; });
        if (m_cancelled)
            return false;
        m_records.emplace_back(std::move(record), bytes);
        m_bytes += bytes;
        m_ready.notify_one();
        return true;
    }

    void close(bool read, BackupError error, BackupData::Summary counted)
    {
        // The result is stored under the same lock as m_closed, so whoever sees Closed finds it
        // complete. The notify wakes a take() that would otherwise wait for a record that will not
        // come.
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_read = read;
        m_error = std::move(error);
        m_counted = counted;
        m_ready.notify_one();
    }

    void cancel()
    {
        // A reader blocked on a full queue has to wake here, or waiting for the worker to finish
        // would never return.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_room.notify_all();
    }

    bool cancelled()
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    // Moves up to limit records read into out, waiting for them until the deadline.
    Taken take(std::deque<Record> &out, qsizetype limit, const QDeadlineTimer &deadline)
    {
        std::unique_lock lock(m_mutex);
        const auto available = [&] { return !m_records.empty() || m_closed; };
        if (deadline.isForever())
            m_ready.wait(lock, available);
        else
            m_ready.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), available);
        // Records already queued are handed out before Closed is reported, even when the reading
        // failed after them.
        if (m_records.empty())
            return m_closed ? Taken::Closed : Taken::Waiting;
        for (; limit > 0 && !m_records.empty(); --limit) {
            out.push_back(std::move(m_records.front().first));
            m_bytes -= m_records.front().second;
            m_records.pop_front();
        }
        m_room.notify_all();
        return Taken::Records;
    }

    // Once closed: whether the whole file was read, why not, and what it held.
    bool read() const { return m_read; }
    const BackupError &error() const { return m_error; }
    const BackupData::Summary &counted() const { return m_counted; }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<std::pair<Record, qsizetype>> m_records;
    qsizetype m_bytes = 0;
    bool m_cancelled = false;
    bool m_closed = false;
    bool m_read = false;
    BackupError m_error;
    BackupData::Summary m_counted;
};

BackupRestoreJob::BackupRestoreJob(BackupActions::ChosenBackup backup, ModelContext &context,
                                   ReminderService &reminders, QObject *parent)
    : QObject(parent)
    , m_backup(std::move(backup))
    , m_context(&context)
    , m_reminders(reminders)
{
}

BackupRestoreJob::~BackupRestoreJob()
{
    // The worker is cancelled before it is waited for, since it could otherwise stay blocked in
    // push(). Once it has ended and the recovery job is gone, neither is at work when fail() rolls
    // the context back.
    if (m_queue)
        m_queue->cancel();
    m_reading.waitForFinished();
    m_recovery.reset();
    // Ended before its outcome: nothing of it stays.
    if (m_step != Step::Done)
        fail(QString());
}

QString BackupRestoreJob::run()
{
    while (!advance(QDeadlineTimer(QDeadlineTimer::Forever))) {
    }
    return m_message;
}

void BackupRestoreJob::start()
{
    m_inSlices = true;
    scheduleSlice();
}

void BackupRestoreJob::scheduleSlice()
{
    QTimer::singleShot(0, this, &BackupRestoreJob::slice);
}

void BackupRestoreJob::slice()
{
    if (advance(QDeadlineTimer(sliceLength))) {
        emit finished(m_message);
        return;
    }
    reportProgress();
    // The recovery copy goes on by itself and calls back when it is on disk.
    if (!m_recoveryRunning)
        scheduleSlice();
}

void BackupRestoreJob::reportProgress()
{
    emit progress(std::min(m_recordsDone, m_recordsTotal), m_recordsTotal);
}

// Returns true, the value with which advance() reports an ended restore, so callers can return
// fail() directly.
bool BackupRestoreJob::fail(const QString &message)
{
    if (m_queue)
        m_queue->cancel();
    // The rollback comes before leaveRestoring(), which clears m_changing and gives automatic
    // saving its delay back; in the other order it would be skipped.
    if (m_changing && m_context)
        m_context->rollback();
    leaveRestoring();
    m_message = message;
    m_step = Step::Done;
    return true;
}

void BackupRestoreJob::leaveRestoring()
{
    if (m_changing && m_context)
        m_context->setAutosaveDelay(m_autosaveDelay);
    m_changing = false;
}

bool BackupRestoreJob::begin()
{
    ModelContext &context = *m_context;
    // The open file's stamp is compared with the one kept from when the backup was chosen, and the
    // seek makes the later reading start at the beginning wherever the position was left.
    const std::optional<FileStamp> stamp = m_backup.file ? FileStamp::of(*m_backup.file) : std::nullopt;
    if (!stamp || *stamp != m_backup.stamp || !m_backup.file->seek(0))
        return fail(BackupActions::unreadableMessage(BackupError(BackupError::Kind::Changed).description()));

    // Unsaved edits are saved first, so that a failed restore, which rolls back, loses none of them.
    if (context.hasChanges() && !context.save())
        return fail(context.lastError().description());

    const QString folder = BackupService::backupsFolderPath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder “%1” could not be created.").arg(QDir::toNativeSeparators(folder)));
    const QString recovery =
        QDir(folder).filePath(QStringLiteral("Before Restore %1.json").arg(uuidText(QUuid::createUuid())));

    const qsizetype records = context.count<Book>() + context.count<Borrower>() + context.count<BorrowedBook>();
    const BackupData::Summary &summary = m_backup.summary;
    // Each existing record counts twice, once for the recovery copy and once for its removal, and
    // each record of the backup once: 100 in the library and 40 in the file make 240.
    m_recordsTotal = 2 * records + summary.books + summary.people + summary.borrowed;
    m_recovery = std::make_unique<SnapshotFileJob>(context, recovery);
    m_step = Step::RecoveryCopy;
    if (!m_inSlices)
        return m_recovery->write() ? false : fail(m_recovery->error().description());
    connect(m_recovery.get(), &SnapshotFileJob::progress, this, [this](qsizetype done, qsizetype) {
        m_recordsDone = done;
        reportProgress();
    });
    // A failed copy sets the step to Done through fail(), and the slice scheduled in either case
    // then emits finished() with the message.
    connect(m_recovery.get(), &SnapshotFileJob::finished, this, [this](bool written) {
        m_recoveryRunning = false;
        if (!written)
            fail(m_recovery->error().description());
        scheduleSlice();
    });
    // While this is set slice() schedules nothing, so the handler above decides when the restore
    // goes on.
    m_recoveryRunning = true;
    m_recovery->start();
    return false;
}

bool BackupRestoreJob::startReading()
{
    ModelContext &context = *m_context;
    // The ids are noted before the clearing, because save() needs them to cancel the reminders
    // once these loans are gone.
    for (Loan *loan : context.fetch<Loan>()) {
        if (loan->isOpen())
            m_openBefore.push_back(loan->id());
    }
    m_rebuilder = std::make_unique<LibraryRebuilder>(context);
    // The old delay is kept before 0 suspends automatic saving, and m_changing is set before
    // prepareClear(), so that a failure there already rolls back and restores the delay.
    m_autosaveDelay = context.autosaveDelay();
    context.setAutosaveDelay(0);
    m_changing = true;
    if (!m_rebuilder->prepareClear())
        return fail(BackupError(BackupError::Kind::LibraryUnreadable).description());

    m_queue = std::make_shared<RecordQueue>();
    m_reading = QtConcurrent::run([queue = m_queue, file = m_backup.file] {
        BackupData::Summary counted;
        // The callbacks ignore a false from push(); proceed is what tells the reader that the
        // restore was cancelled.
        const BackupData::Visitor visitor{
            .book =
                [&](BackupData::BookBackup &&book) {
                    ++counted.books;
                    const qsizetype bytes =
                        recordOverheadBytes + (book.coverImageData ? book.coverImageData->size() : 0);
                    queue->push(std::move(book), bytes);
                },
            .person =
                [&](BackupData::PersonBackup &&person) {
                    ++counted.people;
                    queue->push(std::move(person), recordOverheadBytes);
                },
            .borrowed =
                [&](BackupData::BorrowedBackup &&book) {
                    ++counted.borrowed;
                    const qsizetype bytes =
                        recordOverheadBytes + (book.coverImageData ? book.coverImageData->size() : 0);
                    queue->push(std::move(book), bytes);
                },
            .proceed = [&] { return !queue->cancelled(); },
        };
        JsonStreamReader reader(*file);
        BackupError error;
        const bool read = BackupData::read(reader, visitor, &error);
        // The queue is closed after a failed reading too, since rebuildUntil() gets past its loop
        // only on Closed.
        queue->close(read, std::move(error), counted);
    });
    m_step = Step::Clear;
    return false;
}

bool BackupRestoreJob::rebuildUntil(const QDeadlineTimer &deadline)
{
    std::deque<RecordQueue::Record> records;
    for (;;) {
        // A few at a time, so that a slice ends close to its deadline however small the records.
        const RecordQueue::Taken taken = m_queue->take(records, 64, deadline);
        // The whole batch is added before the deadline is looked at: records is local, so any left
        // in it on return would be lost.
        while (!records.empty()) {
            std::visit([this](auto &record) { m_rebuilder->add(std::move(record)); }, records.front());
            records.pop_front();
            ++m_recordsDone;
        }
        if (taken == RecordQueue::Taken::Closed)
            break;
        if (deadline.hasExpired())
            return false;
    }
    // The worker closes the queue just before it ends. After this wait it is done with the file
    // and the results, so the stamp can be taken and the queue's getters read without a lock.
    m_reading.waitForFinished();
    if (!m_queue->read())
        return fail(m_queue->error().description());
    // What was read must be what was counted and confirmed, from a file nobody wrote to meanwhile.
    const BackupData::Summary &counted = m_queue->counted();
    const BackupData::Summary &summary = m_backup.summary;
    // A second stamp can catch a change that leaves the counts equal, such as an edited title,
    // while the counts catch, say, 119 books arriving where 120 were confirmed.
    const std::optional<FileStamp> stamp = FileStamp::of(*m_backup.file);
    if (counted.books != summary.books || counted.people != summary.people || counted.borrowed != summary.borrowed ||
        !stamp || *stamp != m_backup.stamp)
        return fail(BackupActions::unreadableMessage(BackupError(BackupError::Kind::Changed).description()));
    m_step = Step::Link;
    return false;
}

bool BackupRestoreJob::save()
{
    ModelContext &context = *m_context;
    if (!context.save())
        return fail(context.lastError().description());
    leaveRestoring();
    // Reminders are touched only after the save has succeeded, so a failed save leaves the old
    // loans with their old reminders.
    for (const QUuid &id : m_openBefore)
        m_reminders.cancelReminder(id);
    for (Loan *loan : context.fetch<Loan>()) {
        const std::optional<QDateTime> due = loan->effectiveDueDate();
        if (!loan->isOpen() || !due || !loan->book())
            continue;
        m_reminders.scheduleReminder(loan->id(), loan->book()->title(),
                                     loan->borrower() ? loan->borrower()->name() : QStringLiteral("someone"),
                                     loan->checkoutDate(), *due);
    }
    m_message = BackupActions::restoredMessage();
    m_step = Step::Done;
    return true;
}

bool BackupRestoreJob::advance(const QDeadlineTimer &deadline)
{
    // The context is held through a QPointer and may have been destroyed between slices; fail()
    // then skips the rollback.
    if (m_step != Step::Done && !m_context)
        return fail(BackupError(BackupError::Kind::LibraryUnreadable).description());
    // Begin, RecoveryCopy and Save run through whatever the deadline; Clear, Rebuild and Link can
    // stop at it and are entered again by the next call.
    switch (m_step) {
    case Step::Begin:
        return begin();
    case Step::RecoveryCopy:
        return startReading();
    case Step::Clear: {
        // The count is a running total, so the difference is this call's share: from 40 to 65 adds
        // 25.
        const qsizetype before = m_rebuilder->recordsCleared();
        const bool cleared = m_rebuilder->clearUntil(deadline);
        m_recordsDone += m_rebuilder->recordsCleared() - before;
        if (cleared)
            m_step = Step::Rebuild;
        return false;
    }
    case Step::Rebuild:
        return rebuildUntil(deadline);
    case Step::Link:
        if (m_rebuilder->finishUntil(deadline))
            m_step = Step::Save;
        return false;
    case Step::Save:
        return save();
    case Step::Done:
        return true;
    }
    return true;
}

} // namespace tomekeeper
