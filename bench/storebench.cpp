// Figures for the object store with a large library: opening it and running the All Books query, and the
// launch to the window's first All Books frame, each in a fresh process of this program (which launches as
// the application does) beside the whole sqlite3 shell process selecting the same rows from the same file,
// and again inside a process that has opened the library before (medians of the ratios of interleaved
// runs); the first click on All Books after a launch; adding many titles through the duplicate rule;
// saving a thousand changed records. Run it with QT_QPA_PLATFORM=offscreen for the window figures.

#include "app/appedition.h"
#include "app/tomekeeperapp.h"
#include "benchwindow.h"
#include "models/book.h"
#include "models/booktitleorder.h"
#include "models/borrower.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "platform/recognition/tesseracttextrecognizer.h"
#include "runfigures.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "services/updates/updatechecker.h"
#include "store/entitydescription.h"
#include "store/modelcontainer.h"
#include "views/common/coverimagecache.h"
#include "views/common/toolbarscrollstate.h"
#include "views/common/viewenvironment.h"
#include "views/window/contentview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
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

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

QString randomTitle(QRandomGenerator &random)
{
    static const QStringList words{"The",    "Night", "Garden",   "of",     "Silent", "River", "Winter",
                                   "Crown",  "Glass", "Letters",  "Shadow", "House",  "Lost",  "Island",
                                   "Empire", "Song",  "Daughter", "Clock",  "Sea",    "Fire"};
    QStringList title;
    const int count = 2 + random.bounded(4);
    for (int i = 0; i < count; ++i)
        title << words[random.bounded(int(words.size()))];
    return title.join(QLatin1Char(' ')) + QLatin1Char(' ') + QString::number(random.bounded(100000));
}

void report(const char *what, double milliseconds, double target)
{
    std::printf("%-58s %9.1f ms   (target < %.0f ms) %s\n", what, milliseconds, target,
                milliseconds < target ? "ok" : "OVER");
}

std::vector<Book *> allBooksQuery(ModelContext &context)
{
    // Owned books by title, as All Books lists them.
    return context.attachment<BookTitleOrder>().ownedBooks();
}

// The floor: the sqlite3 shell reading every row the store loads at open, from the same file.
bool sqliteShellSelect(const QString &path)
{
    QString sql;
    for (const EntityDescription *entity : LibrarySchema::schema().entities)
        sql += QStringLiteral("SELECT * FROM \"%1\" ORDER BY pk;\n").arg(entity->name);
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-readonly"), path, sql});
    return shell.waitForFinished(-1) && shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
}

// Opens the library in a window showing All Books and paints its first frame.
bool firstAllBooksFrame(const QString &path, Preferences &preferences)
{
    const auto opened = bench::BenchWindow::open(path, preferences);
    if (!opened)
        return false;
    ContentView &window = opened->window();
    window.setSelection(SidebarItem::Inventory);
    window.show();
    const QPixmap frame = window.grab();
    auto *list = window.findChild<QListView *>(QStringLiteral("inventoryList"));
    return !frame.isNull() && (!list || list->model()->rowCount() > 0);
}

// The child process: what the application does at launch, up to the moment the mode names, then one line
// on standard output (with a figure of its own for "click"), so the parent times the whole process up to
// there. The library and settings are the application's own, under the folders the parent chose.
int runChild(int argc, char *argv[], const QString &mode)
{
    const auto ready = [](double figure) {
        std::printf("ready %.3f\n", figure);
        std::fflush(stdout);
        return 0;
    };
    if (mode == QLatin1String("open")) {
        QCoreApplication app(argc, argv);
        StoreError error;
        auto container = AppEdition::makeContainer(&error);
        if (!container || allBooksQuery(container->mainContext()).size() != 20000)
            return 1;
        container->mainContext().setAutosaveDelay(0);
        return ready(0);
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillory"));
    QApplication::setApplicationName(QStringLiteral("Quillory Hollin Edition"));
    TomekeeperApp app;
    if (!app.start())
        return 1;
    ContentView &window = app.window();
    if (mode == QLatin1String("frame")) {
        window.setSelection(SidebarItem::Inventory);
        window.show();
        if (window.grab().isNull())
            return 1;
        return ready(0);
    }
    // "click": the window as it opens, a moment for the launch to settle, then the click on All Books.
    window.show();
    window.grab();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer click;
    click.start();
    window.setSelection(SidebarItem::Inventory);
    if (window.grab().isNull())
        return 1;
    return ready(double(click.nsecsElapsed()) / 1e6);
}

struct ChildRun {
    double milliseconds = -1; // from the start of the process to its line
    double figure = 0;
};

ChildRun runChildProcess(const QString &mode)
{
    ChildRun run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    while (!child.canReadLine() && child.waitForReadyRead(-1)) {
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const QByteArray line = child.readLine().trimmed();
    child.waitForFinished(-1);
    if (!line.startsWith("ready ") || child.exitCode() != 0)
        return run;
    run.milliseconds = elapsed;
    run.figure = line.mid(6).toDouble();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    // The children find the library and settings where the application keeps them, under these folders.
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillory"));
    QApplication::setApplicationName(QStringLiteral("Quillory Hollin Edition"));
    QDir().mkpath(AppEdition::storeFolder());
    const QString path = QDir(AppEdition::storeFolder()).filePath(AppEdition::storeFileName());
    QRandomGenerator random(42);
    qint64 coverBytes = 0;

    {
        StoreError error;
        auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
        ModelContext &context = container->mainContext();
        context.setAutosaveDelay(0);
        std::vector<Borrower *> people;
        for (int i = 0; i < 500; ++i)
            people.push_back(context.insert(std::make_unique<Borrower>(QStringLiteral("Person %1").arg(i))));
        QByteArray cover(32 * 1024, '\0');
        for (int i = 0; i < 20000; ++i) {
            auto book = std::make_unique<Book>(randomTitle(random));
            book->setAuthor(QStringLiteral("Author %1").arg(random.bounded(3000)));
            if (i % 10 == 0) {
                for (char &c : cover)
                    c = char(random.bounded(256));
                book->setCoverImageData(cover);
                coverBytes += cover.size();
            }
            Book *stored = context.insert(std::move(book));
            context.insert(
                std::make_unique<Loan>(stored, people[size_t(i % 500)], QDateTime::currentDateTimeUtc(), std::nullopt));
        }
        if (!context.save()) {
            std::fprintf(stderr, "could not write the library: %s\n", qPrintable(context.lastError().description()));
            return 1;
        }
    }
    auto preferences = Preferences::standard();
    preferences->setValue(Preferences::showWelcomeOnLaunchKey, false);
    preferences.reset();

    std::printf("Library: 20,000 books, 20,000 loans, 500 people, 2,000 covers (%lld MB of cover bytes)\n\n",
                coverBytes / (1024 * 1024));

    const long rssBefore = residentKilobytes();
    QElapsedTimer timer;
    timer.start();
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    const std::vector<Book *> listed = allBooksQuery(context);
    const long rssGrowth = residentKilobytes() - rssBefore;
    std::printf("%-58s %9ld KB   (cover bytes on disk: %lld KB; held in memory: %s)\n", "memory added by opening",
                rssGrowth, coverBytes / 1024, rssGrowth < coverBytes / 1024 ? "no" : "POSSIBLY");
    if (listed.size() != 20000)
        return 1;

    // Interleaved, so that the floor and the program see the same state of the machine; each ratio is the
    // median of the ratios of one round.
    constexpr int rounds = 7;
    auto inProcessPreferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
    inProcessPreferences->setValue(Preferences::showWelcomeOnLaunchKey, false);
    std::vector<double> floorTimes, openTimes, frameTimes, clickTimes, queryTimes, inProcessFrameTimes;
    for (int round = 0; round < rounds; ++round) {
        floorTimes.push_back(millisecondsOf([&] { return sqliteShellSelect(path); }));
        openTimes.push_back(runChildProcess(QStringLiteral("open")).milliseconds);
        frameTimes.push_back(runChildProcess(QStringLiteral("frame")).milliseconds);
        const ChildRun click = runChildProcess(QStringLiteral("click"));
        clickTimes.push_back(click.milliseconds < 0 ? -1 : click.figure);
        queryTimes.push_back(millisecondsOf([&] {
            StoreError openError;
            auto opened = ModelContainer::open(path, LibrarySchema::schema(), &openError);
            return opened && allBooksQuery(opened->mainContext()).size() == 20000;
        }));
        inProcessFrameTimes.push_back(millisecondsOf([&] { return firstAllBooksFrame(path, *inProcessPreferences); }));
    }
    for (const auto *times : {&floorTimes, &openTimes, &frameTimes, &clickTimes, &queryTimes, &inProcessFrameTimes}) {
        if (std::ranges::min(*times) < 0) {
            std::fprintf(stderr, "a run failed (is the sqlite3 shell installed?)\n");
            return 1;
        }
    }
    const double floorMs = median(floorTimes);
    const auto ratio = [&](const char *what, const std::vector<double> &times, double target) {
        std::vector<double> ratios;
        for (size_t i = 0; i < times.size(); ++i)
            ratios.push_back(times[i] / floorTimes[i]);
        const double middle = median(ratios);
        std::printf("%-58s %9.1f ms   %.2fx the floor (target <= %.0fx) %s\n", what, median(times), middle, target,
                    middle <= target ? "ok" : "OVER");
    };
    std::printf("%-58s %9.1f ms   (median of %d, whole process)\n", "floor: sqlite3 shell selecting the same rows",
                floorMs, rounds);
    ratio("fresh process: open the library, All Books query", openTimes, 2);
    ratio("fresh process: launch to the first All Books frame", frameTimes, 3);
    ratio("in process: open the library, All Books query", queryTimes, 2);
    ratio("in process: open to the first All Books frame", inProcessFrameTimes, 3);
    report("fresh process: first click on All Books after launch", median(clickTimes), 50);

    // 10,000 titles into a 10,000-book library, half of them already owned.
    {
        auto small = ModelContainer::openInMemory(LibrarySchema::schema());
        ModelContext &target = small->mainContext();
        target.setAutosaveDelay(0);
        QStringList existing;
        for (int i = 0; i < 10000; ++i) {
            existing << randomTitle(random);
            target.insert(std::make_unique<Book>(existing.last()));
        }
        timer.restart();
        for (int i = 0; i < 10000; ++i) {
            const QString title =
                i % 2 ? existing[random.bounded(int(existing.size()))].toUpper() : randomTitle(random);
            Book::insertOrIncrement(target, title, {});
        }
        report("insertOrIncrement of 10,000 titles into 10,000 books", double(timer.nsecsElapsed()) / 1e6, 1000);
    }

    for (size_t i = 0; i < 1000; ++i)
        listed[i * 7]->setQuantity(listed[i * 7]->quantity() + 1);
    timer.restart();
    const bool saved = context.save();
    report("save 1,000 changed records in one transaction", double(timer.nsecsElapsed()) / 1e6, 50);
    return saved ? 0 : 1;
}
