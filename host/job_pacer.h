#pragma once
// Keeping the window answering while a job works through a large table or a large file.
//
// A job runs on the window's thread. Work it does itself in small steps (turning rows into
// bytes, bytes into rows) calls JobPacer::step between steps: every few milliseconds the window
// then processes its pending messages (painting, the close request) and the progress bar moves.
// Work that may block for long in one call (reading, writing or syncing a large file) runs on a
// BackgroundThread; the job waits for its result with JobPacer::wait, which pumps the window's
// messages meanwhile. Only the job's own thread ever touches the table.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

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
};

// A thread of its own that runs the work given to it, in order; each result comes through a
// future. The thread starts with the first work and ends with the object, once all work given
// to it is done. When no thread can be started, work is done at once on the caller's thread.
class BackgroundThread {
public:
    BackgroundThread() = default;
    ~BackgroundThread()
    {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    template <typename Work>
    auto run(const Work& work) -> std::future<std::invoke_result_t<Work>>
    {
        using Result = std::invoke_result_t<Work>;
        auto task = std::make_shared<std::packaged_task<Result()>>(work);
        std::future<Result> result = task->get_future();
        if (!started()) {
            (*task)();
            return result;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }

private:
    bool started()
    {
        if (thread_.joinable()) return true;
        try {
            thread_ = std::thread([this] { loop(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void loop()
    {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
                if (queue_.empty()) return;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    std::thread thread_;
};
