// All Books with 20,000 owned books: how long the list takes to recompute after a search keystroke, a sort
// change and a filter change (target: under 16 ms, one frame, at the median); how long opening the screen
// takes to show its first screenful in either layout (target: under 100 ms); and how many covers the cover
// layout decodes for that screenful (target: only those of the visible cells).

#include "models/book.h"
#include "platform/desktop/preferences.h"
#include "support/viewfixture.h"
#include "views/allbooks/booksort.h"
#include "views/allbooks/inventoryquery.h"
#include "views/allbooks/inventoryview.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tomekeeper;

namespace {

constexpr int bookCount = 20'000;
constexpr int coverCount = 2'000;
constexpr int rounds = 41;
constexpr double targetMs = 16.0;
constexpr double firstScreenfulTargetMs = 100.0;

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

bool report(const char *what, double ms, double target = targetMs)
{
    const bool ok = ms < target;
    std::printf("%-28s %7.2f ms  (target < %.0f ms)  %s\n", what, ms, target, ok ? "ok" : "SLOW");
    return ok;
}

// A distinct cover for every seed, so each one is its own decode.
QByteArray coverBytes(int seed)
{
    QImage image(400, 600, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 120, 90 + seed % 120));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(seed));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// From building the screen to its first painted frame.
double firstScreenfulMs(const ViewEnvironment &environment, std::unique_ptr<InventoryView> &view)
{
    QElapsedTimer timer;
    timer.start();
    view = std::make_unique<InventoryView>(environment);
    view->resize(660, 580);
    view->show();
    view->grab();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ViewFixture fixture;
    Preferences &preferences = fixture.preferences();
    ModelContext &context = fixture.context();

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
        if (i % (bookCount / coverCount) == 0)
            book->setCoverImageData(coverBytes(i));
    }
    QCoreApplication::processEvents();

    bool ok = true;
    std::printf("%d owned books, %d with a cover\n", bookCount, coverCount);

    // Fonts, symbols and styles load with the first screen of the process: an empty library takes that.
    {
        ViewFixture empty;
        std::unique_ptr<InventoryView> view;
        firstScreenfulMs(empty.environment(), view);
    }
    std::printf("\n");
    for (BookViewMode mode : BookViewModeCases::all) {
        preferences.setValue(Preferences::bookViewModeKey, BookViewModeCases::rawValue(mode));
        std::unique_ptr<InventoryView> view;
        // The first opening sorts the library by title; later ones, in any section, reuse that order.
        if (mode == BookViewModeCases::all.front()) {
            ok = report("first screenful, first open", firstScreenfulMs(fixture.environment(), view),
                        firstScreenfulTargetMs) &&
                 ok;
            view.reset();
            fixture.covers().waitForPendingDecodes();
        }
        const QByteArray what = "first screenful, " + BookViewModeCases::rawValue(mode).toUtf8();
        ok = report(what.constData(), firstScreenfulMs(fixture.environment(), view), firstScreenfulTargetMs) && ok;
        if (mode != BookViewMode::Covers)
            continue;

        // Every cover the screen asked for, visible or not, is decoded once the pending work is in.
        fixture.covers().waitForPendingDecodes();
        const QListView &grid = *view->gridView();
        const QRect viewport = grid.viewport()->rect();
        int visible = 0;
        int visibleWithCover = 0;
        for (int row = 0; row < grid.model()->rowCount(); ++row) {
            if (!grid.visualRect(grid.model()->index(row, 0)).intersects(viewport))
                continue;
            ++visible;
            if (view->query().at(row)->coverImageData())
                ++visibleWithCover;
        }
        const bool onlyVisible = fixture.covers().count() <= visibleWithCover;
        std::printf("covers decoded for it        %lld of %d  (%d cells visible, %d of them with a cover)  %s\n",
                    qlonglong(fixture.covers().count()), coverCount, visible, visibleWithCover,
                    onlyVisible ? "ok" : "TOO MANY");
        ok = onlyVisible && ok;
    }

    {
        InventoryQuery query(context, preferences);
        std::printf("\n");
        const QStringList keystrokes{QStringLiteral("r"),    QStringLiteral("ri"),    QStringLiteral("riv"),
                                     QStringLiteral("rive"), QStringLiteral("river"), QString()};
        ok = report("search keystroke, median",
                    medianMs([&](int i) { query.setSearchText(keystrokes[i % keystrokes.size()]); })) &&
             ok;
        query.setSearchText(QString());
        ok = report("sort change, median", medianMs([&](int i) {
                        query.setSortOrder(BookSortCases::all[size_t(i) % BookSortCases::all.size()]);
                    })) &&
             ok;
        query.setSortOrder(BookSort::Title);
        ok =
            report("filter change, median", medianMs([&](int i) {
                       query.setSelectedGenre(i % 2 ? std::optional<QString>(genres[i % genres.size()]) : std::nullopt);
                   })) &&
            ok;
    }

    return ok ? 0 : 1;
}
