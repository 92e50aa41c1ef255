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

    // How many passes ran.
    int recognizeCount() const { return m_recognizeCount.load(); }

    // The photo as it is; a null photo stays null.
    QImage preparedBitmap(const QImage &photo) const override { return photo; }
    Result recognize(const QImage &bitmap, Orientation orientation) const override;

private:
    QHash<Orientation, Result> m_results;
    mutable std::atomic<int> m_recognizeCount = 0;
};

} // namespace tomekeeper
