/*
 * Returns canned results per orientation and counts the passes that enter and leave recognize(),
 * optionally holding each pass until its stop is due.
 */
#include "support/faketextrecognizer.h"

#include <QThread>

namespace tomekeeper {

void FakeTextRecognizer::setObservations(Orientation orientation, std::vector<Observation> observations)
{
    // Replaces the observations only; an error set earlier for this orientation stays.
    m_results[orientation].observations = std::move(observations);
}

void FakeTextRecognizer::setError(Orientation orientation, Error error)
{
    m_results[orientation] = {{}, error};
}

TextRecognizer::Result FakeTextRecognizer::recognize(const QImage &bitmap, Orientation orientation,
                                                     const Stop &stop) const
{
    ++m_recognizeCount;
    // An orientation without an entry yields a default Result.
    Result result = bitmap.isNull() ? Result{{}, Error::NoImage} : m_results.value(orientation);
    if (m_readsUntilStopped && !bitmap.isNull()) {
        while (!stop.isDue())
            QThread::msleep(1);
        result.stopped = true;
    }
    // Counted after the wait, so a held pass shows as started but not finished.
    ++m_finishedCount;
    return result;
}

} // namespace tomekeeper
