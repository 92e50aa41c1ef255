#pragma once

#include <QtGlobal>

#include <limits>

namespace tomekeeper {

// Copy counts saturate at the ends of their range instead of wrapping around.
inline qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace tomekeeper
