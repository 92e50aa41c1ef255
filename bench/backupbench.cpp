// Figures for backups as a user meets them:
// - writing the backup of a library of 10,000 books with 150 KB covers (about 2 GB), beside cp + sync of the
//   same file (as durable as the backup's atomic save) and a bare cp, medians of interleaved runs;
// - the longest time the window goes without repainting while a backup is chosen, exported and restored at
//   10,000 books, beside the same work done in one piece;
// - a backup of more than 250,000 records restored in a fresh process, its peak memory beside that of a
//   fresh process opening the restored library;
// - how long choosing a backup of ten million people keeps the caller waiting.
// The number of books with large covers may be given as the argument, for a machine short of disk space
// (the run needs about four times the backup's size).

#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "runfigures.h"
#include "services/backup/backupactions.h"
#include "services/backup/backuprestorejob.h"
#include "services/backup/backupservice.h"
#include "services/backup/snapshotfilejob.h"
#include "services/lending/reminderservice.h"
#include "stallwatch.h"
#include "store/modelcontainer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tomekeeper;
using bench::median;
using bench::millisecondsOf;

namespace {

// A failed step gives a negative time, and dividing keeps the sign, so callers can still test for
// less than zero.
double secondsOf(const std::function<bool()> &step)
{
    return millisecondsOf(step) / 1e3;
}

// Not a constant because main replaces it with the command line argument. The other sizes below
// stay as they are whatever is given.
int coverBookCount = 10'000;
// 153,600 bytes, a multiple of four, which makeLibrary needs to fill a cover completely with
// 32-bit numbers.
constexpr qsizetype coverSize = 150 * 1024;
constexpr int rounds = 3;
constexpr int stallBookCount = 10'000;
constexpr double stallTargetMilliseconds = 100;
// Books with one loan each, and people: more records than the old fixed limit of 250,000.
constexpr int manyRecordBooks = 130'000;
// Together with the books and their loans this makes 2 * 130,000 + 500 = 260,500 records.
constexpr int manyRecordPeople = 500;
constexpr double memoryTargetMB = 300;

// Returns null when the store cannot be opened. The bench and its child processes all open their
// libraries here, so they share one schema and one autosave delay.
std::unique_ptr<ModelContainer> openLibrary(const QString &path)
{
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    if (container)
        container->mainContext().setAutosaveDelay(0);
    return container;
}

// Fills a library with 500 people and then the books, each lent to person i % 500, so 10,000 books
// give everyone 20 loans. A coverBytes of 0 leaves the covers out, as the stall figures do.
bool makeLibrary(const QString &path, int books, qsizetype coverBytes)
{
    auto container = openLibrary(path);
    if (!container)
        return false;
    ModelContext &context = container->mainContext();
    // The fixed seed gives the same covers on every run. Random bytes also leave nothing for
    // compression to shorten.
    QRandomGenerator random(7);
    std::vector<Borrower *> people;
    for (int i = 0; i < 500; ++i)
        people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i))));
    for (int i = 0; i < books; ++i) {
        auto book = std::make_unique<Book>(QStringLiteral("Book %1").arg(i));
        book->setAuthor(QStringLiteral("Author %1").arg(i % 3000));
        if (coverBytes > 0) {
            // The buffer starts uninitialized because the next line overwrites it: 153,600 bytes
            // are 38,400 numbers. A size that is not a multiple of four would leave its last bytes
            // unset.
            QByteArray cover(coverBytes, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(cover.data()), cover.size() / 4);
            book->setCoverImageData(std::move(cover));
        }
        // The unique_ptr is empty after the move, so the loan has to use the pointer that insert
        // returns.
        Book *stored = context.insert(std::move(book));
        context.insert(std::make_unique<Loan>(stored, people[size_t(i % 500)], QDateTime::currentDateTimeUtc(),
                                              QDateTime::currentDateTimeUtc().addDays(14)));
        // Saved in parts, so that making the library does not hold every cover at once.
        if (i % 500 == 499 && !context.save())
            return false;
    }
    // Stores what the saves in parts left over: with 750 books, the last 250. Below 500 books this
    // is the only save, and it stores the people too.
    return context.save();
}

// A document of many records, written straight to the file.
bool writeDocument(const QString &path, int books, int people, bool loans)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk = R"({"books":[)";
    // Passes the text on to the file once it exceeds 1 MiB, so memory stays level even for ten
    // million people. It runs after whole entries, and the remainder is written at the end.
    const auto spill = [&] {
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    };
    for (int i = 0; i < books; ++i) {
        // The comma goes before every entry but the first, so the array never ends in one, which
        // JSON does not allow.
        if (i)
            chunk += ',';
        chunk += R"({"author":"Author )" + QByteArray::number(i % 3000) + R"(","loans":[)";
        // Borrower names repeat with the number of people, so they match the list written further
        // down: with 500 people, book 501 is lent to Person 1. The max keeps the remainder from
        // dividing by zero when there are none.
        if (loans)
            chunk += R"({"borrowerName":"Person )" + QByteArray::number(i % std::max(people, 1)) +
                     R"(","checkoutDate":"2024-05-01T09:30:00Z","dueDate":"2024-05-15T09:30:00Z"})";
        chunk += R"(],"onWishlist":false,"quantity":1,"title":"Book )" + QByteArray::number(i) + R"("})";
        spill();
    }
    chunk += R"(],"borrowed":[],"people":[)";
    for (int i = 0; i < people; ++i) {
        if (i)
            chunk += ',';
        chunk += R"({"name":"Person )" + QByteArray::number(i) + R"("})";
        spill();
    }
    chunk += "]}";
    return file.write(chunk) == chunk.size();
}

// Child process modes, so that a peak is the whole process's, from a fresh start.
int restoreChild(const QString &backupPath, const QString &libraryPath)
{
    // Restores into the library at libraryPath and prints one line: peak kilobytes, book count,
    // outcome message. runChild depends on that order and on the exit code, which is 0 only when
    // the outcome is the message for a completed restore.
    auto container = openLibrary(libraryPath);
    if (!container)
        return 1;
    InMemoryNotificationCenter center;
    ReminderService reminders(center);
    const BackupActions::Chosen chosen = BackupActions::readBackup(backupPath);
    if (!chosen.backup) {
        std::fprintf(stderr, "%s\n", qPrintable(chosen.message.value_or(QString())));
        return 1;
    }
    const QString outcome = BackupActions::restore(*chosen.backup, container->mainContext(), reminders);
    // VmHWM is Linux's high-water mark of resident memory. It never falls during a process's life,
    // so reading it after the restore catches the peak wherever it occurred.
    std::printf("%ld %lld %s\n", bench::statusKilobytes("VmHWM:"), qlonglong(container->mainContext().count<Book>()),
                qPrintable(outcome));
    return outcome == BackupActions::restoredMessage() ? 0 : 1;
}

int openChild(const QString &libraryPath)
{
    auto container = openLibrary(libraryPath);
    if (!container)
        return 1;
    // Fetching every book makes the peak that of a library with its books loaded, not just of an
    // opened file. The vector is gone by the next line, but the high-water mark keeps its cost.
    const qsizetype books = qsizetype(container->mainContext().fetch<Book>().size());
    std::printf("%ld %lld\n", bench::statusKilobytes("VmHWM:"), qlonglong(books));
    return 0;
}

// The child's first line of output, split in words; empty when it failed.
QList<QByteArray> runChild(const QStringList &arguments)
{
    QProcess child;
    // The child's errors go straight to the terminal, which keeps its standard output down to the
    // one line that is split below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // -1 waits without a time limit, as a large restore may take longer than QProcess's default of
    // 30 seconds.
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return {};
    // "307200 130000" and a message become the peak, the count and then the message's single
    // words. Callers use the first two and must check that there are at least two.
    return child.readAllStandardOutput().trimmed().split(' ');
}

void writeFigures(const QString &folder)
{
    const QString libraryPath = folder + QStringLiteral("/Covers.store");
    const QString backupPath = folder + QStringLiteral("/Backup.json");
    const QString copyPath = folder + QStringLiteral("/Copy.json");
    if (!makeLibrary(libraryPath, coverBookCount, coverSize)) {
        std::fprintf(stderr, "could not make the library\n");
        return;
    }
    auto container = openLibrary(libraryPath);
    ModelContext &context = container->mainContext();
    std::vector<double> writeTimes, copyTimes, syncedCopyTimes;
    // Each round runs the backup, the synced copy and the bare copy in turn, so a disk that slows
    // down during the run affects all three. The backup stays until the next round because both
    // copies read from it.
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(backupPath);
        writeTimes.push_back(secondsOf([&] { return BackupService::writeSnapshotFile(context, backupPath); }));
        QFile::remove(copyPath);
        syncedCopyTimes.push_back(secondsOf([&] {
            // sync belongs to the timed step: cp may return while the data is still only in the
            // page cache.
            return QProcess::execute(QStringLiteral("cp"), {backupPath, copyPath}) == 0 &&
                   QProcess::execute(QStringLiteral("sync"), {QStringLiteral("--data"), copyPath}) == 0;
        }));
        QFile::remove(copyPath);
        copyTimes.push_back(secondsOf([&] {
            return QProcess::execute(QStringLiteral("cp"), {backupPath, copyPath}) == 0;
        }));
    }
    QFile::remove(copyPath);
    // A single failed step shows up as a negative minimum. It is caught here because a negative
    // time would otherwise go unnoticed into a median.
    if (std::ranges::min(writeTimes) < 0 || std::ranges::min(copyTimes) < 0 || std::ranges::min(syncedCopyTimes) < 0) {
        std::fprintf(stderr, "a backup or a copy failed\n");
        return;
    }
    const double megabytes = double(QFileInfo(backupPath).size()) / 1e6;
    // For a 2,000 MB backup, a median of 4 s is 500 MB/s. If cp and sync take 3.2 s they reach 625
    // MB/s, so the backup stands at 80 % and passes the 60 % target.
    const double written = megabytes / median(writeTimes);
    const double synced = megabytes / median(syncedCopyTimes);
    std::printf("Library: %d books with %lld KB covers; backup %.0f MB\n", coverBookCount, coverSize / 1024, megabytes);
    std::printf("  %-50s %9.0f MB/s\n", "peer: cp, then sync of the copy to disk", synced);
    std::printf("  %-50s %9.0f MB/s (for comparison)\n", "cp alone, the copy left in the page cache",
                megabytes / median(copyTimes));
    std::printf("  %-50s %9.0f MB/s = %.0f %% of cp + sync (target >= 60 %%) %s\n\n", "backup written", written,
                100 * written / synced, written >= 0.6 * synced ? "ok" : "SLOW");
    // The library is closed before its file is deleted. The context reference above is invalid
    // from here on.
    container.reset();
    QFile::remove(backupPath);
    QFile::remove(libraryPath);
}

// Does each task twice under watchStalls, first in one blocking call and then as a job that gives
// the event loop turns. The steps build on each other: the backup written first is the one chosen,
// and the one chosen is the one restored.
void stallFigures(const QString &folder)
{
    const QString libraryPath = folder + QStringLiteral("/Stalls.store");
    const QString backupPath = folder + QStringLiteral("/Stalls.json");
    const QString exportPath = folder + QStringLiteral("/Export.json");
    if (!makeLibrary(libraryPath, stallBookCount, 0)) {
        std::fprintf(stderr, "could not make the library\n");
        return;
    }
    auto container = openLibrary(libraryPath);
    ModelContext &context = container->mainContext();
    InMemoryNotificationCenter center;
    ReminderService reminders(center);
    BackupService::writeSnapshotFile(context, backupPath);

    std::printf("Longest stall of the main thread, %d books with a loan each (target < %.0f ms)\n", stallBookCount,
                stallTargetMilliseconds);
    const auto print = [](const char *what, const bench::StallFigures &whole, const bench::StallFigures &sliced) {
        // Only the sliced run is judged. A job that never finished does not pass, however short
        // its stalls were.
        const bool ok = sliced.finished && sliced.longestStallMilliseconds < stallTargetMilliseconds;
        std::printf("  %-22s in one piece %7.0f ms; as the screen runs it %5.0f ms stall of %6.0f ms %s\n", what,
                    whole.longestStallMilliseconds, sliced.longestStallMilliseconds, sliced.totalMilliseconds,
                    ok ? "ok" : "STALLS");
    };

    BackupActions::Chosen chosen;
    const auto chooseWhole = bench::watchStalls([&](auto done) {
        chosen = BackupActions::readBackup(backupPath);
        done();
    });
    auto watcher = std::make_unique<QFutureWatcher<BackupActions::Chosen>>();
    // The signal is connected before the future is set, so a read that finishes at once is not
    // missed. done is captured by copy because this function has returned by the time the signal
    // arrives; chosen and watcher live on in the enclosing function.
    const auto chooseSliced = bench::watchStalls([&](auto done) {
        QObject::connect(watcher.get(), &QFutureWatcher<BackupActions::Chosen>::finished, [&, done] {
            chosen = watcher->result();
            done();
        });
        watcher->setFuture(BackupActions::startReadingBackup(backupPath));
    });
    print("choosing a backup", chooseWhole, chooseSliced);

    const auto exportWhole = bench::watchStalls([&](auto done) {
        BackupActions::exportBackup(context, exportPath);
        done();
    });
    // Writes to the path the one-piece export has just filled, so this run replaces an existing
    // file.
    SnapshotFileJob exportJob(context, exportPath);
    const auto exportSliced = bench::watchStalls([&](auto done) {
        QObject::connect(&exportJob, &SnapshotFileJob::finished, [done](bool) { done(); });
        exportJob.start();
    });
    print("backup export", exportWhole, exportSliced);

    // Both reads assign chosen, so this tests the later, background one. Without a backup there is
    // nothing to restore, and dereferencing it below would be invalid.
    if (!chosen.backup) {
        std::fprintf(stderr, "the backup could not be read\n");
        return;
    }
    QString outcome;
    const auto restoreWhole = bench::watchStalls([&](auto done) {
        outcome = BackupActions::restore(*chosen.backup, context, reminders);
        done();
    });
    // Runs after the one-piece restore on the same context, so it starts from the library that
    // restore left behind.
    BackupRestoreJob restoreJob(*chosen.backup, context, reminders);
    const auto restoreSliced = bench::watchStalls([&](auto done) {
        QObject::connect(&restoreJob, &BackupRestoreJob::finished, [&, done](const QString &message) {
            outcome = message;
            done();
        });
        restoreJob.start();
    });
    print("restore", restoreWhole, restoreSliced);
    std::printf("  (%s; %lld books)\n\n", qPrintable(outcome), qlonglong(context.count<Book>()));
    container.reset();
    for (const QString &path : {libraryPath, backupPath, exportPath})
        QFile::remove(path);
}

void manyRecordFigures(const QString &folder)
{
    const QString backupPath = folder + QStringLiteral("/Many.json");
    const QString libraryPath = folder + QStringLiteral("/Many.store");
    if (!writeDocument(backupPath, manyRecordBooks, manyRecordPeople, true))
        return;
    // Each book counts twice, once for itself and once for its loan. This must follow what
    // writeDocument puts in the file.
    const qsizetype records = 2 * qsizetype(manyRecordBooks) + manyRecordPeople;
    std::printf("A backup of %lld records (%d books with a loan each, %d people), in fresh processes\n",
                qlonglong(records), manyRecordBooks, manyRecordPeople);
    QElapsedTimer timer;
    timer.start();
    // The restoring child has to run first, because it makes the library the second one opens. The
    // seconds include starting the process and opening the store.
    const QList<QByteArray> restored = runChild({QStringLiteral("--restore"), backupPath, libraryPath});
    const double seconds = double(timer.elapsed()) / 1e3;
    const QList<QByteArray> opened = runChild({QStringLiteral("--open"), libraryPath});
    if (restored.size() < 2 || opened.size() < 2) {
        std::printf("  the backup was not restored\n\n");
        return;
    }
    // The children report kilobytes. Peaks of 665,600 and 409,600 become 650 and 400 MB, so the
    // restore is 250 MB above and within the 300 MB target.
    const double restorePeak = restored[0].toDouble() / 1024;
    const double openPeak = opened[0].toDouble() / 1024;
    std::printf("  %-50s %9.0f MB peak (%s books)\n", "peer: opening the restored library", openPeak,
                opened[1].constData());
    std::printf("  %-50s %9.0f MB peak, %.0f MB above (target <= %.0f MB) in %.1f s %s\n\n",
                "restoring the backup into an empty library", restorePeak, restorePeak - openPeak, memoryTargetMB,
                seconds, restorePeak - openPeak <= memoryTargetMB ? "ok" : "OVER");
    QFile::remove(backupPath);
    QFile::remove(libraryPath);
}

void manyPeopleFigure(const QString &folder)
{
    const QString peoplePath = folder + QStringLiteral("/People.json");
    if (!writeDocument(peoplePath, 0, 10'000'000, false))
        return;
    BackupActions::Chosen people;
    // The comma expression ends in true, so a refused backup is timed like an accepted one. The
    // message tells them apart: when there is none, "accepted" is printed.
    const double seconds = secondsOf([&] { return (people = BackupActions::readBackup(peoplePath)), true; });
    std::printf("%-52s %9.1f s (%s; limit on this computer %lld records)\n", "choosing a backup of 10,000,000 people",
                seconds, qPrintable(people.message.value_or(QStringLiteral("accepted"))),
                qlonglong(BackupData::maximumRecords()));
    QFile::remove(peoplePath);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Sends QStandardPaths to its test locations in place of the user's own folders. It comes
    // before the child modes are told apart, so the children get the same paths.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = app.arguments();
    // The counts include the program's name. Both modes return before the temporary folder is
    // made, so a child never starts the bench over again.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--restore"))
        return restoreChild(arguments[2], arguments[3]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--open"))
        return openChild(arguments[2]);
    // Text that is not a number converts to 0 and is raised to 1, so the cover figures always have
    // at least one book.
    if (arguments.size() > 1)
        coverBookCount = std::max(1, arguments[1].toInt());

    QTemporaryDir folder;
    writeFigures(folder.path());
    stallFigures(folder.path());
    manyRecordFigures(folder.path());
    manyPeopleFigure(folder.path());
    // The recovery copies of the restores above.
    QDir(BackupService::backupsFolderPath()).removeRecursively();
    return 0;
}
