#pragma once

#include <QDeadlineTimer>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QString>

#include <atomic>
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
        bool stopped = false; // ended early: the observations are what was read by then
    };

    // Ends the passes of one photo early: at once when cancelled, or when the deadline has passed. Shared by
    // passes on several threads; a pass looks at it between its steps and while the engine reads.
    class Stop {
    public:
        explicit Stop(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
            : m_deadline(deadline)
        {
        }
        void cancel() { m_cancelled.store(true); }
        bool isCancelled() const { return m_cancelled.load(); }
        bool isDue() const { return isCancelled() || m_deadline.hasExpired(); }
        QDeadlineTimer deadline() const { return m_deadline; }

    private:
        std::atomic<bool> m_cancelled = false;
        const QDeadlineTimer m_deadline;
    };

    virtual ~TextRecognizer() = default;

    // The bitmap the passes of one photo share, made once: in the form and size reading works best at.
    // Null when the photo has no pixels.
    virtual QImage preparedBitmap(const QImage &photo) const = 0;
    // One pass over a prepared bitmap. Synchronous; safe to call from several threads at once.
    virtual Result recognize(const QImage &bitmap, Orientation orientation, const Stop &stop) const = 0;
    Result recognize(const QImage &bitmap, Orientation orientation) const
    {
        return recognize(bitmap, orientation, Stop());
    }
    // Starts what the first pass would otherwise wait for, off the calling thread; returns at once, with
    // what finishes when all has started.
    virtual QFuture<void> warmUp() const { return QtFuture::makeReadyFuture(); }

    // The bitmap as a pass with this orientation sees it.
    static QImage turned(const QImage &bitmap, Orientation orientation);
};

} // namespace tomekeeper
