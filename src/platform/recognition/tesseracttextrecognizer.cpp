#include "platform/recognition/tesseracttextrecognizer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QtConcurrentRun>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>

#ifdef _OPENMP
#include <omp.h>
#endif

namespace tomekeeper {

namespace {

const char kLanguage[] = "eng";
const QLatin1StringView kModelFile("eng.traineddata");

// The engine scales its size limits by the resolution; this one suits text a few dozen pixels high.
constexpr int kResolution = 300;
// The readings are told a lower one: they find the same titles, and the engine's layout analysis, which
// nothing can interrupt, gives up on texture sooner and does a quarter less work on a shelf.
constexpr int kReadingResolution = 250;
// Words further apart than this many word heights are separate texts, such as a title and its author
// at the two ends of a spine.
constexpr double kWordGapLimit = 1.2;
// Readings of one line by two binarisations overlap by more than this share of the smaller box.
constexpr double kSameLineOverlap = 0.5;
// Ink wider or taller than this share of the bitmap is no letter but a spine, a shelf or a shadow. Left in,
// it hides the letters inside it from the engine's layout analysis, which takes it for a picture.
constexpr double kLargestLetter = 0.2;
// Lines lean by up to this many pixels down per pixel across (some 8 degrees), tried in steps of this.
constexpr double kSteepestLean = 0.15;
constexpr double kLeanStep = 0.0025;

struct PixDeleter {
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

struct Reading {
    int thresholdingMethod; // 0 global Otsu, 1 adaptive Otsu
    bool inverted;
};

struct Word {
    QString text;
    double confidence;
    QRect box;
};

struct Line {
    std::vector<Word> words;
    bool upright;
    double slope; // of the baseline, in pixels down per pixel across
};

struct Piece {
    QString text;
    double confidence;
    QRect box;
};

// The engine and its image library write their messages to stderr through settings that all engines
// share. They are set once, before the first engine starts, so no engine reads them while they change.
void silenceEngineMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", QProcess::nullDevice().toLocal8Bit().constData());
    });
}

// The engine's loops would start threads of their own beside the other passes, which only costs time.
// OMP_THREAD_LIMIT is read once, when the runtime loads, so the limit is set on each thread that reads.
void useOneThreadPerEngine()
{
#ifdef _OPENMP
    omp_set_max_active_levels(0);
#endif
}

// Text upright in this pass: the engine did not turn its block, and the baseline and the box run across.
// The engine finds vertical lines and reads them turned; those are left to the pass that sees them upright.
bool isUpright(const tesseract::ResultIterator &it)
{
    tesseract::Orientation orientation;
    tesseract::WritingDirection direction;
    tesseract::TextlineOrder order;
    float deskew = 0;
    it.Orientation(&orientation, &direction, &order, &deskew);
    if (orientation != tesseract::ORIENTATION_PAGE_UP || direction != tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT)
        return false;
    int x1, y1, x2, y2;
    if (it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 - x1 <= std::abs(y2 - y1))
        return false;
    int left, top, right, bottom;
    if (it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && right - left < bottom - top)
        return false;
    return true;
}

double baselineSlope(const tesseract::ResultIterator &it)
{
    int x1, y1, x2, y2;
    if (!it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) || x2 == x1)
        return 0;
    return double(y2 - y1) / double(x2 - x1);
}

// The lines up to the moment stop is due: walking the results costs more than reading them when the engine
// took texture for thousands of words.
std::vector<Line> readLines(tesseract::TessBaseAPI &engine, const TextRecognizer::Stop &stop)
{
    std::vector<Line> lines;
    const std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it)
        return lines;
    do {
        if (stop.isDue())
            break;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
            lines.push_back({{}, isUpright(*it), baselineSlope(*it)});
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        int left, top, right, bottom;
        if (!text || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom))
            continue;
        const QString word = QString::fromUtf8(text.get()).trimmed();
        if (!word.isEmpty())
            lines.back().words.push_back(
                {word, it->Confidence(tesseract::RIL_WORD) / 100.0, QRect(left, top, right - left, bottom - top)});
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

bool isNoise(const Word &word, double minimumConfidence)
{
    return word.confidence < minimumConfidence ||
           std::none_of(word.text.begin(), word.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Where the ink of a line's letters lies across the line, measured in the binarised bitmap column by column
// inside the line's upright box: in each column the ink at the box's middle and whatever lies close above
// and below it (the dot of an i, the strokes around a hole), but not the ink across a wide gap, which belongs
// to a title beside this one. Measured across the line at its lean, a leaning line is as thick as its letters
// are. The band from the highest letter to the lowest, as a box of the line's width
// about its middle; nothing when the box holds too little ink to tell.
std::optional<QRect> letterBand(const Pix *ink, const QRect &box)
{
    if (!ink || pixGetDepth(const_cast<Pix *>(ink)) != 1 || box.height() < 3 || box.width() < 3)
        return std::nullopt;
    const QRect inside =
        box & QRect(0, 0, int(pixGetWidth(const_cast<Pix *>(ink))), int(pixGetHeight(const_cast<Pix *>(ink))));
    if (inside.isEmpty())
        return std::nullopt;
    const l_uint32 *data = pixGetData(const_cast<Pix *>(ink));
    const int wordsPerLine = pixGetWpl(const_cast<Pix *>(ink));
    auto isInk = [&](int x, int y) { return GET_DATA_BIT(data + qsizetype(y) * wordsPerLine, x) != 0; };
    const int middleTop = inside.top() + inside.height() / 3;
    const int middleBottom = inside.bottom() - inside.height() / 3;
    const int closeGap = std::max(2, inside.height() / 4);

    struct Column {
        int x;
        int top;
        int bottom;
    };
    // Letters leave most of their band blank; a box mostly of ink holds light letters on dark ground, read
    // as holes in it, and the ground says nothing of where they lie.
    qint64 inked = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            inked += isInk(x, y);
    }
    if (inked * 2 > qint64(inside.width()) * inside.height())
        return std::nullopt;

    std::vector<Column> columns;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = middleTop; y <= middleBottom; ++y) {
            if (isInk(x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        if (top < 0)
            continue;
        for (int y = top - 1, blank = 0; y >= inside.top() && blank <= closeGap; --y) {
            blank = isInk(x, y) ? 0 : blank + 1;
            if (!blank)
                top = y;
        }
        for (int y = bottom + 1, blank = 0; y <= inside.bottom() && blank <= closeGap; ++y) {
            blank = isInk(x, y) ? 0 : blank + 1;
            if (!blank)
                bottom = y;
        }
        columns.push_back({x, top, bottom});
    }
    if (columns.size() < std::size_t(std::max(3, inside.width() / 4)))
        return std::nullopt;

    // The thinnest strip, at any lean a shelf photo shows, that holds every column's ink: fitting the lean
    // through the letters themselves would tilt it towards the ascenders at one end and the descenders at
    // the other.
    const double middleX = inside.left() + inside.width() / 2.0;
    auto strip = [&](double slope) {
        double highest = std::numeric_limits<double>::max();
        double lowest = std::numeric_limits<double>::lowest();
        for (const Column &column : columns) {
            const double shift = slope * (column.x - middleX);
            highest = std::min(highest, column.top - shift);
            lowest = std::max(lowest, column.bottom + 1 - shift);
        }
        return std::pair(highest, lowest);
    };
    auto thickness = [&](double slope) {
        const auto [highest, lowest] = strip(slope);
        return lowest - highest;
    };
    double best = 0;
    for (double slope = -kSteepestLean; slope <= kSteepestLean; slope += kLeanStep) {
        if (thickness(slope) < thickness(best))
            best = slope;
    }
    for (double slope = best - kLeanStep; slope <= best + kLeanStep; slope += kLeanStep / 20) {
        if (thickness(slope) < thickness(best))
            best = slope;
    }
    const auto [highest, lowest] = strip(best);
    const int top = std::max(box.top(), int(std::floor(highest)));
    const int bottom = std::min(box.bottom() + 1, int(std::ceil(lowest)));
    if (bottom <= top)
        return std::nullopt;
    return QRect(box.left(), top, box.width(), bottom - top);
}

// The confident pieces of text an upright line holds: split where its words stand far apart, and rid of
// stray marks at either end (a shelf edge read as "|"). A piece is as confident as all its words together,
// so trimming never rescues a line of nonsense.
void appendPieces(const Line &line, const Pix *ink, double minimumConfidence, std::vector<Piece> &pieces)
{
    if (!line.upright || line.words.empty())
        return;
    std::vector<int> heights;
    for (const Word &word : line.words)
        heights.push_back(word.box.height());
    std::nth_element(heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const double wordHeight = std::max(1, heights[heights.size() / 2]);

    const double gapLimit = kWordGapLimit * wordHeight;
    std::size_t first = 0;
    for (std::size_t next = 1; next <= line.words.size(); ++next) {
        if (next < line.words.size() && line.words[next].box.left() - line.words[next - 1].box.right() <= gapLimit)
            continue;
        double confidence = 0;
        for (std::size_t w = first; w < next; ++w)
            confidence += line.words[w].confidence;
        confidence /= double(next - first);
        std::size_t begin = first;
        std::size_t end = next;
        first = next;
        if (confidence < minimumConfidence)
            continue;
        while (begin < end && isNoise(line.words[begin], minimumConfidence))
            ++begin;
        while (end > begin && isNoise(line.words[end - 1], minimumConfidence))
            --end;
        if (begin == end)
            continue;
        Piece piece{{}, confidence, {}};
        int letterHeight = 0;
        for (std::size_t w = begin; w < end; ++w) {
            piece.text += (w == begin ? QString() : QStringLiteral(" ")) + line.words[w].text;
            piece.box |= line.words[w].box;
            const QRect &box = line.words[w].box;
            letterHeight = std::max(letterHeight, int(std::lround(box.height() - std::abs(line.slope) * box.width())));
        }
        // The upright box of a leaning line grows with its length, and on a packed shelf it reaches into
        // the titles of the spines beside it; the band its letters fill is where it lies. Without ink to
        // measure, the line's own height about its middle.
        if (const std::optional<QRect> band = letterBand(ink, piece.box)) {
            piece.box = *band;
        } else {
            letterHeight = std::clamp(letterHeight, 1, piece.box.height());
            piece.box.adjust(0, (piece.box.height() - letterHeight) / 2, 0, 0);
            piece.box.setHeight(letterHeight);
        }
        pieces.push_back(std::move(piece));
    }
}

double overlapShare(const QRect &a, const QRect &b)
{
    const QRect common = a & b;
    if (common.isEmpty())
        return 0;
    const double smaller = std::min(double(a.width()) * a.height(), double(b.width()) * b.height());
    return smaller > 0 ? double(common.width()) * common.height() / smaller : 0;
}

qint64 area(const QRect &box)
{
    return qint64(box.width()) * box.height();
}

// One piece for each place that several readings found text: the one covering most, so that a reading that
// caught only part of a title does not cut it short; between equal boxes, the more confident. The pieces
// kept stay in their order.
std::vector<Piece> merged(std::vector<Piece> pieces)
{
    std::vector<std::size_t> preferred(pieces.size());
    std::iota(preferred.begin(), preferred.end(), 0);
    std::stable_sort(preferred.begin(), preferred.end(), [&](std::size_t a, std::size_t b) {
        const qint64 areaA = area(pieces[a].box);
        const qint64 areaB = area(pieces[b].box);
        return areaA != areaB ? areaA > areaB : pieces[a].confidence > pieces[b].confidence;
    });
    std::vector<bool> kept(pieces.size(), false);
    std::vector<std::size_t> keptSoFar;
    for (const std::size_t candidate : preferred) {
        const bool covered = std::any_of(keptSoFar.begin(), keptSoFar.end(), [&](std::size_t other) {
            return overlapShare(pieces[candidate].box, pieces[other].box) > kSameLineOverlap;
        });
        if (!covered) {
            kept[candidate] = true;
            keptSoFar.push_back(candidate);
        }
    }
    std::vector<Piece> result;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (kept[i])
            result.push_back(std::move(pieces[i]));
    }
    return result;
}

QRectF normalised(const QRect &box, QSize size)
{
    // Pixel rows count down from the top; the observation's y counts up from the bottom.
    const double width = size.width();
    const double height = size.height();
    return QRectF(box.left() / width, (height - box.top() - box.height()) / height, box.width() / width,
                  box.height() / height);
}

struct ReadingResult {
    std::vector<Piece> pieces;
    TextRecognizer::Error error = TextRecognizer::Error::None;
    bool stopped = false;
};

} // namespace

// Starting an engine reads the model and the dictionary, which costs more than many a reading. Engines are
// kept once started and lent out one reading at a time; every reading sets all it depends on, so an engine
// reads the same whether it is new or has read before.
class TesseractTextRecognizer::Engines {
public:
    explicit Engines(std::optional<QString> folder)
        : m_folder(std::move(folder))
    {
    }

    // An idle engine, or a new one; null when none can be started.
    std::unique_ptr<tesseract::TessBaseAPI> take()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<tesseract::TessBaseAPI> engine = std::move(m_idle.back());
                m_idle.pop_back();
                return engine;
            }
        }
        ++m_started;
        return started();
    }

    // Starts engines on the thread pool until count have been started, and returns at once.
    static QFuture<void> startAhead(const std::shared_ptr<Engines> &engines, int count)
    {
        QList<QFuture<void>> starting;
        while (engines->m_started.fetch_add(1) < count) {
            starting.append(QtConcurrent::run([engines] {
                if (std::unique_ptr<tesseract::TessBaseAPI> engine = engines->started())
                    engines->giveBack(std::move(engine));
            }));
        }
        --engines->m_started;
        return QtFuture::whenAll(starting.begin(), starting.end()).then([](const QList<QFuture<void>> &) {});
    }

    void giveBack(std::unique_ptr<tesseract::TessBaseAPI> engine)
    {
        engine->Clear(); // the image and the results go; the model stays
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(engine));
    }

private:
    std::unique_ptr<tesseract::TessBaseAPI> started()
    {
        if (!m_folder)
            return nullptr;
        silenceEngineMessages();
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        if (engine->Init(QFile::encodeName(*m_folder).constData(), kLanguage, tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        engine->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
        // Lines read with little confidence are tried again inverted; the inverted reading already
        // covers those, at a fraction of the cost.
        engine->SetVariable("tessedit_do_invert", "0");
        return engine;
    }

    const std::optional<QString> m_folder;
    std::atomic<int> m_started = 0; // or being started
    std::mutex m_mutex;
    std::vector<std::unique_ptr<tesseract::TessBaseAPI>> m_idle;
};

// The binarisations of the last bitmap read, made by its first pass and turned by every pass: a threshold
// depends on the bitmap, not on how a pass turns it. Passes of another bitmap make their own.
class TesseractTextRecognizer::Binarisations {
public:
    struct Letters {
        std::vector<std::shared_ptr<Pix>> readings; // binarised, rid of ink too large to be a letter
        Error error = Error::None;
    };

    template <class Make> std::shared_ptr<const Letters> of(const QImage &bitmap, Make &&make)
    {
        std::promise<std::shared_ptr<const Letters>> promise;
        std::shared_future<std::shared_ptr<const Letters>> letters;
        bool makesThem = false;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_letters.valid() || m_key != bitmap.cacheKey()) {
                m_key = bitmap.cacheKey();
                m_letters = promise.get_future().share();
                makesThem = true;
            }
            letters = m_letters;
        }
        if (makesThem)
            promise.set_value(std::make_shared<const Letters>(make()));
        return letters.get();
    }

private:
    std::mutex m_mutex;
    qint64 m_key = 0;
    std::shared_future<std::shared_ptr<const Letters>> m_letters;
};

namespace {

struct Binarised {
    std::shared_ptr<Pix> letters; // null when the engine lacks the method
    TextRecognizer::Error error = TextRecognizer::Error::None;
};

// One binarisation of an upright bitmap, by an engine borrowed for it.
Binarised binarised(TesseractTextRecognizer::Engines &engines, const QImage &source, int thresholdingMethod)
{
    useOneThreadPerEngine();
    std::unique_ptr<tesseract::TessBaseAPI> engine = engines.take();
    if (!engine)
        return {nullptr, TextRecognizer::Error::EngineFailed};
    Binarised result{nullptr, TextRecognizer::Error::None};
    // An engine without the adaptive method would only repeat the global reading.
    if (engine->SetVariable("thresholding_method", QByteArray::number(thresholdingMethod).constData())) {
        engine->SetImage(source.constBits(), source.width(), source.height(), 1, int(source.bytesPerLine()));
        engine->SetSourceResolution(kResolution); // the adaptive threshold sizes its tiles by it
        const PixPointer binary(engine->GetThresholdedImage());
        l_int32 changed = 0;
        Pix *letters = binary ? pixSelectBySize(binary.get(), int(source.width() * kLargestLetter),
                                                int(source.height() * kLargestLetter), 8, L_SELECT_IF_BOTH,
                                                L_SELECT_IF_LTE, &changed)
                              : nullptr;
        if (letters)
            result.letters = std::shared_ptr<Pix>(letters, PixDeleter());
        else
            result.error = TextRecognizer::Error::RecognitionFailed;
    }
    engines.giveBack(std::move(engine));
    return result;
}

// Quarter turns clockwise, as TextRecognizer::turned turns.
int quarterTurns(TextRecognizer::Orientation orientation)
{
    switch (orientation) {
    case TextRecognizer::Orientation::Up:
        return 0;
    case TextRecognizer::Orientation::Right:
        return 1;
    case TextRecognizer::Orientation::Down:
        return 2;
    case TextRecognizer::Orientation::Left:
        return 3;
    }
    return 0;
}

// One binarisation turned for a pass, read by an engine borrowed for it.
ReadingResult read(TesseractTextRecognizer::Engines &engines, Pix *letters, int quarterTurns, double minimumConfidence,
                   const TextRecognizer::Stop &stop)
{
    if (stop.isDue())
        return {{}, TextRecognizer::Error::None, true};
    useOneThreadPerEngine();
    // Other passes read the same binarisation at once, so it is only ever read: turned into a copy, and
    // handed to the engine, which copies it, as it is.
    const PixPointer turnedLetters(quarterTurns ? pixRotateOrth(letters, quarterTurns) : nullptr);
    if (quarterTurns && !turnedLetters)
        return {{}, TextRecognizer::Error::RecognitionFailed};
    std::unique_ptr<tesseract::TessBaseAPI> engine = engines.take();
    if (!engine)
        return {{}, TextRecognizer::Error::EngineFailed};
    ReadingResult result{{}, TextRecognizer::Error::RecognitionFailed};
    engine->SetImage(quarterTurns ? turnedLetters.get() : letters);
    engine->SetSourceResolution(kReadingResolution);
    // The engine asks between words; it then gives the words it has not read yet no text, and those it has
    // read stay as they are. Finding the lines and words comes first, and is not interrupted.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void *data, int) { return static_cast<const TextRecognizer::Stop *>(data)->isDue(); };
    monitor.cancel_this = const_cast<TextRecognizer::Stop *>(&stop);
    const bool finished = engine->Recognize(&monitor) == 0;
    result.stopped = !finished && stop.isDue();
    if (finished || result.stopped) {
        result.error = TextRecognizer::Error::None;
        for (const Line &line : readLines(*engine, stop))
            appendPieces(line, quarterTurns ? turnedLetters.get() : letters, minimumConfidence, result.pieces);
        result.stopped = stop.isDue();
    }
    engines.giveBack(std::move(engine));
    return result;
}

// Runs work(i) for every i below count at once: all but the first on the thread pool, the first on this
// thread. Work no pool thread has taken by the time this thread is done runs here too.
template <class Work> auto inParallel(std::size_t count, Work &&work)
{
    using Value = decltype(work(std::size_t(0)));
    std::vector<QFuture<Value>> others;
    for (std::size_t i = 1; i < count; ++i)
        others.push_back(QtConcurrent::run(work, i));
    std::vector<Value> values;
    if (count > 0)
        values.push_back(work(0));
    for (QFuture<Value> &other : others)
        values.push_back(other.result());
    return values;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer()
    : TesseractTextRecognizer(Options())
{
}

TesseractTextRecognizer::TesseractTextRecognizer(Options options)
    : m_options(std::move(options))
{
    // Looked up here, on the thread that makes the recognizer, and not by the passes at once.
    if (!m_options.languageDataFolder)
        m_options.languageDataFolder = languageDataFolder();
    m_engines = std::make_shared<Engines>(m_options.languageDataFolder);
    m_binarisations = std::make_unique<Binarisations>();
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

std::optional<QString> TesseractTextRecognizer::languageDataFolder()
{
    QStringList candidates;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        candidates << prefix << prefix + QStringLiteral("/tessdata");
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tessdata");
    candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") << QStringLiteral("/usr/share/tessdata")
               << QStringLiteral("/usr/local/share/tessdata") << QStringLiteral("/opt/homebrew/share/tessdata")
               << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata");
    for (const QString &folder : std::as_const(candidates)) {
        if (QFileInfo(QDir(folder).filePath(kModelFile)).isFile())
            return QDir::cleanPath(folder);
    }
    return std::nullopt;
}

QImage TesseractTextRecognizer::preparedBitmap(const QImage &photo) const
{
    if (photo.isNull())
        return {};
    QImage image = photo;
    if (image.hasAlphaChannel()) {
        // Transparent pixels read as paper, not as ink.
        QImage flat(image.size(), QImage::Format_RGB32);
        if (flat.isNull())
            return {};
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = std::move(flat);
    }
    const int side = std::max(1, m_options.maximumSide);
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

QFuture<void> TesseractTextRecognizer::warmUp() const
{
    // As many as a photo's passes read with at once: each of the four reads every binarisation.
    const int readings = m_options.readsInvertedBitmap ? 3 : 2;
    return Engines::startAhead(m_engines, 4 * readings);
}

TextRecognizer::Result TesseractTextRecognizer::recognize(const QImage &bitmap, Orientation orientation,
                                                          const Stop &stop) const
{
    if (bitmap.isNull())
        return {{}, Error::NoImage};
    const std::optional<QString> &folder = m_options.languageDataFolder;
    if (!folder || !QFileInfo(QDir(*folder).filePath(kModelFile)).isFile())
        return {{}, Error::LanguageDataMissing};

    if (stop.isDue())
        return {{}, Error::None, true};
    const QImage upright = bitmap.convertToFormat(QImage::Format_Grayscale8);
    if (upright.isNull())
        return {{}, Error::NoImage};
    const std::shared_ptr<const Binarisations::Letters> letters = m_binarisations->of(upright, [&] {
        QImage inverted;
        std::vector<Reading> readings{{0, false}, {1, false}};
        if (m_options.readsInvertedBitmap) {
            inverted = upright.copy();
            inverted.invertPixels();
            readings.push_back({1, true});
        }
        Binarisations::Letters made;
        for (Binarised &reading : inParallel(readings.size(), [&](std::size_t i) {
                 return binarised(*m_engines, readings[i].inverted ? inverted : upright,
                                  readings[i].thresholdingMethod);
             })) {
            if (reading.error != Error::None)
                return Binarisations::Letters{{}, reading.error};
            if (reading.letters)
                made.readings.push_back(std::move(reading.letters));
        }
        return made;
    });
    if (letters->error != Error::None)
        return {{}, letters->error};

    // The readings share nothing but the binarisations, which they only read, so they run at once, each
    // on an engine of its own.
    const std::vector<ReadingResult> readingResults = inParallel(letters->readings.size(), [&](std::size_t i) {
        return read(*m_engines, letters->readings[i].get(), quarterTurns(orientation), m_options.minimumConfidence,
                    stop);
    });
    std::vector<Piece> pieces;
    bool stopped = false;
    for (const ReadingResult &reading : readingResults) {
        if (reading.error != Error::None)
            return {{}, reading.error};
        pieces.insert(pieces.end(), reading.pieces.begin(), reading.pieces.end());
        stopped = stopped || reading.stopped;
    }

    const QSize turnedSize = quarterTurns(orientation) % 2 ? upright.size().transposed() : upright.size();
    Result result;
    result.stopped = stopped;
    for (Piece &piece : merged(std::move(pieces)))
        result.observations.push_back({std::move(piece.text), piece.confidence, normalised(piece.box, turnedSize)});
    return result;
}

} // namespace tomekeeper
