#pragma once
// Keeping the window answering while a job works through a large table or a large file.
//
// A job runs on the window's thread. Work it does itself in small steps (turning rows into
// bytes, bytes into rows) calls JobPacer::step between steps: every few milliseconds the window
// then processes its pending messages (painting, the close request) and the progress bar moves.
// Work that may block for long in one call (reading, writing or syncing a large file) runs on a
// BackgroundThread; the job waits for its result with JobPacer::wait, which pumps the window's
// messages meanwhile. Only the job's own thread ever touches the table.
//
// Work whose steps are tiny (a row hashed, a cell looked at) calls JobPacer::tick instead: it
// reads the clock only every so many steps or bytes, and tells whether the job may go on.

#include <chrono>
#include <cstdint>
#include <future>

#include "host/background_thread.h"
#include "host/host.h"

class JobPacer {
public:
    using Clock = std::chrono::steady_clock;
    // How long the window may go without processing its messages.
    static constexpr std::chrono::milliseconds kInterval{10};

    // Paces nothing: steps do nothing and waits simply block (work without a window).
    JobPacer() = default;
    explicit JobPacer(Host& host) : host_(&host), next_(Clock::now() + kInterval) {}

    // done of total units of work so far. Once the interval has passed since the window last
    // answered: shows the progress and lets the window process its pending messages.
    void step(std::int64_t done, std::int64_t total)
    {
        done_ = done;
        total_ = total;
        if (host_ && Clock::now() >= next_) answer();
    }

    // Steps (or bytes) between two reads of the clock in tick.
    static constexpr int kStepsBetweenClockReads = 1024;
    static constexpr std::int64_t kBytesBetweenClockReads = 256 * 1024;

    // As step, for tiny steps: the clock is read only every kStepsBetweenClockReads calls or
    // kBytesBetweenClockReads bytes. False once the job must stop (seen when the clock is read).
    bool tick(std::int64_t done, std::int64_t total, std::int64_t bytes = 0)
    {
        bytes_ += bytes;
        if (++steps_ < kStepsBetweenClockReads && bytes_ < kBytesBetweenClockReads) return true;
        steps_ = 0;
        bytes_ = 0;
        step(done, total);
        return !host_ || !host_->stopRequested();
    }

    // Lets the window process its pending messages now. False once the job must stop.
    bool pump()
    {
        if (!host_) return true;
        answer();
        return !host_->stopRequested();
    }

    // Waits for work given to a BackgroundThread and returns its result; the window answers
    // every interval meanwhile.
    template <typename T>
    T wait(std::future<T>& result)
    {
        if (host_) {
            while (result.wait_until(next_) != std::future_status::ready) answer();
        }
        return result.get();
    }

private:
    void answer()
    {
        // The progress bar counts in int: large totals (bytes of a big file) are scaled down.
        std::int64_t done = done_;
        std::int64_t total = total_;
        while (total > (std::int64_t{1} << 30)) {
            done >>= 1;
            total >>= 1;
        }
        if (total > 0) host_->reportProgress(static_cast<int>(done), static_cast<int>(total));
        host_->processPendingMessages();
        next_ = Clock::now() + kInterval;
    }

    Host* host_ = nullptr;
    Clock::time_point next_{};
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    int steps_ = 0;
    std::int64_t bytes_ = 0;
};
