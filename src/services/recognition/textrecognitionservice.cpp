/*
 * Reads one photo in four orientations in parallel and turns the recognised lines into candidate
 * title blocks. Each pass is sorted into reading order on its own; then the passes are filtered,
 * grouped and compared one after another. Grouping looks only at the line just before, so it
 * depends on that sort. Boxes are relative to the image as their own pass saw it, so lines of
 * different passes are never grouped together, and only the block keys are compared across passes.
 */
#include "services/recognition/textrecognitionservice.h"

#include "models/textutils.h"

#include <QDebug>
#include <QSet>
#include <QtConcurrent>
#include <QTextBoundaryFinder>

#include <cmath>

namespace tomekeeper {

namespace {

// Filler words that are never a title on their own. Those under three letters can never match, because
// shorter texts are dropped first; they stay for completeness.
const QSet<QString> &junkWords()
{
    static const QSet<QString> words{
        QStringLiteral("and"),        QStringLiteral("the"),    QStringLiteral("of"),      QStringLiteral("for"),
        QStringLiteral("with"),       QStringLiteral("in"),     QStringLiteral("on"),      QStringLiteral("a"),
        QStringLiteral("an"),         QStringLiteral("to"),     QStringLiteral("by"),      QStringLiteral("new"),
        QStringLiteral("vol"),        QStringLiteral("volume"), QStringLiteral("edition"), QStringLiteral("series"),
        QStringLiteral("book"),       QStringLiteral("books"),  QStringLiteral("press"),   QStringLiteral("publishing"),
        QStringLiteral("publishers"), QStringLiteral("inc"),    QStringLiteral("llc"),     QStringLiteral("co"),
    };
    return words;
}

// Marks count along with letters, so accents and vowel signs stored as separate code points are
// not lost from a key.
bool isLetterOrMark(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Centres at most 0.02 apart in height count as one row. This can run in a circle: with centres A
// (0.9, 0.50), B (0.5, 0.485) and C (0.1, 0.47), C comes before B and B before A by x, yet A comes
// before C by height.
bool comesBefore(const RecognizedFragment &a, const RecognizedFragment &b)
{
    const QPointF ca = a.boundingBox.center();
    const QPointF cb = b.boundingBox.center();
    if (std::abs(ca.y() - cb.y()) > 0.02)
        return ca.y() > cb.y();
    return ca.x() < cb.x();
}

} // namespace

std::vector<TextRecognitionService::ScannedBlock>
TextRecognitionService::recognizeBlocksAcrossOrientations(const QImage &image, const TextRecognizer &recognizer,
                                                          const TextRecognizer::Stop &stop)
{
    const QImage bitmap = recognizer.preparedBitmap(image);
    if (bitmap.isNull())
        return {};
    // Each pass writes only its own slot, so the result does not depend on which pass finishes first.
    std::array<std::vector<RecognizedFragment>, 4> passes;
    QList<std::size_t> indexes{0, 1, 2, 3};
    // The call blocks until all four passes are done, which is why the lambda may capture locals
    // by reference. The recognizer is used from several threads at once.
    QtConcurrent::blockingMap(indexes, [&](std::size_t index) {
        passes[index] = recognizeText(bitmap, orientations[index], recognizer, stop);
    });
    return blocksFromPasses(passes);
}

QFuture<std::vector<TextRecognitionService::ScannedBlock>>
TextRecognitionService::recognizeBlocksInBackground(QImage image, std::shared_ptr<const TextRecognizer> recognizer,
                                                    std::shared_ptr<const TextRecognizer::Stop> stop)
{
    // The lambda owns the image and shares the recognizer and the stop, so the caller may drop its
    // own copies at once. Without a recognizer the result is empty; without a stop the passes run
    // to their end.
    return QtConcurrent::run([image = std::move(image), recognizer = std::move(recognizer), stop = std::move(stop)] {
        if (!recognizer)
            return std::vector<ScannedBlock>();
        const TextRecognizer::Stop never;
        return recognizeBlocksAcrossOrientations(image, *recognizer, stop ? *stop : never);
    });
}

std::vector<RecognizedFragment> TextRecognitionService::recognizeText(const QImage &bitmap,
                                                                      TextRecognizer::Orientation orientation,
                                                                      const TextRecognizer &recognizer,
                                                                      const TextRecognizer::Stop &stop)
{
    TextRecognizer::Result result = recognizer.recognize(bitmap, orientation, stop);
    // A failure is only logged: any observations delivered with it are still used.
    if (result.error != TextRecognizer::Error::None)
        qWarning().noquote() << QStringLiteral("Text recognition failed: ") + TextRecognizer::message(result.error);
    std::vector<RecognizedFragment> fragments;
    fragments.reserve(result.observations.size());
    for (TextRecognizer::Observation &observation : result.observations)
        fragments.push_back({QUuid::createUuid(), std::move(observation.text), observation.boundingBox});
    sortIntoReadingOrder(fragments);
    return fragments;
}

void TextRecognitionService::sortIntoReadingOrder(std::vector<RecognizedFragment> &fragments)
{
    // Rows chain within the 0.02 band, so the comparison is not transitive, which the standard sorts
    // require. An insertion sort is stable and well defined with it; a pass has at most a few hundred lines.
    for (std::size_t i = 1; i < fragments.size(); ++i) {
        // The fragment moves left until it meets a neighbour it does not come before, so equal
        // ones keep their order. The rotation then shifts those it passed one place right.
        // Fragments A, B, C from the example at comesBefore end as B, A, C, because C is compared
        // with A first and stops there.
        std::size_t j = i;
        while (j > 0 && comesBefore(fragments[i], fragments[j - 1]))
            --j;
        if (j != i)
            std::rotate(fragments.begin() + qsizetype(j), fragments.begin() + qsizetype(i),
                        fragments.begin() + qsizetype(i) + 1);
    }
}

bool TextRecognitionService::isTitleText(const QString &text)
{
    // Counts characters as a reader sees them: an "e" followed by a combining accent is one, not
    // two. Empty text gives no boundary and leaves the count at 0.
    qsizetype characters = 0;
    bool allNumeric = true;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype start = 0, end = graphemes.toNextBoundary(); end != -1;
         start = end, end = graphemes.toNextBoundary()) {
        ++characters;
        if (!QChar::isNumber(TextUtils::codePointAt(text, start)))
            allNumeric = false;
    }
    if (characters < 3)
        return false;
    // Texts without a single letter or mark, such as "---", are dropped here.
    const QList<uint> codePoints = text.toUcs4();
    if (std::none_of(codePoints.begin(), codePoints.end(), [](uint c) { return isLetterOrMark(c); }))
        return false;
    // The whole text must equal a filler word: "The" is dropped, "The Sea" stays.
    if (junkWords().contains(text.toLower()))
        return false;
    return !allNumeric || characters == 4;
}

QString TextRecognitionService::blockKey(const QStringList &lines)
{
    QString key;
    // Joining without a separator makes the key independent of line breaks: "The Long" over "Road"
    // and the single line "The Long Road!" both give "thelongroad".
    for (const uint c : lines.join(QString()).toLower().toUcs4()) {
        if (isLetterOrMark(c) || QChar::isNumber(c))
            key.append(QChar::fromUcs4(c));
    }
    return key;
}

std::vector<TextRecognitionService::ScannedBlock>
TextRecognitionService::blocksFromPasses(const std::array<std::vector<RecognizedFragment>, 4> &passes)
{
    // Shared by all passes, so a repeat is dropped whether it comes from the same pass or a later
    // one, and the first reading wins.
    QSet<QString> seenKeys;
    std::vector<ScannedBlock> blocks;
    for (const std::vector<RecognizedFragment> &pass : passes) {
        std::vector<RecognizedFragment> kept;
        // Taken by value, because the text is trimmed and then moved on while the input stays
        // unchanged.
        for (RecognizedFragment fragment : pass) {
            fragment.text = TextUtils::trimmedWhitespaceAndNewlines(fragment.text);
            if (isTitleText(fragment.text))
                kept.push_back(std::move(fragment));
        }
        for (const std::vector<RecognizedFragment> &group : groupIntoBlocks(kept)) {
            QStringList lines;
            for (const RecognizedFragment &fragment : group)
                lines.append(fragment.text);
            const QString key = blockKey(lines);
            if (lines.isEmpty() || key.isEmpty() || seenKeys.contains(key))
                continue;
            seenKeys.insert(key);
            blocks.push_back({QUuid::createUuid(), lines});
        }
    }
    return blocks;
}

std::vector<std::vector<RecognizedFragment>>
TextRecognitionService::groupIntoBlocks(const std::vector<RecognizedFragment> &fragments)
{
    std::vector<std::vector<RecognizedFragment>> groups;
    // Each fragment either joins the last group or starts a new one; an earlier group is never
    // reopened. A group starts with one fragment, so its last element can be read without a check.
    for (const RecognizedFragment &fragment : fragments) {
        if (!groups.empty()) {
            const QRectF &previous = groups.back().back().boundingBox;
            const QRectF &current = fragment.boundingBox;
            // Boxes count upwards: a box's bottom is its y, its top y + height.
            const double height = std::max({previous.height(), current.height(), 0.01});
            // Previous y 0.60 and current y 0.53, both 0.04 high, give a gap of 0.60 - 0.57 =
            // 0.03, within the limit of 1.3 * 0.04 = 0.052. With current y 0.49 the gap is 0.07
            // and a new block starts. The floor of 0.01 keeps the limit at 0.013 or more for very
            // flat boxes.
            const double gap = previous.y() - (current.y() + current.height());
            const double overlap = std::min(previous.x() + previous.width(), current.x() + current.width()) -
                                   std::max(previous.x(), current.x());
            // Lines side by side in one row have a negative gap and pass the first test, so it is
            // the missing sideways overlap that keeps them apart.
            if (gap <= 1.3 * height && overlap > 0) {
                groups.back().push_back(fragment);
                continue;
            }
        }
        groups.push_back({fragment});
    }
    return groups;
}

} // namespace tomekeeper
