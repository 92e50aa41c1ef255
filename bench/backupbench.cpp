// Figures for backups of a library of 10,000 books with 150 KB covers (about 2 GB of backup): writing one,
// beside cp copying a file of the same size (medians of interleaved runs); and the memory that reading a
// chosen backup, and restoring it with its save, add to the process, from the kernel's peak resident size.
// Last, how long choosing a backup of ten million people keeps the caller waiting.

#include "models/book.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "runfigures.h"
#include "services/backup/backupactions.h"
#include "services/backup/backupservice.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontainer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tomekeeper;
using bench::median;
using bench::millisecondsOf;

namespace {

double secondsOf(const std::function<bool()> &step)
{
    return millisecondsOf(step) / 1e3;
}

// The number of books may be given as the argument, for a machine short of disk space (the run needs about
// four times the backup's size).
int bookCount = 10'000;
constexpr qsizetype coverSize = 150 * 1024;
constexpr int rounds = 3;
constexpr double memoryTargetMB = 300;

long statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Memory the step adds at its peak, in MB: freed heap goes back to the system first, so that the step cannot
// hide what it uses in memory freed earlier, and the kernel's high-water mark is reset before it runs.
double peakExtraMB(const std::function<void()> &step)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long before = statusKilobytes("VmRSS:");
    step();
    return double(statusKilobytes("VmHWM:") - before) / 1024;
}

void memoryFigure(const char *what, double megabytes)
{
    std::printf("%-52s %9.1f MB extra (target <= %.0f MB) %s\n", what, megabytes, memoryTargetMB,
                megabytes <= memoryTargetMB ? "ok" : "OVER");
}

bool makeLibrary(const QString &path)
{
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    if (!container)
        return false;
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    QRandomGenerator random(7);
    std::vector<Borrower *> people;
    for (int i = 0; i < 500; ++i)
        people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i))));
    for (int i = 0; i < bookCount; ++i) {
        QByteArray cover(coverSize, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(cover.data()), cover.size() / 4);
        auto book = std::make_unique<Book>(QStringLiteral("Book %1").arg(i));
        book->setAuthor(QStringLiteral("Author %1").arg(i % 3000));
        book->setCoverImageData(std::move(cover));
        Book *stored = context.insert(std::move(book));
        context.insert(
            std::make_unique<Loan>(stored, people[size_t(i % 500)], QDateTime::currentDateTimeUtc(), std::nullopt));
        // Saved in parts, so that making the library does not hold every cover at once.
        if (i % 500 == 499 && !context.save())
            return false;
    }
    return context.save();
}

// A document of ten million people, written straight to the file.
bool writeManyPeople(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(R"({"books":[],"borrowed":[],"people":[)");
    QByteArray chunk;
    for (int i = 0; i < 10'000'000; ++i) {
        if (i)
            chunk += ',';
        chunk += R"({"name":"Person )" + QByteArray::number(i) + R"("})";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    chunk += "]}";
    return file.write(chunk) == chunk.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        bookCount = std::max(1, QByteArray(argv[1]).toInt());
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir folder;
    const QString libraryPath = folder.filePath(QStringLiteral("Library.store"));
    const QString backupPath = folder.filePath(QStringLiteral("Backup.json"));
    const QString copyPath = folder.filePath(QStringLiteral("Copy.json"));
    if (!makeLibrary(libraryPath)) {
        std::fprintf(stderr, "could not make the library\n");
        return 1;
    }

    StoreError storeError;
    auto container = ModelContainer::open(libraryPath, LibrarySchema::schema(), &storeError);
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);

    std::vector<double> writeTimes, copyTimes, syncedCopyTimes;
    double writeMemory = 0;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(backupPath);
        double seconds = 0;
        const double extra = peakExtraMB(
            [&] { seconds = secondsOf([&] { return BackupService::writeSnapshotFile(context, backupPath); }); });
        writeMemory = std::max(writeMemory, extra);
        writeTimes.push_back(seconds);
        QFile::remove(copyPath);
        copyTimes.push_back(secondsOf([&] {
            return QProcess::execute(QStringLiteral("cp"), {backupPath, copyPath}) == 0;
        }));
        // A backup file is synced to disk before it takes its name; cp leaves the copy in the page cache.
        QFile::remove(copyPath);
        syncedCopyTimes.push_back(secondsOf([&] {
            return QProcess::execute(QStringLiteral("cp"), {backupPath, copyPath}) == 0 &&
                   QProcess::execute(QStringLiteral("sync"), {QStringLiteral("--data"), copyPath}) == 0;
        }));
    }
    QFile::remove(copyPath);
    if (std::ranges::min(writeTimes) < 0 || std::ranges::min(copyTimes) < 0 || std::ranges::min(syncedCopyTimes) < 0) {
        std::fprintf(stderr, "a backup or a copy failed\n");
        return 1;
    }
    const double megabytes = double(QFileInfo(backupPath).size()) / 1e6;
    const double written = megabytes / median(writeTimes);
    const double copied = megabytes / median(copyTimes);
    std::printf("Library: %d books with %lld KB covers; backup %.0f MB\n\n", bookCount, coverSize / 1024, megabytes);
    std::printf("%-52s %9.0f MB/s\n", "floor: cp of the backup file", copied);
    std::printf("%-52s %9.0f MB/s (for comparison)\n", "cp, then sync of the copy to disk",
                megabytes / median(syncedCopyTimes));
    std::printf("%-52s %9.0f MB/s %.0f %% of cp (target >= 50 %%) %s\n", "backup written", written,
                100 * written / copied, written >= copied / 2 ? "ok" : "SLOW");
    memoryFigure("backup written", writeMemory);

    BackupActions::Chosen chosen;
    memoryFigure("backup chosen for restore, read and checked",
                 peakExtraMB([&] { chosen = BackupActions::readBackup(backupPath); }));
    if (!chosen.backup) {
        std::fprintf(stderr, "the backup could not be read: %s\n", qPrintable(chosen.message.value_or(QString())));
        return 1;
    }
    InMemoryNotificationCenter center;
    ReminderService reminders(center);
    QString restored;
    const double restoreSeconds = secondsOf([&] {
        memoryFigure("restore of that backup and its save",
                     peakExtraMB([&] { restored = BackupActions::restore(*chosen.backup, context, reminders); }));
        return true;
    });
    chosen = {};
    std::printf("%-52s %9.1f s   (%s)\n", "restore time, recovery copy included", restoreSeconds, qPrintable(restored));

    const QString peoplePath = folder.filePath(QStringLiteral("People.json"));
    if (!writeManyPeople(peoplePath))
        return 1;
    BackupActions::Chosen people;
    double peopleMemory = 0;
    const double peopleSeconds = secondsOf(
        [&] { return (peopleMemory = peakExtraMB([&] { people = BackupActions::readBackup(peoplePath); })), true; });
    std::printf("%-52s %9.1f s, %.0f MB extra (%s)\n", "choosing a backup of 10,000,000 people", peopleSeconds,
                peopleMemory, qPrintable(people.message.value_or(QStringLiteral("accepted"))));
    return restored == QStringLiteral("Restored your library and saved covers.") ? 0 : 1;
}
