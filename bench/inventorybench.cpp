// All Books with 20,000 owned books: how long the list takes to recompute after a search keystroke, a sort
// change and a filter change. Target: under 16 ms (one frame) at the median.

#include "models/book.h"
#include "models/libraryschema.h"
#include "platform/preferences.h"
#include "store/modelcontainer.h"
#include "views/booksort.h"
#include "views/inventoryquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tomekeeper;

namespace {

constexpr int bookCount = 20'000;
constexpr int rounds = 41;
constexpr double targetMs = 16.0;

double medianMs(const std::function<void(int)> &step)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

bool report(const char *what, double ms)
{
    const bool ok = ms < targetMs;
    std::printf("%-28s median %7.2f ms  (target < %.0f ms)  %s\n", what, ms, targetMs, ok ? "ok" : "SLOW");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir folder;
    auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
    auto container = ModelContainer::openInMemory(LibrarySchema::schema());
    ModelContext &context = container->mainContext();
    context.setAutosaveDelay(0);

    const QStringList words{QStringLiteral("river"), QStringLiteral("night"),  QStringLiteral("garden"),
                            QStringLiteral("stone"), QStringLiteral("winter"), QStringLiteral("letters"),
                            QStringLiteral("house"), QStringLiteral("silver"), QStringLiteral("empire")};
    const QStringList genres{QStringLiteral("Fiction"), QStringLiteral("History"), QStringLiteral("Poetry"),
                             QStringLiteral("Science")};
    QRandomGenerator random(7);
    for (int i = 0; i < bookCount; ++i) {
        const QString title = QStringLiteral("%1 %2 %3")
                                  .arg(words[random.bounded(words.size())], words[random.bounded(words.size())])
                                  .arg(i);
        Book *book = context.insert(std::make_unique<Book>(title));
        book->setAuthor(QStringLiteral("Author %1").arg(random.bounded(500)));
        book->setGenre(genres[random.bounded(genres.size())]);
        book->setLocation(QStringLiteral("Shelf %1").arg(random.bounded(20)));
        book->setTags(QStringLiteral("tag%1, misc").arg(random.bounded(50)));
    }
    QCoreApplication::processEvents();

    InventoryQuery query(context, *preferences);
    std::printf("%d owned books, %lld shown\n", bookCount, qlonglong(query.size()));

    const QStringList keystrokes{QStringLiteral("r"),    QStringLiteral("ri"),    QStringLiteral("riv"),
                                 QStringLiteral("rive"), QStringLiteral("river"), QString()};
    bool ok =
        report("search keystroke", medianMs([&](int i) { query.setSearchText(keystrokes[i % keystrokes.size()]); }));
    query.setSearchText(QString());
    ok = report("sort change", medianMs([&](int i) {
                    query.setSortOrder(BookSortCases::all[size_t(i) % BookSortCases::all.size()]);
                })) &&
         ok;
    query.setSortOrder(BookSort::Title);
    ok = report("filter change", medianMs([&](int i) {
                    query.setSelectedGenre(i % 2 ? std::optional<QString>(genres[i % genres.size()]) : std::nullopt);
                })) &&
         ok;
    return ok ? 0 : 1;
}
