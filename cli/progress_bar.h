#pragma once
// ProgressBar: one line on a terminal showing how far a job is, its rate and the time left:
//     [##########··········]  1234/5678  21.6%  412/s  剩余 00:11
// It redraws at most a few times a second and clears its line before other output. Drawn only
// when the stream is a terminal; otherwise every call does nothing.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;

    // out: where the bar is drawn (standard error); shown: whether to draw at all.
    ProgressBar(std::FILE* out, bool shown) : out_(out), shown_(shown) {}
    // Whether the stream is a terminal.
    static bool isTerminal(std::FILE* stream);

    bool shown() const { return shown_; }
    // done of total steps; a new total (or done going back) starts a new job's bar.
    void update(std::int64_t done, std::int64_t total);
    // Removes the bar from its line (before a log line, at the end).
    void clear();

    // The bar's text for done of total after elapsed seconds, width characters of bar.
    static std::string line(std::int64_t done, std::int64_t total, double elapsedSeconds, int width);

private:
    std::FILE* out_;
    bool shown_;
    bool drawn_ = false;
    std::int64_t total_ = -1;
    std::int64_t lastDone_ = 0;
    Clock::time_point start_{};
    Clock::time_point nextDraw_{};
};
