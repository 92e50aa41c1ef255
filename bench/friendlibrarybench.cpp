// A friend's library of 5,000 books: how long one search keystroke takes, from the typed text to the list
// shown again (the books derived, marked, filtered, handed to the list and painted), at the median and at
// worst over many keystrokes (target: under 16 ms, one frame). Beside it, the floor: a bare pass of the
// same searches over the titles and authors alone.

#include "models/borrowedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "runfigures.h"
#include "store/modelcontext.h"
#include "support/viewfixture.h"
#include "views/friends/friendlibrarydetailview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tomekeeper;

namespace {

constexpr int bookCount = 5'000;
constexpr double targetMs = 16.0;

// "Crown" is capitalised so that typing "the crown" finds its titles only when case is ignored,
// and "Ölmühle" puts letters outside ASCII through the same comparison.
const QStringList words{QStringLiteral("river"),  QStringLiteral("shadow"),  QStringLiteral("garden"),
                        QStringLiteral("winter"), QStringLiteral("Crown"),   QStringLiteral("stone"),
                        QStringLiteral("night"),  QStringLiteral("Ölmühle"), QStringLiteral("harbour"),
                        QStringLiteral("glass"),  QStringLiteral("Empire"),  QStringLiteral("letters")};

QString pick(QRandomGenerator &random)
{
    return words.at(int(random.bounded(words.size())));
}

void report(const char *what, double ms, double floorMs)
{
    // The verdict here is only printed; the exit status is decided at the end of main.
    std::printf("%-34s %7.2f ms  (floor %5.2f ms, target < %.0f ms)  %s\n", what, ms, floorMs, targetMs,
                ms < targetMs ? "ok" : "SLOW");
}

} // namespace

int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept, and otherwise no display is needed. It must be set
    // before QApplication is built, which is when Qt loads its platform plugin.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    ViewFixture fixture;
    ModelContext &context = fixture.context();
    // The fixed seed gives the same titles and authors on every run, so timings can be compared.
    QRandomGenerator random(5000);
    FriendLibrary *library = context.insert(std::make_unique<FriendLibrary>(
        QUuid::createUuid(), QStringLiteral("Bo"), QStringLiteral("bo@x.org"), QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc(), QUuid::createUuid()));
    for (int i = 0; i < bookCount; ++i) {
        // The trailing number keeps titles distinct even when the words repeat, as in "The river
        // of the glass 12".
        const QString title = QStringLiteral("The %1 of the %2 %3").arg(pick(random), pick(random)).arg(i);
        std::optional<QString> author;
        // Every seventh book has no author, so both the view and the floor pass also meet the
        // missing value.
        if (i % 7 != 0)
            author = pick(random) + QStringLiteral(" ") + pick(random);
        FriendBook *book = context.insert(std::make_unique<FriendBook>(title, author, i % 5 != 0));
        book->setLibrary(library);
        // A few already borrowed from this friend, so every book is marked against a real set.
        if (i % 50 == 0)
            context.insert(std::make_unique<BorrowedBook>(title, author, QStringLiteral("Bo")));
    }
    if (!context.save()) {
        std::printf("could not save the library\n");
        return 1;
    }

    FriendLibraryDetailView view(*library, fixture.environment());
    view.resize(860, 580);
    view.show();
    // Handles the events left by opening the window, so they are not charged to the first
    // keystroke.
    QCoreApplication::processEvents();

    // Typing a word and taking it back again, letter by letter.
    QStringList keystrokes;
    for (const QString &word : {QStringLiteral("river"), QStringLiteral("Ölm"), QStringLiteral("the crown"),
                                QStringLiteral("glass 12"), QStringLiteral("zzz")}) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            keystrokes.append(word.left(n));
        // Counting down to zero ends each word on the empty text, which shows the whole library
        // again. "river" gives 5 + 5 keystrokes, and the five words give 56 per round, 224 in all.
        for (qsizetype n = word.size() - 1; n >= 0; --n)
            keystrokes.append(word.left(n));
    }
    std::vector<double> times;
    std::vector<double> floors;
    size_t shown = 0;
    for (int round = 0; round < 4; ++round) {
        for (const QString &text : keystrokes) {
            QElapsedTimer timer;
            timer.start();
            // Layout and painting are forced here because Qt would otherwise leave them to the
            // event loop, after the timer has been read.
            view.searchField()->setText(text);
            view.listView()->doItemsLayout();
            view.repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            shown += view.displayBooks().size();

            timer.restart();
            size_t matches = 0;
            // Empty text matches every book, and a book without an author can match by its title
            // alone.
            for (FriendBook *book : library->books())
                matches += text.isEmpty() || TextUtils::localizedCaseInsensitiveContains(book->title(), text) ||
                           (book->author() && TextUtils::localizedCaseInsensitiveContains(*book->author(), text));
            floors.push_back(double(timer.nsecsElapsed()) / 1e6);
            // A fast but wrong list is no result: the view must already show as many books as the
            // floor pass found, or the benchmark stops with a failure.
            if (matches != view.displayBooks().size()) {
                std::printf("the screen shows %zu books where %zu match\n", view.displayBooks().size(), matches);
                return 1;
            }
        }
    }
    std::printf("%d friend books, %zu keystrokes, %.0f books shown on average\n", bookCount, times.size(),
                double(shown) / double(times.size()));
    report("search keystroke, median", bench::median(times), bench::median(floors));
    report("search keystroke, worst", *std::max_element(times.begin(), times.end()),
           *std::max_element(floors.begin(), floors.end()));
    // Only the median decides success, so a slow worst keystroke prints SLOW without failing the
    // run.
    return bench::median(times) < targetMs ? 0 : 1;
}
