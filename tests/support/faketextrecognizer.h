#pragma once

#include "platform/recognition/textrecognizer.h"

#include <QHash>

#include <atomic>

namespace tomekeeper {

// A recognizer that reports, for each orientation, the observations or the error it was given, and nothing
// for the others. Set it up before the passes start; reading it from several threads is safe.
class FakeTextRecognizer : public TextRecognizer {
public:
    void setObservations(Orientation orientation, std::vector<Observation> observations);
    void setError(Orientation orientation, Error error);
    // Every pass then reads until it is stopped, as the engine does on a photo it cannot finish in time.
    void setReadsUntilStopped(bool on) { m_readsUntilStopped = on; }

    // How many passes started, and how many have returned.
    int recognizeCount() const { return m_recognizeCount.load(); }
    int finishedCount() const { return m_finishedCount.load(); }

    // The photo as it is; a null photo stays null.
    QImage preparedBitmap(const QImage &photo) const override { return photo; }
    using TextRecognizer::recognize;
    Result recognize(const QImage &bitmap, Orientation orientation, const Stop &stop) const override;

private:
    QHash<Orientation, Result> m_results;
    bool m_readsUntilStopped = false;
    mutable std::atomic<int> m_recognizeCount = 0;
    mutable std::atomic<int> m_finishedCount = 0;
};

} // namespace tomekeeper
