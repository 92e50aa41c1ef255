#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace tomekeeper {

// Reads the lines of text in a bitmap, on this computer only. One pass reads the bitmap turned by one
// orientation and reports only the text that stands upright once turned; the other orientations are other
// passes. What a call returns never depends on earlier calls, and passes may run on several threads at once.
class TextRecognizer {
public:
    // How a pass turns the bitmap before reading it, numbered as in EXIF: Right turns it a quarter clockwise
    // (text running bottom-to-top becomes upright), Left a quarter anticlockwise, Down half a turn.
    enum class Orientation { Up = 1, Right = 6, Down = 3, Left = 8 };

    struct Observation {
        QString text;
        double confidence = 0; // 0 to 1
        // Normalised to the turned bitmap: 0 to 1 on each axis, origin at the lower left, y growing upwards.
        QRectF boundingBox;
    };

    enum class Error {
        None,
        LanguageDataMissing,
        EngineFailed,
        NoImage,
        RecognitionFailed,
    };
    static QString message(Error error);

    struct Result {
        std::vector<Observation> observations; // in the engine's order
        Error error = Error::None;
    };

    virtual ~TextRecognizer() = default;

    // The bitmap the passes of one photo share, made once: in the form and size reading works best at.
    // Null when the photo has no pixels.
    virtual QImage preparedBitmap(const QImage &photo) const = 0;
    // One pass over a prepared bitmap. Synchronous; safe to call from several threads at once.
    virtual Result recognize(const QImage &bitmap, Orientation orientation) const = 0;

    // The bitmap as a pass with this orientation sees it.
    static QImage turned(const QImage &bitmap, Orientation orientation);
};

} // namespace tomekeeper
