// Book lists on Add Books, as a user meets them. Memory: a fresh process opens a library, takes a plain-text
// list of 1,000,000 rows as a drop and confirms it into the own library, saves, and reports its peak resident
// size; beside it, a fresh process that only opens the library the import left, its own footprint. The main
// thread: the longest stall of taking a 10,000-row list and of confirming it, with a 10,000-book library.
// `--rows N` and `--library N` change the sizes of the memory run.

#include "models/book.h"
#include "models/libraryschema.h"
#include "runfigures.h"
#include "stallwatch.h"
#include "store/modelcontainer.h"
#include "views/addbooks/booklistdropimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace tomekeeper;

namespace {

// This limit applies to the import's peak minus the peak of merely opening the library, in units
// of 1024 kB. Going over it prints OVER but does not change the exit code.
constexpr double memoryTargetMB = 300;
constexpr double stallTargetMs = 100;

// Lines in the shapes people keep lists in; every title is distinct, so every row becomes a book.
QByteArray listLine(int n)
{
    // Four shapes take turns by n % 4, and the fourth carries no author. For n = 1001 the
    // remainder is 1, so the line is "1. The Book of Days 1001 by Author 1001 Smith": the leading
    // number wraps at 1000 while the title keeps the full n and stays distinct.
    const QByteArray title = "The Book of Days " + QByteArray::number(n);
    const QByteArray author = "Author " + QByteArray::number(n % 5000) + " Smith";
    switch (n % 4) {
    case 0:
        return title + " \xE2\x80\x94 " + author + '\n';
    case 1:
        return QByteArray::number(n % 1000) + ". " + title + " by " + author + '\n';
    case 2:
        return "\xE2\x80\xA2 " + title + " (" + author + ")\n";
    default:
        return title + '\n';
    }
}

bool writeList(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int n = 0; n < rows; ++n) {
        chunk += listLine(n);
        // Writing out whenever the buffer passes 1 MiB keeps this process small however many rows
        // are asked for.
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // The remainder is written here. With zero rows the chunk is empty, write returns 0, and an
    // empty list counts as success.
    return file.write(chunk) == chunk.size();
}

// Returns null after reporting the reason, so callers only need to check the pointer. The message
// goes to stderr because a child's stdout is parsed by runChild.
std::unique_ptr<ModelContainer> openLibrary(const QString &path)
{
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    if (!container)
        std::fprintf(stderr, "could not open the library: %s\n", qPrintable(error.description()));
    return container;
}

// The container is local, so the library is closed again on return, before this process or a child
// opens the same path.
bool makeLibrary(const QString &path, int books)
{
    auto container = openLibrary(path);
    if (!container)
        return false;
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    for (int n = 0; n < books; ++n) {
        auto book = std::make_unique<Book>(QStringLiteral("Shelf Book %1").arg(n));
        book->setAuthor(QStringLiteral("Writer %1").arg(n % 3000));
        context.insert(std::move(book));
    }
    return context.save();
}

// Drops the list and confirms it for the own library, as the Add button does; `done` runs once the status
// sentence is up.
void dropAndConfirm(BookListDropImport &import, const QString &listPath, const std::function<void()> &dropped,
                    const std::function<void()> &done)
{
    // The same signal marks both steps: a pending import means the drop was taken, none means the
    // confirmation is over. It is connected before the drop so that a signal raised inside
    // handleDroppedDocument is not missed. The callbacks are captured by value because the
    // caller's arguments may be temporaries that are gone when the handler runs from the event
    // loop.
    QObject::connect(&import, &BookListDropImport::pendingImportChanged, &import, [&import, dropped, done] {
        if (import.pendingDroppedImport()) {
            if (dropped)
                dropped();
            // The Add button is pressed on a later turn, once the sheet is up.
            QTimer::singleShot(0, &import, [&import] { import.finalizeDroppedImport(); });
        } else {
            done();
        }
    });
    import.handleDroppedDocument(listPath);
    // A drop refused within the call leaves an error and nothing pending, so done runs here, or
    // the caller could wait forever. Since the handler may also have run it, done has to tolerate
    // a second call.
    if (!import.pendingDroppedImport() && import.dropImportError())
        done();
}

// The child process of the memory run: prints its peak resident size in kB after the work, or -1.
int childImport(const QString &libraryPath, const QString &listPath)
{
    auto container = openLibrary(libraryPath);
    if (!container)
        return 1;
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    BookListDropImport import(context);
    bool finished = false;
    QElapsedTimer timer;
    timer.start();
    dropAndConfirm(import, listPath, {}, [&] { finished = true; });
    // The confirmation is posted to the event loop, so events must be processed until done sets
    // the flag. WaitForMoreEvents sleeps between events instead of spinning, and the test comes
    // first so that a drop refused at once does not wait for an event that may never come.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (import.dropImportError()) {
        std::fprintf(stderr, "%s\n", qPrintable(*import.dropImportError()));
        return 1;
    }
    if (!context.save()) {
        std::fprintf(stderr, "%s\n", qPrintable(context.lastError().description()));
        return 1;
    }
    // runChild expects exactly these three fields: peak in kB, books, milliseconds. VmHWM is the
    // kernel's high-water mark, so reading it after the save covers opening, import and save
    // together, while the timer leaves out the opening.
    std::printf("%ld %lld %lld\n", bench::statusKilobytes("VmHWM:"), static_cast<long long>(context.count<Book>()),
                static_cast<long long>(timer.elapsed()));
    return 0;
}

int childOpen(const QString &libraryPath)
{
    auto container = openLibrary(libraryPath);
    if (!container)
        return 1;
    // The fixed 0 stands in the place of the time, to keep the three fields that runChild
    // requires.
    std::printf("%ld %lld 0\n", bench::statusKilobytes("VmHWM:"),
                static_cast<long long>(container->mainContext().count<Book>()));
    return 0;
}

struct ChildFigures {
    // A negative peak means failure and stays in place when the child fails or prints something
    // unexpected. A child that reports -1 kB also ends up negative, at -1 / 1024.
    double peakMB = -1;
    qint64 books = 0;
    double seconds = 0;
};

ChildFigures runChild(const QStringList &arguments)
{
    QProcess child;
    // Errors of the child go straight to the terminal, leaving its stdout to hold nothing but the
    // figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    ChildFigures figures;
    // The wait has no time limit, since a large import may well take longer than QProcess's
    // default of 30 seconds.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return figures;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() == 3) {
        figures.peakMB = fields[0].toDouble() / 1024;
        figures.books = fields[1].toLongLong();
        figures.seconds = fields[2].toDouble() / 1000;
    }
    return figures;
}

// Gives the number after the named option, or the fallback when the option is absent or is the
// last argument. Text that is not a number becomes 0, not the fallback.
int argument(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

bool memoryRun(const QTemporaryDir &folder, int rows, int libraryBooks)
{
    const QString listPath = folder.filePath(QStringLiteral("Books.txt"));
    const QString libraryPath = folder.filePath(QStringLiteral("Library.store"));
    if (!writeList(listPath, rows) || !makeLibrary(libraryPath, libraryBooks))
        return false;
    // The import has to come first: the second child must open the library with the imported books
    // already in it, so that the difference leaves out what the larger library itself costs. With
    // peaks of 450 and 200 MB, the import is charged 250 MB and meets the target.
    const ChildFigures imported = runChild({QStringLiteral("--child-import"), libraryPath, listPath});
    const ChildFigures opened = runChild({QStringLiteral("--child-open"), libraryPath});
    if (imported.peakMB < 0 || opened.peakMB < 0) {
        std::printf("memory run failed\n");
        return false;
    }
    const double extra = imported.peakMB - opened.peakMB;
    // The size of the text is in decimal megabytes, whereas the peaks are in units of 1024 kB.
    std::printf("list of %d rows (%.1f MB of text) into a library of %d books, fresh processes\n", rows,
                double(QFile(listPath).size()) / 1e6, libraryBooks);
    std::printf("  drop, confirm and save: peak %8.1f MB, %lld books after, %.1f s\n", imported.peakMB,
                static_cast<long long>(imported.books), imported.seconds);
    std::printf("  opening that library:   peak %8.1f MB (its own footprint)\n", opened.peakMB);
    std::printf("  the import above it:        %8.1f MB (target <= %.0f MB) %s\n", extra, memoryTargetMB,
                extra <= memoryTargetMB ? "ok" : "OVER");
    return true;
}

// Sizes here are fixed; --rows and --library do not reach this run. The result says only whether
// both steps finished, so a stall over the target is printed without failing the program.
bool stallRun(const QTemporaryDir &folder)
{
    constexpr int rows = 10'000;
    const QString listPath = folder.filePath(QStringLiteral("Stall.txt"));
    const QString libraryPath = folder.filePath(QStringLiteral("Stall.store"));
    if (!writeList(listPath, rows) || !makeLibrary(libraryPath, 10'000))
        return false;
    auto container = openLibrary(libraryPath);
    if (!container)
        return false;
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    BookListDropImport import(context);
    // Taking the file, up to the sheet; then the Add button, up to the status sentence.
    std::function<void()> confirm;
    // Unlike dropAndConfirm, the handler does not go on to confirm, so each step gets a watch of
    // its own.
    const bench::StallFigures drop = bench::watchStalls([&](std::function<void()> done) {
        QObject::connect(&import, &BookListDropImport::pendingImportChanged, &import, [&import, done] {
            if (import.pendingDroppedImport())
                done();
        });
        import.handleDroppedDocument(listPath);
    });
    // The first handler holds the done of a watch that has ended, so it is removed before the
    // second watch connects its own.
    QObject::disconnect(&import, &BookListDropImport::pendingImportChanged, nullptr, nullptr);
    const bench::StallFigures add = bench::watchStalls([&](std::function<void()> done) {
        QObject::connect(&import, &BookListDropImport::pendingImportChanged, &import, [&import, done] {
            if (!import.pendingDroppedImport())
                done();
        });
        import.finalizeDroppedImport();
    });
    std::printf("main thread, %d-row list, library of 10,000 books (target: no stall over %.0f ms)\n", rows,
                stallTargetMs);
    for (const auto &[what, figures] : {std::pair{"taking the file", drop}, std::pair{"confirming it", add}})
        std::printf("  %-16s longest stall %7.1f ms of %7.1f ms %s\n", what, figures.longestStallMilliseconds,
                    figures.totalMilliseconds,
                    !figures.finished                                   ? "UNFINISHED"
                    : figures.longestStallMilliseconds <= stallTargetMs ? "ok"
                                                                        : "OVER");
    std::printf("  books after: %lld\n", static_cast<long long>(context.count<Book>()));
    return drop.finished && add.finished;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Test mode moves the standard paths away from the user's own data. It is set before the child
    // branches, so the children run under it too.
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = app.arguments();
    // The program starts itself for the memory run, and these branches return before any
    // measuring, so a child never starts children of its own.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child-import"))
        return childImport(arguments[2], arguments[3]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--child-open"))
        return childOpen(arguments[2]);

    QTemporaryDir folder;
    // Both results are stored before they are combined, so a failed stall run does not keep the
    // memory run from happening.
    const bool stalls = stallRun(folder);
    const bool memory = memoryRun(folder, argument(arguments, QStringLiteral("--rows"), 1'000'000),
                                  argument(arguments, QStringLiteral("--library"), 10'000));
    return stalls && memory ? 0 : 1;
}
