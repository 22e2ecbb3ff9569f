#pragma once
// Keeping the window answering while a job works through a large table or a large file: the one
// place that decides how often a job lets the window work and shows how far it is.
//
// A job runs on the window's thread. Work it does itself in small steps (turning rows into
// bytes, bytes into rows) calls JobPacer::step between steps: every few milliseconds the window
// then processes its pending messages (painting, the close request) and the progress bar moves.
// Work that may block for long in one call (reading, writing or syncing a large file) runs on a
// BackgroundThread; the job waits for its result with JobPacer::wait, which pumps the window's
// messages meanwhile. Only the job's own thread ever touches the table.
//
// Work whose steps are tiny (a row hashed, a cell looked at) calls JobPacer::tick instead: it
// reads the clock only every so many steps or bytes (the pacer's Grain), and tells whether the
// job may go on.
//
// Something a job shows now and then beside the progress bar (the rows appended so far, a
// status line) is shown when a JobPacer::Every of its own is due.

#include <chrono>
#include <cstdint>
#include <future>

#include "host/background_thread.h"
#include "host/host.h"
#include "host/message_pump.h"

// How finely JobPacer::tick reads the clock: after this many steps, or sooner once the steps have
// gone over this many bytes. A job whose steps cost more (a row cleaned rather than hashed) takes
// fewer.
struct JobPacerGrain {
    int steps = 1024;
    std::int64_t bytes = 256 * 1024;
};

class JobPacer {
public:
    using Clock = std::chrono::steady_clock;
    // How long the window may go without processing its messages, counted from the beginning of
    // its last turn.
    static constexpr std::chrono::milliseconds kInterval{10};

    using Grain = JobPacerGrain;

    // Paces nothing: steps do nothing and waits simply block (work without a window).
    JobPacer() = default;
    // Lets the host's window work, and shows the progress on it.
    explicit JobPacer(Host& host, Grain grain = Grain()) : JobPacer(static_cast<MessagePump&>(host), grain)
    {
        host_ = &host;
    }
    // Lets the window work; no progress is shown (a job with a progress display of its own).
    explicit JobPacer(MessagePump& pump, Grain grain = Grain())
        : pump_(&pump), grain_(grain), next_(Clock::now() + kInterval)
    {
    }

    // done of total units of work so far. Once the interval has passed since the window last
    // answered: shows the progress and lets the window process its pending messages.
    void step(std::int64_t done, std::int64_t total)
    {
        done_ = done;
        total_ = total;
        if (pump_ && Clock::now() >= next_) answer();
    }

    // Shows done of total now, without letting the window work (a job that tells its progress
    // at points of its own, such as each row a crawl logs).
    void show(std::int64_t done, std::int64_t total)
    {
        done_ = done;
        total_ = total;
        if (host_) showProgress();
    }

    // As step, for tiny steps: the clock is read only every Grain's steps or bytes. False once
    // the job must stop (seen when the clock is read).
    bool tick(std::int64_t done, std::int64_t total, std::int64_t bytes = 0)
    {
        return tick(done, total, bytes, [] { return true; });
    }

    // As tick, for a job with something of its own to do before each of the window's turns (a
    // status line to show, the file written so far to check): beforeTurn runs when a turn is
    // due, and returning false ends the job there, without the turn (tick returns false).
    template <typename BeforeTurn>
    bool tick(std::int64_t done, std::int64_t total, std::int64_t bytes, const BeforeTurn& beforeTurn)
    {
        bytes_ += bytes;
        if (++steps_ < grain_.steps && bytes_ < grain_.bytes) return true;
        steps_ = 0;
        bytes_ = 0;
        done_ = done;
        total_ = total;
        if (pump_ && Clock::now() >= next_) {
            if (!beforeTurn()) return false;
            answer();
        }
        return !stopRequested();
    }

    // Lets the window process its pending messages now. False once the job must stop.
    bool pump()
    {
        if (!pump_) return true;
        answer();
        return !stopRequested();
    }

    // As pump, but only once the interval has passed since the window's last turn: for a job
    // that loops fast around short waits of its own (a crawl taking its pages as they come).
    bool pumpWhenDue()
    {
        if (!pump_) return true;
        if (Clock::now() >= next_) answer();
        return !stopRequested();
    }

    // Whether the job must stop (the stop button, the window closing).
    bool stopRequested() const { return pump_ && pump_->stopRequested(); }

    // Waits for work given to a BackgroundThread and returns its result; the window answers
    // every interval meanwhile.
    template <typename T>
    T wait(std::future<T>& result)
    {
        return wait(result, [] {});
    }

    // As wait; beforeTurn runs before each of the window's turns (to show how far the work is).
    template <typename T, typename BeforeTurn>
    T wait(std::future<T>& result, const BeforeTurn& beforeTurn)
    {
        if (pump_) {
            while (result.wait_until(next_) != std::future_status::ready) {
                beforeTurn();
                answer();
            }
        }
        return result.get();
    }

    // Due at most once per period: for what a job shows now and then on its own (the rows
    // appended so far, a status line), apart from the window's turns.
    class Every {
    public:
        explicit Every(std::chrono::milliseconds period) : period_(period), next_(Clock::now() + period) {}
        // True once the period has passed since it was last due (or made); it starts over then.
        bool due()
        {
            const Clock::time_point now = Clock::now();
            if (now < next_) return false;
            next_ = now + period_;
            return true;
        }

    private:
        std::chrono::milliseconds period_;
        Clock::time_point next_;
    };

private:
    void answer()
    {
        // The next turn is due an interval after this one began: a window that takes long over
        // its turn still gets one every interval.
        const Clock::time_point began = Clock::now();
        if (host_) showProgress();
        pump_->processPendingMessages();
        next_ = began + kInterval;
    }

    // Shows the progress when it moved since it was shown last.
    void showProgress()
    {
        if (total_ <= 0 || (done_ == shownDone_ && total_ == shownTotal_)) return;
        shownDone_ = done_;
        shownTotal_ = total_;
        // The progress bar counts in int: large totals (bytes of a big file) are scaled down.
        std::int64_t done = done_;
        std::int64_t total = total_;
        while (total > (std::int64_t{1} << 30)) {
            done >>= 1;
            total >>= 1;
        }
        host_->reportProgress(static_cast<int>(done), static_cast<int>(total));
    }

    MessagePump* pump_ = nullptr;
    Host* host_ = nullptr;
    Grain grain_{};
    Clock::time_point next_{};
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    std::int64_t shownDone_ = -1;
    std::int64_t shownTotal_ = -1;
    int steps_ = 0;
    std::int64_t bytes_ = 0;
};
