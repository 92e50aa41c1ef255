#pragma once

#include "platform/recognition/textrecognizer.h"
#include "services/recognition/recognizedfragment.h"

#include <QFuture>
#include <QHashFunctions>
#include <QImage>
#include <QStringList>
#include <QUuid>

#include <array>
#include <memory>
#include <vector>

namespace tomekeeper {

// Turns a photo of a bookshelf into blocks of text, each a candidate title: runs of recognised lines that
// sit one under another and overlap sideways. The photo is read in four orientations, so that titles
// running across, up, down or upside down are all read; text that cannot be a title is dropped, and a
// block read in more than one orientation is kept once. Everything after the recognizer works on plain
// fragment lists.
class TextRecognitionService {
public:
    TextRecognitionService() = delete;

    struct ScannedBlock {
        QUuid id = QUuid::createUuid();
        QStringList lines; // trimmed, top line first; never empty

        friend bool operator==(const ScannedBlock &, const ScannedBlock &) = default;
    };

    // The passes, in the order their blocks are returned and win over later duplicates.
    static constexpr std::array<TextRecognizer::Orientation, 4> orientations{
        TextRecognizer::Orientation::Up, TextRecognizer::Orientation::Right, TextRecognizer::Orientation::Down,
        TextRecognizer::Orientation::Left};

    // Reads the photo in all four orientations at once on the global thread pool and returns when all are
    // done, so it never runs on the main thread. Empty when nothing usable was read. A failed pass writes
    // one console line and the others still count. Once stop is due the passes end early and what they had
    // read by then counts.
    static std::vector<ScannedBlock> recognizeBlocksAcrossOrientations(const QImage &image,
                                                                       const TextRecognizer &recognizer,
                                                                       const TextRecognizer::Stop &stop);
    static std::vector<ScannedBlock> recognizeBlocksAcrossOrientations(const QImage &image,
                                                                       const TextRecognizer &recognizer)
    {
        return recognizeBlocksAcrossOrientations(image, recognizer, TextRecognizer::Stop());
    }

    // The same on a worker thread. The result is plain values; to have it on the main thread, watch the
    // future with a QFutureWatcher owned by the screen, so that a closed screen hears nothing. The work ends
    // when stop is due, and keeps the recognizer and the stop alive until then.
    static QFuture<std::vector<ScannedBlock>>
    recognizeBlocksInBackground(QImage image, std::shared_ptr<const TextRecognizer> recognizer,
                                std::shared_ptr<const TextRecognizer::Stop> stop);

    // One pass over a bitmap prepared by the recognizer: its fragments in reading order.
    static std::vector<RecognizedFragment> recognizeText(const QImage &bitmap, TextRecognizer::Orientation orientation,
                                                         const TextRecognizer &recognizer,
                                                         const TextRecognizer::Stop &stop);

    // Everything after the recognizer: each pass's fragments, in reading order and in the order of
    // `orientations`, filtered, grouped into blocks and rid of blocks already read.
    static std::vector<ScannedBlock> blocksFromPasses(const std::array<std::vector<RecognizedFragment>, 4> &passes);

    // Higher rows first (centres more than 0.02 apart), left to right within a row; ties keep their order.
    static void sortIntoReadingOrder(std::vector<RecognizedFragment> &fragments);

    // Whether a trimmed text can be (part of) a title: three characters or more, at least one letter, not
    // a filler word, and a number only when it has four digits, like a year.
    static bool isTitleText(const QString &trimmedText);

    // Lines joined, lower-cased, letters, marks and digits only: two blocks with one key are read once.
    static QString blockKey(const QStringList &lines);

private:
    static std::vector<std::vector<RecognizedFragment>>
    groupIntoBlocks(const std::vector<RecognizedFragment> &fragments);
};

inline size_t qHash(const TextRecognitionService::ScannedBlock &block, size_t seed = 0)
{
    return qHashMulti(seed, block.id, block.lines);
}

} // namespace tomekeeper
