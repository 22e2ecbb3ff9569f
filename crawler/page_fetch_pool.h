#pragma once
// PageFetchPool: posting pages fetched on threads of their own, several at once, while the
// crawl's own thread (the window's) writes the rows and keeps the window answering.
//
// Each thread keeps its own connection to the site open from one page to the next (the request
// layer keeps a thread's connections), so N threads are N kept-alive connections. Pages are
// handed back in the order they arrive. Only the crawl's thread calls the pool.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "crawler/fetch_page.h"

class PageFetchPool {
public:
    struct Result {
        int ticket = 0;
        FetchedPage page;
        std::size_t readFrom = 0;  // what locate gave for the page
    };
    // Run on the fetching thread as each page comes back, while its bytes are still in that
    // core's cache: where in the page the crawl will begin to read it.
    using Locate = std::function<std::size_t(const FetchedPage&)>;

    PageFetchPool(int threads, const FetchOptions& options, Locate locate = nullptr);
    // Abandons the requests in flight and waits for the threads to end.
    ~PageFetchPool();
    PageFetchPool(const PageFetchPool&) = delete;
    PageFetchPool& operator=(const PageFetchPool&) = delete;

    // Starts fetching url; its result comes back with the ticket.
    void fetch(int ticket, const Text& url);
    // Requests given and not yet taken back.
    int inFlight() const { return inFlight_; }
    // Waits up to wait for a result; true with it in result. With wanted above 1, the wait lasts
    // until that many results are there (or all those in flight, when fewer are): the crawl's
    // thread wakes once for a batch of pages rather than once a page.
    bool take(Result& result, std::chrono::milliseconds wait, int wanted = 1);
    // Abandons every request at once (their results never come back).
    void abandon();

private:
    class StopPump : public MessagePump {
    public:
        explicit StopPump(const PageFetchPool& pool) : pool_(pool) {}
        void processPendingMessages() override {}
        void delayProcessingMessages(int) override {}
        bool stopRequested() const override;

    private:
        const PageFetchPool& pool_;
    };
    struct Job {
        int ticket = 0;
        Text url;
    };
    void work();
    Result fetched(int ticket, const Text& url, MessagePump& pump) const;

    FetchOptions options_;
    Locate locate_;
    mutable std::mutex mutex_;
    std::condition_variable jobReady_;
    std::condition_variable resultReady_;
    std::deque<Job> jobs_;
    std::deque<Result> results_;
    bool ending_ = false;
    int inFlight_ = 0;
    // Results the crawl's thread waits for (0 while it does not wait): a thread that brings a
    // result wakes it only once there are this many.
    std::size_t awaited_ = 0;
    std::vector<std::thread> threads_;
};
