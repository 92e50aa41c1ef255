// The longest single stall of the main thread (as a repaint would see it: an event-loop heartbeat) while
// long work runs on a library of 10,000 books: the first All Books frame after the launch, and the final save
// of a first cloud sync onto an empty computer (10,000 new books, 2,000 of them with a 150 KB cover), also
// written on the main thread for comparison. Each beside the target of no stall over 100 ms.

#include "benchwindow.h"
#include "models/book.h"
#include "models/libraryschema.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "services/updates/updatechecker.h"
#include "stallwatch.h"
#include "store/modelcontainer.h"
#include "views/common/coverimagecache.h"
#include "views/common/toolbarscrollstate.h"
#include "views/common/viewenvironment.h"
#include "views/window/contentview.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

using namespace tomekeeper;
using bench::StallFigures;
using bench::watchStalls;

namespace {

constexpr int bookCount = 10000;
constexpr double stallTarget = 100;

bool print(const char *what, const StallFigures &figures)
{
    const bool met = figures.finished && figures.longestStallMilliseconds <= stallTarget;
    std::printf("%-52s longest stall %8.1f ms of %8.1f ms   (target <= %.0f ms) %s\n", what,
                figures.longestStallMilliseconds, figures.totalMilliseconds, stallTarget,
                !figures.finished ? "FAILED"
                : met             ? "ok"
                                  : "OVER");
    return met;
}

void addBooks(ModelContext &context, int covers)
{
    QByteArray cover(150 * 1000, 'c');
    for (int n = 0; n < bookCount; ++n) {
        auto book = std::make_unique<Book>(QStringLiteral("Book %1 of the Shelf").arg((n * 7919) % bookCount));
        book->setAuthor(QStringLiteral("Author %1").arg(n % 700));
        book->setTags(QStringLiteral("fiction, shelf %1").arg(n % 40));
        if (n < covers) {
            const QByteArray number = QByteArray::number(n);
            cover.replace(0, number.size(), number);
            book->setCoverImageData(cover);
        }
        context.insert(std::move(book));
    }
}

// The window as it opens on Add Books, then the click on All Books and its first frame.
StallFigures firstAllBooksFrame(const QString &path, Preferences &preferences)
{
    const auto opened = bench::BenchWindow::open(path, preferences);
    if (!opened)
        return {};
    ContentView &window = opened->window();
    window.show();
    window.grab();
    return watchStalls([&](const std::function<void()> &done) {
        window.setSelection(SidebarItem::Inventory);
        window.grab();
        auto *list = window.findChild<QListView *>(QStringLiteral("inventoryList"));
        if (list && list->model()->rowCount() == bookCount)
            done();
    });
}

// What a first sync leaves for its final save: every book of the account new on this computer.
StallFigures firstSyncSave(const QString &path, bool onMainThread)
{
    StoreError error;
    auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
    if (!container)
        return {};
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);
    if (onMainThread)
        context.setBackgroundSaveRecordsForTesting(std::numeric_limits<qsizetype>::max());
    addBooks(context, 2000);
    return watchStalls([&](const std::function<void()> &done) {
        if (context.save())
            done();
        else
            std::fprintf(stderr, "the save failed: %s\n", qPrintable(context.lastError().description()));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString library = folder.filePath(QStringLiteral("Library.store"));
    {
        StoreError error;
        auto container = ModelContainer::open(library, LibrarySchema::schema(), &error);
        if (!container)
            return 1;
        container->mainContext().setAutosaveDelay(0);
        addBooks(container->mainContext(), 0);
        if (!container->mainContext().save())
            return 1;
    }
    auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
    preferences->setValue(Preferences::showWelcomeOnLaunchKey, false);

    std::printf("stallbench: %d books\n", bookCount);
    bool met = print("first All Books frame after the launch", firstAllBooksFrame(library, *preferences));
    met = print("final save of a first cloud sync (2,000 covers)",
                firstSyncSave(folder.filePath(QStringLiteral("Synced.store")), false)) &&
          met;
    const StallFigures mainThread = firstSyncSave(folder.filePath(QStringLiteral("Synced again.store")), true);
    std::printf("%-52s longest stall %8.1f ms of %8.1f ms   (for comparison)\n",
                "  the same save written on the main thread", mainThread.longestStallMilliseconds,
                mainThread.totalMilliseconds);
    return met ? 0 : 1;
}
