#pragma once
// BackgroundThread: the one way work runs beside a job's thread (file reads and writes ahead of
// the job, and the like). The job hands it work and waits for the result through a JobPacer
// (host/job_pacer.h), which keeps the window answering meanwhile.
//
// Threads: run() may be called from one thread at a time (the job's); the work runs on the
// background thread in the order given and must touch nothing the job's thread changes until the
// job has its result (the future's get() is the hand-over).

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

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
