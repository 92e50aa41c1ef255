#pragma once

// What the bench programs share for timing their runs beside a peer's.

#include <QElapsedTimer>
#include <QFile>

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

// A figure of this process's /proc status in kilobytes ("VmHWM:" is the peak resident size), or -1.
inline long statusKilobytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace tomekeeper::bench
