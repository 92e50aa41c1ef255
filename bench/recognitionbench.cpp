// Figures for reading shelf photos: a 12-megapixel PNG photo decoded and read in all four orientations
// beside four Tesseract command-line processes reading the same photo at once, one per orientation (when
// the command is installed); the first photo of a fresh process, with the engines started as Add Books
// shows and without; the CPU a photo costs beside the engine's own single reading of the prepared bitmap
// in each orientation; the titles found on drawn shelves; each spine of a packed shelf as its own block;
// and what the prepared size and the reading of the inverted bitmap add.
//
//   bench_recognitionbench [--quick] [--runs N]    --quick skips the comparisons of settings

#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/recognition/textrecognitionservice.h"
#include "support/syntheticshelf.h"
#include "support/testimages.h"
#include "views/addbooks/photodecoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QThreadPool>

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace tomekeeper;

namespace {

constexpr QSize kPhotoSize(4000, 3000);
constexpr double kTargetMilliseconds = 1000;
constexpr double kTargetRatio = 0.5;
constexpr qsizetype kTitlesFloor = 111;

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

// Resident memory of this process now, in MiB, as the kernel counts it.
double residentMebibytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// The machine's load over the last one, five and fifteen minutes: the ratio to the command line holds
// under load, the times alone do not.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() >= 3 ? fields[0] + ' ' + fields[1] + ' ' + fields[2] : QByteArray("unknown");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QStringList blockTexts(const std::vector<TextRecognitionService::ScannedBlock> &blocks)
{
    QStringList texts;
    for (const auto &block : blocks)
        texts << block.lines.join(QLatin1Char(' '));
    return texts;
}

struct Tally {
    qsizetype titles = 0;
    qsizetype found = 0;
    qsizetype authorBlocks = 0;
    qsizetype otherBlocks = 0;
    std::vector<Timing> timings;

    double percentFound() const { return titles ? 100.0 * double(found) / double(titles) : 0; }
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

Tally operator+(Tally a, const Tally &b)
{
    a.titles += b.titles;
    a.found += b.found;
    a.authorBlocks += b.authorBlocks;
    a.otherBlocks += b.otherBlocks;
    a.timings.insert(a.timings.end(), b.timings.begin(), b.timings.end());
    return a;
}

Tally readShelves(const std::vector<SyntheticShelf> &shelves, const TextRecognizer &recognizer)
{
    Tally tally;
    for (const SyntheticShelf &shelf : shelves) {
        std::vector<TextRecognitionService::ScannedBlock> blocks;
        tally.timings.push_back(timed(
            [&] { blocks = TextRecognitionService::recognizeBlocksAcrossOrientations(shelf.image(), recognizer); }));
        const QStringList texts = blockTexts(blocks);
        QSet<QString> known;
        for (const QString &text : shelf.titles() + shelf.authors())
            known.insert(SyntheticShelf::matchKey(text));
        QSet<QString> authors;
        for (const QString &author : shelf.authors())
            authors.insert(SyntheticShelf::matchKey(author));
        for (const QString &text : texts) {
            const QString key = SyntheticShelf::matchKey(text);
            if (authors.contains(key))
                ++tally.authorBlocks;
            else if (!known.contains(key))
                ++tally.otherBlocks;
        }
        tally.titles += shelf.titles().size();
        tally.found += shelf.titlesFoundIn(texts).size();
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

void compare(const char *what, const Shelves &shelves, const TextRecognizer &recognizer)
{
    const Tally single = readShelves(shelves.single, recognizer);
    const Tally stacked = readShelves(shelves.stacked, recognizer);
    const Tally apart = readShelves(shelves.apart, recognizer);
    std::printf("%s\n", what);
    printTally("  one shelf per photo", single);
    printTally("  two shelves per photo", stacked);
    printTally("  spines apart on a pale wall", apart);
    printTally("  all", single + stacked + apart);
}

// The engine's own reading, once per orientation, of the bitmap the program prepares from the photo: the
// segmentation and engine as ours, its default binarisation, no further readings. CPU of the four readings
// in milliseconds, the engines started beforehand.
double singleReadingsCpu(const QImage &photo, const TesseractTextRecognizer &recognizer)
{
    const QImage prepared = recognizer.preparedBitmap(photo);
    const std::optional<QString> folder = TesseractTextRecognizer::languageDataFolder();
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> engines;
    std::vector<QImage> turned;
    for (const TextRecognizer::Orientation orientation : TextRecognitionService::orientations) {
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        if (!folder || engine->Init(QFile::encodeName(*folder).constData(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
            return -1;
        engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        engines.push_back(std::move(engine));
        turned.push_back(TextRecognizer::turned(prepared, orientation).convertToFormat(QImage::Format_Grayscale8));
    }
    const std::clock_t cpu = std::clock();
    QList<int> indexes{0, 1, 2, 3};
    QtConcurrent::blockingMap(indexes, [&](int i) {
        engines[i]->SetImage(turned[i].constBits(), turned[i].width(), turned[i].height(), 1,
                             int(turned[i].bytesPerLine()));
        engines[i]->SetSourceResolution(300);
        engines[i]->Recognize(nullptr);
    });
    return double(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC;
}

// The first photo of this process, as a user meets it: the recognizer is made at launch; with warm, its
// engines start when Add Books shows and the photo comes once they have. Prints wall and CPU of the photo.
int firstPhotoOfThisProcess(const QString &photo, bool warm)
{
    const TesseractTextRecognizer recognizer;
    if (warm)
        recognizer.warmUp().waitForFinished();
    const Timing first = timed([&] {
        TextRecognitionService::recognizeBlocksAcrossOrientations(PhotoDecoder::decodeFile(photo), recognizer);
    });
    std::printf("%.1f %.1f\n", first.wall, first.cpu);
    return 0;
}

std::optional<Timing> firstPhotoInAFreshProcess(const QString &photo, bool warm)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-photo"), photo, warm ? QStringLiteral("warm") : QStringLiteral("cold")});
    if (!child.waitForFinished(120'000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return std::nullopt;
    return Timing{figures[0].toDouble(), figures[1].toDouble()};
}

// Four command-line readers at once, one per orientation, each given the photo already turned, since the
// command cannot turn it; each decodes its file as the program decodes its own. Segmentation as ours.
double runCommandLine(const QString &program, const QStringList &turnedPhotos)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &photo : turnedPhotos) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Left to itself, each process would spread over every core and the four would crowd each other
        // out; one thread each is how the command is meant to run side by side.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->start(program,
                       {photo, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                        QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("11")});
        processes.push_back(std::move(process));
    }
    bool failed = false;
    for (const auto &process : processes) {
        if (!process->waitForFinished(60000) || process->exitStatus() != QProcess::NormalExit ||
            process->exitCode() != 0) {
            std::printf("tesseract: %s %s\n", qPrintable(process->errorString()),
                        process->readAll().right(300).constData());
            failed = true;
        }
    }
    return failed ? -1 : double(wall.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--first-photo"))
        return firstPhotoOfThisProcess(arguments[2], arguments[3] == QLatin1String("warm"));
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt >= 0 && runsAt + 1 < arguments.size() ? std::max(1, arguments.at(runsAt + 1).toInt()) : 7;

    const Shelves shelves = drawShelves();
    const SyntheticShelf packed = SyntheticShelf::drawn(kPhotoSize, 301, 1, SyntheticShelf::Layout::SpinesOnly);
    std::printf("drawn shelf photos of %d x %d pixels (%.1f megapixels), %d threads in the pool, load average %s\n\n",
                kPhotoSize.width(), kPhotoSize.height(), kPhotoSize.width() * kPhotoSize.height() / 1e6,
                QThreadPool::globalInstance()->maxThreadCount(), loadAverage().constData());

    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("shelf.png"));
    QStringList turnedPhotos;
    for (const TextRecognizer::Orientation orientation : TextRecognitionService::orientations) {
        turnedPhotos << folder.filePath(QStringLiteral("shelf-%1.png").arg(int(orientation)));
        TextRecognizer::turned(shelves.single.front().image(), orientation).save(turnedPhotos.back());
    }
    if (!shelves.single.front().image().save(photo)) {
        std::printf("could not write the photo\n");
        return 1;
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));

    // The photo as the user gives it: a file, decoded, prepared and read in the four orientations.
    auto readPhoto = [&](const TextRecognizer &recognizer) {
        return TextRecognitionService::recognizeBlocksAcrossOrientations(PhotoDecoder::decodeFile(photo), recognizer);
    };
    // Fresh processes, before this one has read anything.
    std::vector<double> firstWarm;
    std::vector<double> firstCold;
    for (int run = 0; run < 3; ++run) {
        for (const bool warm : {true, false}) {
            if (const std::optional<Timing> first = firstPhotoInAFreshProcess(photo, warm))
                (warm ? firstWarm : firstCold).push_back(first->wall);
        }
    }
    const double residentBefore = residentMebibytes();
    const TesseractTextRecognizer recognizer;
    const Timing first = timed([&] { readPhoto(recognizer); });
    std::printf("first photo, engines starting               wall %6.0f ms   cpu %6.0f ms   engines kept: %.0f MiB\n",
                first.wall, first.cpu, residentMebibytes() - residentBefore);
    const Timing decoding = timed([&] { PhotoDecoder::decodeFile(photo); });
    std::printf("decoding the PNG alone (%lld KB)           wall %6.0f ms   cpu %6.0f ms\n",
                qlonglong(QFileInfo(photo).size() / 1024), decoding.wall, decoding.cpu);

    // Ours and the command line's in turns, so that both see the same load on the machine.
    std::vector<double> ours;
    std::vector<double> oursCpu;
    std::vector<double> theirs;
    std::vector<double> singleCpu;
    const QImage decodedPhoto = PhotoDecoder::decodeFile(photo);
    for (int run = 0; run < runs; ++run) {
        const Timing timing = timed([&] { readPhoto(recognizer); });
        ours.push_back(timing.wall);
        oursCpu.push_back(timing.cpu);
        singleCpu.push_back(singleReadingsCpu(decodedPhoto, recognizer));
        if (!program.isEmpty())
            theirs.push_back(runCommandLine(program, turnedPhotos));
    }
    std::printf("load average after the runs                 %s\n", loadAverage().constData());
    const double oursMedian = median(ours);
    std::printf("photo file to blocks, four orientations     wall %6.0f ms   cpu %6.0f ms   median of %d   "
                "(target < %.0f ms) %s\n",
                oursMedian, median(oursCpu), runs, kTargetMilliseconds,
                oursMedian < kTargetMilliseconds ? "ok" : "OVER");
    // Each run's pair saw the same load; their ratios are steadier than a ratio of medians.
    std::vector<double> cpuRatios;
    for (size_t run = 0; run < oursCpu.size(); ++run)
        cpuRatios.push_back(oursCpu[run] / singleCpu[run]);
    const double cpuRatio = median(cpuRatios);
    std::printf("the engine's single reading per orientation cpu %6.0f ms   ours %.2f times that   median of the runs' "
                "ratios   (target <= 2) %s\n",
                median(singleCpu), cpuRatio, cpuRatio <= 2 ? "ok" : "OVER");
    if (program.isEmpty() || std::any_of(theirs.begin(), theirs.end(), [](double t) { return t < 0; })) {
        std::printf("four tesseract processes at once            %s\n",
                    program.isEmpty() ? "not installed (apt-get install tesseract-ocr)" : "failed");
    } else {
        // Each run's two times are taken one right after the other, under much the same load.
        std::vector<double> ratios;
        for (std::size_t run = 0; run < ours.size(); ++run)
            ratios.push_back(ours[run] / theirs[run]);
        const double ratio = median(ratios);
        std::printf("four tesseract processes at once            wall %6.0f ms                median of %d\n",
                    median(theirs), runs);
        std::printf("ratio, ours to the command line's           %6.2f   median of the runs' ratios   "
                    "(target <= %.2f) %s\n",
                    ratio, kTargetRatio, ratio <= kTargetRatio ? "ok" : "OVER");
        const double commandLine = median(theirs);
        for (const auto &[what, firsts] : {std::pair{"engines started as Add Books shows", firstWarm},
                                           std::pair{"engines started by the photo", firstCold}}) {
            const double wall = median(firsts);
            const bool met = wall < kTargetMilliseconds && wall / commandLine <= kTargetRatio;
            std::printf("first photo of a fresh process, %-35s wall %6.0f ms   %.2f of the command line's   "
                        "median of %zu   (target < %.0f ms and <= %.2f) %s\n",
                        what, wall, wall / commandLine, firsts.size(), kTargetMilliseconds, kTargetRatio,
                        met ? "ok" : "OVER");
        }
    }

    const Tally single = readShelves(shelves.single, recognizer);
    std::printf("\ntitles found on the %zu drawn shelves        %lld of %lld   (target >= %lld) %s\n",
                shelves.single.size(), qlonglong(single.found), qlonglong(single.titles), qlonglong(kTitlesFloor),
                single.found >= kTitlesFloor ? "ok" : "SHORT");
    const QStringList packedTexts =
        blockTexts(TextRecognitionService::recognizeBlocksAcrossOrientations(packed.image(), recognizer));
    std::printf("packed shelf: spines read as their own block %lld of %lld   (%lld blocks in all) %s\n\n",
                qlonglong(packed.titlesFoundIn(packedTexts).size()), qlonglong(packed.titles().size()),
                qlonglong(packedTexts.size()),
                packed.titlesFoundIn(packedTexts).size() == packed.titles().size() ? "ok" : "SHORT");

    // Another photo chosen while one of texture reads: how long the running reading takes to end.
    std::vector<double> lates;
    const QImage texture = TestImages::stripesAndNoise(QSize(1024, 1024));
    const auto shared = std::make_shared<TesseractTextRecognizer>();
    shared->warmUp().waitForFinished();
    for (const int after : {300, 600, 900, 1200, 1500}) {
        const auto stop = std::make_shared<TextRecognizer::Stop>();
        auto reading = TextRecognitionService::recognizeBlocksInBackground(texture, shared, stop);
        QThread::msleep(after);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        stop->cancel();
        reading.waitForFinished();
        lates.push_back(double(sinceCancel.nsecsElapsed()) / 1e6);
    }
    std::printf("texture photo cancelled while it reads: ends %4.0f ms later, median of %zu, longest %.0f   "
                "(target <= 200) %s\n\n",
                median(lates), lates.size(), *std::max_element(lates.begin(), lates.end()),
                *std::max_element(lates.begin(), lates.end()) <= 200 ? "ok" : "OVER");
    if (quick)
        return 0;

    compare("as shipped", shelves, recognizer);
    TesseractTextRecognizer::Options withoutInverted;
    withoutInverted.readsInvertedBitmap = false;
    compare("without the inverted reading", shelves, TesseractTextRecognizer(withoutInverted));
    for (const int side : {1200, 1600, 2000, 2400, 3200}) {
        TesseractTextRecognizer::Options options;
        options.maximumSide = side;
        const QByteArray label = "prepared at " + QByteArray::number(side) + " pixels (longer side)";
        compare(label.constData(), shelves, TesseractTextRecognizer(options));
    }
    return 0;
}
