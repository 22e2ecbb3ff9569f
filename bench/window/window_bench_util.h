#pragma once
// What the window benchmarks share: the spread of repeated runs, a meter of the event loop's
// longest stall, answering the window's dialogs from the benchmark, and the process's memory.

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};
Spread spreadOf(std::vector<double> values);
// "min / median / max" with the given printf format for each figure.
std::string formatSpread(const Spread& s, const char* format);

double wallSeconds();

// A timer due every 10 ms on the window's thread that records how late it runs: while it runs,
// longestGapMs() is the longest time between two of its ticks (10 ms when the loop never stalls),
// which is the longest the window could not answer.
class StallMeter : public QObject {
public:
    static constexpr int kIntervalMs = 10;
    StallMeter();
    void start();
    void stop();
    double longestGapMs() const { return longestGapNs_ / 1e6; }

private:
    void tick();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 longestGapNs_ = 0;
};

// Answers the next modal box of kind Box once it is up, however long the job takes to show it:
// checks every few milliseconds until one is there, answers it once, then stops checking.
template <class Box>
void answerNextModal(std::function<void(Box*)> answer)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(2);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        if (!box) return;
        poll->stop();
        poll->deleteLater();
        answer(box);
    });
    poll->start();
}

// The resident set of this process now, and its peak since the last resetPeakResident() (bytes).
// resetPeakResident() first hands memory freed earlier back to the system.
std::size_t residentBytes();
std::size_t peakResidentBytes();
void resetPeakResident();
