/*
 * Runs page requests on worker threads: fetch queues a ticketed job, a worker takes it, calls
 * fetchOnce and then locate, and queues the result, and take hands results back in the order they
 * arrive. The jobs, the results, ending_ and awaited_ are shared under mutex_, while inFlight_ is
 * touched only by the calling thread. abandon sets ending_ and empties the job queue, which ends
 * every worker and drops any result still being fetched.
 */
#include "crawler/page_fetch_pool.h"

#include <algorithm>
#include <system_error>

bool PageFetchPool::StopPump::stopRequested() const
{
    // The pump handed to fetchOnce reports abandon through ending_, read under the lock because
    // workers and the caller share it.
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    return pool_.ending_;
}

PageFetchPool::PageFetchPool(int threads, const FetchOptions& options, Locate locate)
    : options_(options), locate_(std::move(locate))
{
    for (int i = 0; i < threads; ++i) {
        try {
            // A thread that cannot be started ends the loop, and the pool runs with those already
            // started; with none, fetch does the work inline.
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

PageFetchPool::~PageFetchPool()
{
    abandon();
    for (std::thread& thread : threads_) thread.join();
}

void PageFetchPool::fetch(int ticket, const Text& url)
{
    ++inFlight_;
    if (threads_.empty()) {
        // No thread could be started: the page is fetched here and now.
        StopPump pump(*this);
        Result result = fetched(ticket, url, pump);
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(std::move(result));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back({ticket, url});
    }
    jobReady_.notify_one();
}

bool PageFetchPool::take(Result& result, std::chrono::milliseconds wait, int wanted)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (results_.empty() && wait.count() > 0) {
        // inFlight_ is the crawl thread's own count, results included: at most that many come.
        awaited_ = static_cast<std::size_t>(std::max(1, std::min(wanted, inFlight_)));
        resultReady_.wait_for(lock, wait, [this] { return results_.size() >= awaited_; });
        awaited_ = 0;
    }
    if (results_.empty()) return false;
    result = std::move(results_.front());
    results_.pop_front();
    --inFlight_;
    return true;
}

PageFetchPool::Result PageFetchPool::fetched(int ticket, const Text& url, MessagePump& pump) const
{
    Result result{ticket, fetchOnce(url, options_, &pump), 0};
    if (locate_) result.readFrom = locate_(result.page);
    return result;
}

void PageFetchPool::abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        jobs_.clear();
    }
    jobReady_.notify_all();
}

void PageFetchPool::work()
{
    StopPump pump(*this);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            jobReady_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (ending_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Result result = fetched(job.ticket, job.url, pump);
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // After abandon the finished result is dropped and the worker ends, so nothing is
            // queued once ending_ is set.
            if (ending_) return;
            results_.push_back(std::move(result));
            wake = awaited_ > 0 && results_.size() >= awaited_;
        }
        if (wake) resultReady_.notify_one();
    }
}
