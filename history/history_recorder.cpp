/*
 * Carries crawl events from the table's thread to one worker thread that alone uses the store.
 * Each public call copies what it needs into a Task and hands it to enqueue. run takes tasks in
 * order. It may hold a completed batch for up to completedGathering, merges following tasks of the
 * same row kind up to rowsPerTransaction, and calls handle without the lock. mutex_ guards the
 * queue, busy_, quit_, gathering_, flushWaiters_ and events_, while the store and crawl fields are
 * touched only by the worker. Answers go back through publish, wake_ and takeEvents.
 */
#include "history/history_recorder.h"

#include <pthread.h>

#include <algorithm>

#include "text/gbk_codec.h"
#include "text/gbk_literal.h"
#include "text/text.h"

namespace {

const GbkLiteral kNotWriting{"历史库没有写入（采集照常进行）："};
const GbkLiteral kThisCrawl{"本次"};
const GbkLiteral kRowsOfWhichNew{"条，其中新职位"};
const GbkLiteral kRowsTotal{"条（历史库共"};
const GbkLiteral kRowsEnd{"条）"};

// How long rows completed outside a crawl are dropped after the history failed.
constexpr auto kRetryAfter = std::chrono::seconds(30);

}  // namespace

// The front end has to build its keys with this same function so that they match the NewRows
// event's keys within the process.
std::uint64_t postingKey(std::string_view pageUrl)
{
    return std::hash<std::string_view>()(pageUrl);
}

HistoryRecorder::HistoryRecorder(Options options, std::function<void()> wake)
    : options_(std::move(options)), wake_(std::move(wake))
{
    // Started in the body, once every member that run reads has been constructed.
    worker_ = std::thread([this] { run(); });
    // Named, so a profile or a debugger tells it from the window's thread.
    pthread_setname_np(worker_.native_handle(), "history");
}

HistoryRecorder::~HistoryRecorder()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that run's wait predicate cannot miss it; run breaks only when the
        // queue is also empty, so queued tasks are still handled.
        quit_ = true;
    }
    changed_.notify_all();
    // Blocks until the worker has handled every queued task.
    worker_.join();
}

void HistoryRecorder::enqueue(Task task)
{
    bool wake = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A rowsPerTransaction of zero or less counts as 1. With 1000, a waiting completed task of
        // 999 rows takes one more, and the next row then starts a task of its own.
        const std::size_t most = static_cast<std::size_t>(std::max(1, options_.rowsPerTransaction));
        if (task.kind == Task::Kind::Completed && !queue_.empty() && queue_.back().kind == Task::Kind::Completed &&
            queue_.back().rows.size() + task.rows.size() <= most) {
            // A row completed while the last ones still wait joins them.
            for (PostingRow& r : task.rows) queue_.back().rows.push_back(std::move(r));
        } else {
            queue_.push_back(std::move(task));
        }
        // A worker gathering completed rows is woken only when it has enough of them, or for
        // other work: not once for every row.
        wake = !gathering_ || queue_.size() > 1 || queue_.back().kind != Task::Kind::Completed ||
               queue_.back().rows.size() >= most;
    }
    // Notified after the lock is released, so the woken worker does not block at once on mutex_.
    if (wake) changed_.notify_all();
}

void HistoryRecorder::crawlBegun(const Text& keyword, const std::string& regionCode)
{
    Task t{Task::Kind::Begin, keyword, regionCode, {}, 0};
    enqueue(std::move(t));
}

void HistoryRecorder::rowsCollected(const JobTable& table, int firstRow, int count, MessagePump* pump)
{
    // With firstRow 0, count 50000 and a slice of 20000, three tasks of 20000, 20000 and 10000
    // rows are queued, and the pump runs after the first two only.
    const int slice = std::max(1, options_.rowsPerSlice);
    int r = std::max(0, firstRow);
    const int end = std::min(table.rowCount(), firstRow + count);
    // The rows the crawl collected, those without an address too, count once.
    int counted = std::max(0, count);
    // A do-while, so one task is queued even when no row is in range, and the collected count
    // still reaches crawlRows_.
    do {
        Task t{Task::Kind::Rows, {}, {}, {}, counted};
        counted = 0;
        const int sliceEnd = std::min(end, r + slice);
        t.rows.reserve(static_cast<std::size_t>(std::max(0, sliceEnd - r)));
        for (; r < sliceEnd; ++r) t.rows.push_back(copyRow(table, r));
        enqueue(std::move(t));
        if (pump && r < end) pump->processPendingMessages();
    } while (r < end);
}

void HistoryRecorder::rowCompleted(const JobTable& table, int row)
{
    // A row outside the table is ignored without any event.
    if (row < 0 || row >= table.rowCount()) return;
    Task t{Task::Kind::Completed, {}, {}, {}, 0};
    t.rows.push_back(copyRow(table, row));
    enqueue(std::move(t));
}

void HistoryRecorder::crawlEnded(int pages)
{
    // The page count travels in the pages field.
    Task t{Task::Kind::End, {}, {}, {}, pages};
    enqueue(std::move(t));
}

void HistoryRecorder::lookUp(const std::string& pageUrl)
{
    // The address travels in the region field, where handle reads it back.
    Task t{Task::Kind::LookUp, {}, pageUrl, {}, 0};
    enqueue(std::move(t));
}

void HistoryRecorder::waitUntilWritten()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Raising flushWaiters_ and notifying ends a worker's gathering, because gatheringDone returns
    // true while anyone waits.
    ++flushWaiters_;
    changed_.notify_all();
    // busy_ is checked too: a task that has been popped but is still being handled is not yet
    // written.
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    --flushWaiters_;
}

bool HistoryRecorder::gatheringDone(const Task& held) const
{
    // Gathering ends on quit, on a waiting flush, or when a second task is queued behind the
    // first.
    if (quit_ || flushWaiters_ > 0 || queue_.size() > 1) return true;
    if (queue_.empty()) return false;
    const Task& next = queue_.front();
    return next.kind != Task::Kind::Completed ||
           held.rows.size() + next.rows.size() >= static_cast<std::size_t>(std::max(1, options_.rowsPerTransaction));
}

std::vector<HistoryEvent> HistoryRecorder::takeEvents()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(events_);
}

void HistoryRecorder::publish(HistoryEvent event)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Called on the worker thread and outside the lock; an empty wake_ is skipped.
    if (wake_) wake_();
}

void HistoryRecorder::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) {
            // Quitting only once the queue is drained, so the destructor's join writes everything
            // queued first.
            if (quit_) break;
            continue;
        }
        Task task = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is dropped, so waitUntilWritten cannot return while this task is
        // handled.
        busy_ = true;
        if (task.kind == Task::Kind::Completed && options_.completedGathering.count() > 0) {
            // A detail crawl completes a row every fraction of a millisecond: its rows are
            // gathered for a while, so that a transaction holds many of them.
            gathering_ = true;
            // wait_for releases the lock, so enqueue can add rows; it returns on gatheringDone or
            // after completedGathering.
            changed_.wait_for(lock, options_.completedGathering, [&] { return gatheringDone(task); });
            gathering_ = false;
        }
        // Rows queued one page at a time while the worker was busy go in one transaction.
        const bool rows = task.kind == Task::Kind::Rows || task.kind == Task::Kind::Completed;
        while (rows && !queue_.empty() && queue_.front().kind == task.kind &&
               task.rows.size() + queue_.front().rows.size() <= static_cast<std::size_t>(options_.rowsPerTransaction)) {
            Task& next = queue_.front();
            for (PostingRow& r : next.rows) task.rows.push_back(std::move(r));
            // For Rows tasks, pages holds the collected count, so merging keeps the sum. With a
            // 1000 limit, tasks of 300 and 400 merge into 700; a further 400 would make 1100 and
            // stays queued.
            task.pages += next.pages;
            queue_.pop_front();
        }
        lock.unlock();
        // Runs unlocked, so callers can keep queueing during database work.
        handle(task);
        lock.lock();
        busy_ = false;
        // Wakes waitUntilWritten callers, who need busy_ false.
        changed_.notify_all();
    }
}

bool HistoryRecorder::ensureOpen()
{
    // Opened lazily and kept; failed resets it, so the next call tries to open it again.
    if (store_) return true;
    HistoryStatus status = openHistoryStore(options_.where, store_);
    if (!status) {
        failed(status);
        return false;
    }
    return true;
}

void HistoryRecorder::failed(const HistoryStatus& status)
{
    store_.reset();
    dropping_ = true;
    droppingSince_ = std::chrono::steady_clock::now();
    // Cleared so that End does not close a crawl record of a store that failed.
    crawlId_ = 0;
    // The same reason is reported once until a success clears reportedReason_.
    if (status.reason == reportedReason_) return;
    reportedReason_ = status.reason;
    HistoryEvent e;
    e.logLine = kNotWriting + text::fromUtf8(status.reason);
    publish(std::move(e));
}

void HistoryRecorder::handle(Task& task)
{
    switch (task.kind) {
    case Task::Kind::Begin: {
        inCrawl_ = true;
        // A new crawl always ends dropping, so writing is tried again.
        dropping_ = false;
        crawlRows_ = 0;
        crawlCollected_ = false;
        crawlKeyword_ = task.keyword;
        crawlRegion_ = task.region;
        // Zeroed before opening, so a failed open or beginCrawl leaves no stale id.
        crawlId_ = 0;
        if (!ensureOpen()) return;
        HistoryStatus status = store_->beginCrawl(task.keyword, task.region, historyNow(), crawlId_);
        if (!status) failed(status);
        return;
    }
    case Task::Kind::Rows:
        crawlRows_ += task.pages;
        crawlCollected_ = true;
        writeRows(task.rows);
        return;
    case Task::Kind::Completed:
        writeRows(task.rows, true);
        return;
    case Task::Kind::End: {
        const bool wasInCrawl = inCrawl_;
        inCrawl_ = false;
        // Nothing is closed when no crawl record was opened or the crawl was dropped.
        if (!wasInCrawl || dropping_ || !store_ || crawlId_ == 0) return;
        int fresh = 0;
        std::int64_t total = 0;
        HistoryStatus status = store_->endCrawl(crawlId_, historyNow(), task.pages, crawlRows_, fresh, total);
        crawlId_ = 0;
        if (!status) {
            failed(status);
            return;
        }
        reportedReason_.clear();
        // crawlCollected_ stays false when no Rows task came during the crawl.
        if (!crawlCollected_) return;  // a detail crawl: nothing of its own to count
        HistoryEvent e;
        e.logLine = kThisCrawl + text::toText(crawlRows_) + kRowsOfWhichNew + text::toText(fresh) + kRowsTotal +
                    text::toText(static_cast<long long>(total)) + kRowsEnd;
        publish(std::move(e));
        return;
    }
    case Task::Kind::LookUp: {
        HistoryEvent e;
        e.kind = HistoryEvent::Kind::LookedUp;
        e.pageUrl = task.region;
        std::vector<PostingSeen> found;
        if (ensureOpen()) {
            HistoryStatus status = store_->lookUp({task.region}, found);
            if (!status) failed(status);
        }
        // found is empty when the posting is unknown or the lookup failed; the event is still
        // published, with empty times.
        if (!found.empty()) {
            e.firstSeen = found.front().firstSeen;
            e.lastSeen = found.front().lastSeen;
        }
        publish(std::move(e));
        return;
    }
    }
}

PostingRow HistoryRecorder::copyRow(const JobTable& table, int row)
{
    PostingRow copy;
    // The row's bytes and cell ends are copied, so the worker never reads the table.
    copy.bytes = table.rowView(row);
    table.cellEnds(row, copy.ends);
    return copy;
}

void HistoryRecorder::writeRows(const std::vector<PostingRow>& rows, bool completed)
{
    // After a failure, rows are dropped for the rest of the crawl; outside a crawl they are
    // dropped until kRetryAfter has passed. For example, rows completed 10 s after the failure are
    // dropped, while those completed 31 s after it are written again.
    if (dropping_ && (inCrawl_ || std::chrono::steady_clock::now() - droppingSince_ < kRetryAfter)) return;
    dropping_ = false;
    if (rows.empty()) return;
    if (!ensureOpen()) return;
    // A Rows task may hold a whole slice of rows: 20000 rows are written as 20 transactions of
    // 1000.
    const std::size_t step = static_cast<std::size_t>(std::max(1, options_.rowsPerTransaction));
    std::vector<PostingSeen> seen;
    const Text keyword = inCrawl_ ? crawlKeyword_ : Text();
    const std::string region = inCrawl_ ? crawlRegion_ : std::string();
    HistoryEvent fresh;
    fresh.kind = HistoryEvent::Kind::NewRows;
    for (std::size_t first = 0; first < rows.size(); first += step) {
        const std::size_t end = std::min(rows.size(), first + step);
        seen.clear();
        // Rows a detail crawl completed outside a list crawl are mostly known: brought up to date
        // in place, and none of them can be new to a crawl.
        HistoryStatus status =
            completed && !inCrawl_
                ? store_->updatePostings(rows.data() + first, end - first, historyNow())
                : store_->writePostings(inCrawl_ ? crawlId_ : 0, keyword, region, rows.data() + first, end - first,
                                        historyNow(), seen);
        if (!status) {
            failed(status);
            // Earlier chunks stay written, and their new keys are still published below.
            break;
        }
        // Cleared so that a later failure, even with the same reason, is reported again.
        reportedReason_.clear();
        for (const PostingSeen& s : seen) {
            if (s.isNew) fresh.newPostings.push_back(postingKey(s.pageUrl));
        }
    }
    if (!fresh.newPostings.empty()) publish(std::move(fresh));
}
