#pragma once

// The longest time the main thread goes without turning its event loop while some work runs: what a user
// sees as a frozen window, as a repaint would see it.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace tomekeeper::bench {

struct StallFigures {
    double totalMilliseconds = 0;
    double longestStallMilliseconds = 0;
    bool finished = false;
};

// `start` begins the work and calls `done` once it has ended (at once, for work done in one piece on the
// main thread, which then counts as one stall of its whole length).
inline StallFigures watchStalls(const std::function<void(std::function<void()> done)> &start,
                                int timeoutMilliseconds = 15 * 60 * 1000)
{
    StallFigures figures;
    QElapsedTimer total;
    QElapsedTimer sinceTurn;
    QEventLoop loop;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    const auto turn = [&] {
        figures.longestStallMilliseconds =
            std::max(figures.longestStallMilliseconds, double(sinceTurn.nsecsElapsed()) / 1e6);
        sinceTurn.restart();
    };
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, turn);
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        total.start();
        sinceTurn.start();
        heartbeat.start();
        start([&] {
            turn();
            figures.finished = true;
            figures.totalMilliseconds = double(total.nsecsElapsed()) / 1e6;
            heartbeat.stop();
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
    });
    loop.exec();
    return figures;
}

} // namespace tomekeeper::bench
