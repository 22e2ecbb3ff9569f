#pragma once
// StallWatch: the longest time the window's event loop went unanswered between start and stop,
// measured by a 2 ms timer's lateness. Shared by the benchmarks that drive the window.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start(kTickMs);
    }
    // The longest wait in milliseconds, beyond the timer's own period.
    double stop()
    {
        tick();
        timer_.stop();
        return longest_;
    }

private:
    static constexpr int kTickMs = 2;
    void tick()
    {
        longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6 - kTickMs);
        clock_.restart();
    }
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};
