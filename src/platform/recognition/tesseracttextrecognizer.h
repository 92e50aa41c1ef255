#pragma once

#include "platform/recognition/textrecognizer.h"

#include <QString>

#include <memory>
#include <optional>

namespace tomekeeper {

// Text recognition with Tesseract's LSTM engine, the English model and its dictionary. Engines are started
// when first needed and kept for the recognizer's life; each reads one bitmap at a time on one thread, so
// passes, and the readings within a pass, run at once on engines of their own.
//
// A pass reads the turned bitmap several times, each with another binarisation, because no one threshold
// suits a whole shelf: a global one keeps light titles on dark spines among others, an adaptive one keeps
// dark titles on light spines under uneven light, and the adaptive one on the inverted bitmap reads light
// titles on a dark spine that stands alone against a pale background. Ink too large to be a letter is
// removed first. The binarisations are made once for a bitmap, by its first pass, and turned by each.
// Where readings overlap, the piece covering most wins.
class TesseractTextRecognizer : public TextRecognizer {
public:
    struct Options {
        // Folder holding eng.traineddata; absent: languageDataFolder() decides when the recognizer is made.
        std::optional<QString> languageDataFolder;
        // Longer side of the prepared bitmap in pixels. The engine reads titles best some 20 to 40 pixels
        // high; a larger bitmap finds fewer of them, and costs time.
        int maximumSide = 2000;
        bool readsInvertedBitmap = true;
        // Lines read with less confidence are mostly text seen upside down, or texture.
        double minimumConfidence = 0.7;
    };

    TesseractTextRecognizer();
    explicit TesseractTextRecognizer(Options options);
    ~TesseractTextRecognizer() override;

    // TESSDATA_PREFIX (itself or its tessdata folder) when it holds the English data, else the first of
    // the usual install folders that does; absent when none does.
    static std::optional<QString> languageDataFolder();

    QImage preparedBitmap(const QImage &photo) const override;
    using TextRecognizer::recognize;
    Result recognize(const QImage &bitmap, Orientation orientation, const Stop &stop) const override;
    QFuture<void> warmUp() const override;

    class Engines;       // the engines started so far, lent out one reading at a time
    class Binarisations; // those of the last bitmap read

private:
    Options m_options;
    std::shared_ptr<Engines> m_engines; // shared with the engines still starting
    std::unique_ptr<Binarisations> m_binarisations;
};

} // namespace tomekeeper
