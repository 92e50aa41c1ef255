#include "support/faketextrecognizer.h"

namespace tomekeeper {

void FakeTextRecognizer::setObservations(Orientation orientation, std::vector<Observation> observations)
{
    m_results[orientation].observations = std::move(observations);
}

void FakeTextRecognizer::setError(Orientation orientation, Error error)
{
    m_results[orientation] = {{}, error};
}

TextRecognizer::Result FakeTextRecognizer::recognize(const QImage &bitmap, Orientation orientation) const
{
    ++m_recognizeCount;
    if (bitmap.isNull())
        return {{}, Error::NoImage};
    return m_results.value(orientation);
}

} // namespace tomekeeper
