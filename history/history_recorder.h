#pragma once
// HistoryRecorder: writes what the crawls collect into the history, on a thread of its own, so
// the window never waits for the database.
//
// The front end forwards the Host's crawl events to it from the table's thread: each call copies
// the rows it names out of the table at once (nothing on the worker reads the table) and queues
// them. The worker writes one transaction per page, or per 1,000 rows of a larger batch, and
// after a crawl has ended tells its summary. Everything queued is written before the recorder is
// destroyed, so a stopped crawl's rows, and those of a crawl running while the window closes,
// still reach the history.
//
// A history that cannot be written (corrupt, locked, read-only, full disk, a server that
// refuses or drops the connection) never stops a crawl: the worker says once why it is not
// writing, drops what the failed crawl still sends, and tries again at the next crawl (or half a
// minute later, for rows completed outside a crawl).
//
// What the worker has to tell comes back as events that the front end takes on its own thread
// (takeEvents) after the wake callback, which the worker calls from its thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/job_table.h"
#include "history/history_store.h"
#include "host/message_pump.h"

struct HistoryEvent {
    enum class Kind {
        Log,       // logLine: a line for the activity log
        NewRows,   // newPostings: hashes (postingKey) of page addresses that were new
        LookedUp,  // pageUrl with firstSeen and lastSeen (both empty when it is not in history)
    };
    Kind kind = Kind::Log;
    Text logLine;  // GBK
    std::vector<std::uint64_t> newPostings;
    std::string pageUrl;  // GBK
    std::string firstSeen;
    std::string lastSeen;
};

// The key the recorder tells new postings by: a hash of the page address (GBK).
std::uint64_t postingKey(std::string_view pageUrl);

class HistoryRecorder {
public:
    struct Options {
        HistoryLocation where;
        // Rows written in one transaction at most.
        int rowsPerTransaction = 1000;
        // Rows copied out of the table between two turns of the window.
        int rowsPerSlice = 20000;
        // Rows a detail crawl completes one at a time are gathered this long into one
        // transaction (fewer when rowsPerTransaction is reached first or other work comes).
        std::chrono::milliseconds completedGathering{100};
    };

    HistoryRecorder(Options options, std::function<void()> wake);
    ~HistoryRecorder();  // writes what is queued, then ends the worker
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    void crawlBegun(const Text& keyword, const std::string& regionCode);
    // Copies the rows; with a pump, a slice at a time with the window let through between slices
    // (a file of a million rows takes a few hundred ms to copy).
    void rowsCollected(const JobTable& table, int firstRow, int count, MessagePump* pump = nullptr);
    void rowCompleted(const JobTable& table, int row);
    void crawlEnded(int pages);
    // Asks when a posting was first and last seen; the answer comes as a LookedUp event.
    void lookUp(const std::string& pageUrl);

    // Waits until everything queued so far is written.
    void waitUntilWritten();
    std::vector<HistoryEvent> takeEvents();

private:
    struct Task {
        enum class Kind { Begin, Rows, Completed, End, LookUp } kind;
        Text keyword;
        std::string region;  // Begin; the page address for LookUp
        std::vector<PostingRow> rows;
        int pages = 0;
    };
    static PostingRow copyRow(const JobTable& table, int row);
    void enqueue(Task task);
    void run();
    // Whether the worker, holding completed rows, is to stop waiting for more (mutex_ held).
    bool gatheringDone(const Task& held) const;
    void handle(Task& task);
    // completed: rows a detail crawl completed (Task::Kind::Completed).
    void writeRows(const std::vector<PostingRow>& rows, bool completed = false);
    // Opens the store when it is not open; false (and said once) when it cannot be.
    bool ensureOpen();
    void failed(const HistoryStatus& status);
    void publish(HistoryEvent event);

    Options options_;
    std::function<void()> wake_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> queue_;
    bool busy_ = false;
    bool quit_ = false;
    bool gathering_ = false;  // the worker waits for more completed rows
    int flushWaiters_ = 0;    // callers of waitUntilWritten: no gathering meanwhile
    std::vector<HistoryEvent> events_;

    // The worker's own state.
    std::unique_ptr<HistoryStore> store_;
    std::int64_t crawlId_ = 0;
    bool inCrawl_ = false;
    // After a failure, writes are dropped until the next crawl begins or kRetryAfter has passed.
    bool dropping_ = false;
    std::chrono::steady_clock::time_point droppingSince_;
    int crawlRows_ = 0;
    bool crawlCollected_ = false;
    Text crawlKeyword_;
    std::string crawlRegion_;
    std::string reportedReason_;  // the failure last said; "" after a success

    std::thread worker_;
};
