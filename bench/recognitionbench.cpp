// Figures for reading shelf photos: a 12-megapixel photo read in all four orientations and in one alone
// (wall and CPU time), the titles found on drawn shelves, and what the prepared size and the reading of
// the inverted bitmap add.
//
//   bench_recognitionbench [--quick]    --quick skips the size comparison

#include "platform/tesseracttextrecognizer.h"
#include "services/textrecognitionservice.h"
#include "support/syntheticshelf.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tomekeeper;

namespace {

constexpr QSize kPhotoSize(4000, 3000);
constexpr double kTargetMilliseconds = 2000;

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <class Work> Timing timed(Work &&work)
{
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpu = std::clock();
    work();
    return {double(wall.nsecsElapsed()) / 1e6, double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC};
}

struct Tally {
    qsizetype titles = 0;
    qsizetype found = 0;
    qsizetype authorBlocks = 0;
    qsizetype otherBlocks = 0;
    std::vector<Timing> timings;

    double percentFound() const { return titles ? 100.0 * double(found) / double(titles) : 0; }
    Timing worst() const
    {
        Timing worst;
        for (const Timing &t : timings) {
            worst.wall = std::max(worst.wall, t.wall);
            worst.cpu = std::max(worst.cpu, t.cpu);
        }
        return worst;
    }
    Timing mean() const
    {
        Timing sum;
        for (const Timing &t : timings) {
            sum.wall += t.wall;
            sum.cpu += t.cpu;
        }
        const double n = std::max<std::size_t>(1, timings.size());
        return {sum.wall / n, sum.cpu / n};
    }
};

Tally readShelves(const std::vector<SyntheticShelf> &shelves, const TextRecognizer &recognizer)
{
    Tally tally;
    for (const SyntheticShelf &shelf : shelves) {
        std::vector<TextRecognitionService::ScannedBlock> blocks;
        tally.timings.push_back(timed(
            [&] { blocks = TextRecognitionService::recognizeBlocksAcrossOrientations(shelf.image(), recognizer); }));
        QStringList texts;
        for (const auto &block : blocks)
            texts << block.lines.join(QLatin1Char(' '));
        const QStringList found = shelf.titlesFoundIn(texts);
        QSet<QString> known;
        for (const QString &text : shelf.titles() + shelf.authors())
            known.insert(SyntheticShelf::matchKey(text));
        QSet<QString> authors;
        for (const QString &author : shelf.authors())
            authors.insert(SyntheticShelf::matchKey(author));
        for (const QString &text : std::as_const(texts)) {
            const QString key = SyntheticShelf::matchKey(text);
            if (authors.contains(key))
                ++tally.authorBlocks;
            else if (!known.contains(key))
                ++tally.otherBlocks;
        }
        tally.titles += shelf.titles().size();
        tally.found += found.size();
    }
    return tally;
}

void printTally(const char *what, const Tally &tally)
{
    const Timing mean = tally.mean();
    std::printf(
        "%-34s titles %4lld/%-4lld %5.1f %%   other blocks %4lld   authors %3lld   wall %6.0f ms   cpu %6.0f ms\n",
        what, qlonglong(tally.found), qlonglong(tally.titles), tally.percentFound(), qlonglong(tally.otherBlocks),
        qlonglong(tally.authorBlocks), mean.wall, mean.cpu);
}

struct Shelves {
    std::vector<SyntheticShelf> single;  // one shelf per photo
    std::vector<SyntheticShelf> stacked; // two shelves in one photo: every title half as large
    std::vector<SyntheticShelf> apart;   // spines with gaps on a pale wall
};

Shelves drawShelves()
{
    Shelves shelves;
    for (quint32 seed = 1; seed <= 6; ++seed)
        shelves.single.push_back(SyntheticShelf::drawn(kPhotoSize, seed));
    for (quint32 seed = 101; seed <= 104; ++seed)
        shelves.stacked.push_back(SyntheticShelf::drawn(kPhotoSize, seed, 2));
    for (quint32 seed = 201; seed <= 204; ++seed)
        shelves.apart.push_back(SyntheticShelf::drawn(kPhotoSize, seed, 2, SyntheticShelf::Layout::ApartOnLightWall));
    return shelves;
}

Tally operator+(Tally a, const Tally &b)
{
    a.titles += b.titles;
    a.found += b.found;
    a.authorBlocks += b.authorBlocks;
    a.otherBlocks += b.otherBlocks;
    a.timings.insert(a.timings.end(), b.timings.begin(), b.timings.end());
    return a;
}

void compare(const char *what, const Shelves &shelves, const TextRecognizer &recognizer, Tally *total = nullptr)
{
    const Tally single = readShelves(shelves.single, recognizer);
    const Tally stacked = readShelves(shelves.stacked, recognizer);
    const Tally apart = readShelves(shelves.apart, recognizer);
    std::printf("%s\n", what);
    printTally("  one shelf per photo", single);
    printTally("  two shelves per photo", stacked);
    printTally("  spines apart on a pale wall", apart);
    printTally("  all", single + stacked + apart);
    if (total)
        *total = single + stacked + apart;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));

    const Shelves shelves = drawShelves();
    std::printf("%zu drawn shelf photos of %d x %d pixels (%.1f megapixels), %d threads in the pool\n\n",
                shelves.single.size() + shelves.stacked.size() + shelves.apart.size(), kPhotoSize.width(),
                kPhotoSize.height(), kPhotoSize.width() * kPhotoSize.height() / 1e6,
                QThreadPool::globalInstance()->maxThreadCount());

    // Decoding is the caller's work, off the main thread, but it is part of what the user waits for.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        shelves.single.front().image().save(&buffer, "JPEG", 90);
    }
    QImage decoded;
    const Timing decoding = timed([&] {
        QBuffer buffer(&jpeg);
        QImageReader reader(&buffer, "JPEG");
        decoded = reader.read();
    });
    std::printf("decoding the JPEG (%lld KB)                  wall %6.0f ms\n", qlonglong(jpeg.size() / 1024),
                decoding.wall);

    const TesseractTextRecognizer recognizer;
    QImage bitmap;
    const Timing preparing = timed([&] { bitmap = recognizer.preparedBitmap(decoded); });
    std::printf("preparing the bitmap (%d x %d)          wall %6.0f ms\n", bitmap.width(), bitmap.height(),
                preparing.wall);
    const Timing one =
        timed([&] { TextRecognitionService::recognizeText(bitmap, TextRecognizer::Orientation::Up, recognizer); });
    std::printf("one orientation alone                       wall %6.0f ms   cpu %6.0f ms\n", one.wall, one.cpu);
    const Timing four = timed([&] { TextRecognitionService::recognizeBlocksAcrossOrientations(decoded, recognizer); });
    std::printf("four orientations, preparing included       wall %6.0f ms   cpu %6.0f ms\n\n", four.wall, four.cpu);

    Tally shipped;
    compare("as shipped", shelves, recognizer, &shipped);
    const Timing worst = shipped.worst();
    std::printf("four orientations, worst of %zu photos       wall %6.0f ms   cpu %6.0f ms   (target < %.0f ms) %s\n\n",
                shipped.timings.size(), worst.wall, worst.cpu, kTargetMilliseconds,
                worst.wall < kTargetMilliseconds ? "ok" : "OVER");

    TesseractTextRecognizer::Options withoutInverted;
    withoutInverted.readsInvertedBitmap = false;
    compare("without the inverted reading", shelves, TesseractTextRecognizer(withoutInverted));

    if (!quick) {
        for (const int side : {1200, 1600, 2000, 2400, 3200, 4000}) {
            TesseractTextRecognizer::Options options;
            options.maximumSide = side;
            const QByteArray label = "prepared at " + QByteArray::number(side) + " pixels (longer side)";
            compare(label.constData(), shelves, TesseractTextRecognizer(options));
        }
    }
    return 0;
}
