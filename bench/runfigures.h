#pragma once

// What the bench programs share for timing their runs beside a peer's.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace tomekeeper::bench {

inline double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + qsizetype(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Milliseconds the step took, or -1 when it failed.
inline double millisecondsOf(const std::function<bool()> &step)
{
    QElapsedTimer timer;
    timer.start();
    if (!step())
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace tomekeeper::bench
