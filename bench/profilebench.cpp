// The cloud profile screen over a 20,000-book library: Merge Duplicate Books with 2,000 duplicate pairs
// (target: under 200 ms), beside the floor of fetching the owned books and cutting their titles and authors
// into words; and building the screen (target: under 100 ms).

#include "models/book.h"
#include "models/textutils.h"
#include "runfigures.h"
#include "store/modelcontext.h"
#include "support/viewfixture.h"
#include "views/profile/duplicatebookmerge.h"
#include "views/profile/profileview.h"

#include <QApplication>

#include <cstdio>
#include <memory>

using namespace tomekeeper;

namespace {

// Both records of a pair count towards this total: 20,000 - 2 * 2,000 leaves 16,000 single books.
constexpr int bookCount = 20'000;
constexpr int pairCount = 2'000;
constexpr int rounds = 7;
constexpr double mergeTargetMs = 200.0;
constexpr double screenTargetMs = 100.0;

// 16,000 single books and 2,000 pairs, each pair's second record written differently (case, punctuation,
// author word order) and placed far from the first.
void fill(ModelContext &context)
{
    const int singles = bookCount - 2 * pairCount;
    // This loop adds the singles and the first record of every pair, 18,000 books in all.
    for (int i = 0; i < singles + pairCount; ++i) {
        auto book = std::make_unique<Book>(QStringLiteral("The Book of Things %1").arg(i));
        book->setAuthor(QStringLiteral("Author %1 Surname").arg(i % 997));
        context.insert(std::move(book));
    }
    for (int i = 0; i < pairCount; ++i) {
        // The factor 7 spreads the partners out: i = 3 repeats book 21 from position 18,003. The
        // largest number is 1,999 * 7 = 13,993, below 18,000, so every partner exists and none is
        // used twice. The author takes the same number modulo 997, or the pair would not match.
        auto book = std::make_unique<Book>(QStringLiteral("the book of things, %1!").arg(i * 7));
        book->setAuthor(QStringLiteral("Surname, Author %1").arg((i * 7) % 997));
        context.insert(std::move(book));
    }
}

bool report(const char *what, double ms, double target)
{
    // A target of zero or less marks a figure with no verdict, which counts as met. Otherwise the
    // time must be strictly below the target.
    const bool ok = target <= 0 || ms < target;
    if (target > 0)
        std::printf("%-34s %8.2f ms  (target < %.0f ms)  %s\n", what, ms, target, ok ? "ok" : "SLOW");
    else
        std::printf("%-34s %8.2f ms  (floor)\n", what, ms);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin when the application object is built, so this has to be set
    // before it. No display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    std::vector<double> merges;
    std::vector<double> floors;
    qsizetype merged = 0;
    for (int round = 0; round < rounds; ++round) {
        // Merging uses up the duplicates, so each round needs a freshly filled library. The floor
        // only reads and can be timed on the same one beforehand.
        ViewFixture fixture;
        fill(fixture.context());
        floors.push_back(bench::millisecondsOf([&] {
            FetchDescriptor<Book> owned;
            owned.predicate = [](const Book &book) { return !book.onWishlist(); };
            qsizetype words = 0;
            for (const Book *book : fixture.context().fetch(owned))
                words +=
                    TextUtils::canonicalWords(book->title()).size() + TextUtils::canonicalWords(book->author()).size();
            return words > 0;
        }));
        merges.push_back(bench::millisecondsOf([&] {
            merged = DuplicateBookMerge::mergeDuplicates(fixture.context());
            return true;
        }));
    }
    std::printf("merged %lld books away (expected %d)\n", static_cast<long long>(merged), pairCount);
    report("fetch and cut into words", bench::median(floors), 0);
    // The report is called first so that its line is printed even when the count is wrong. The
    // count checked is that of the last round.
    bool ok = report("mergeDuplicates (median)", bench::median(merges), mergeTargetMs) && merged == pairCount;

    std::vector<double> screens;
    // This library is never merged, so the screen is built over all 20,000 books.
    ViewFixture fixture;
    fill(fixture.context());
    for (int round = 0; round < rounds; ++round) {
        // Declared outside the timed work, the screen is destroyed at the end of the round and its
        // teardown is not measured.
        std::unique_ptr<ProfileView> screen;
        screens.push_back(bench::millisecondsOf([&] {
            screen = std::make_unique<ProfileView>(fixture.environment());
            screen->resize(760, 900);
            screen->show();
            // Showing a widget only queues part of the work; processing the events brings the
            // pending layout and painting into the figure.
            QApplication::processEvents();
            return true;
        }));
    }
    // With report on the left of &&, the screen's line is printed even if the merge has already
    // failed.
    ok = report("ProfileView built and shown (median)", bench::median(screens), screenTargetMs) && ok;
    return ok ? 0 : 1;
}
