// history_bench [postings written, default 1,000,000] [postings in the large history, default
// 10,000,000] [folder for the files, default /tmp]; 0 leaves that part out
//
// 1. Writing: a window's event loop (offscreen) with a 10 ms stall meter; a crawl's rows are
//    appended to a JobTable and handed to the HistoryRecorder the way the window hands them
//    (a file's rows at once, copied a slice at a time with the loop let through), then the
//    recorder writes them into a fresh SQLite history. Figures: the time until every posting is
//    in the history (goal < 10 s), the longest stall of the loop (goal < 100 ms); baseline: the
//    same postings written by plain prepared INSERTs in one transaction, no upsert, no thread.
//    Then the same postings crawled again (all of them known), timed the same way.
// 2. The new-posting query: a history of N postings over 1,000 crawls (made with SQL once and
//    kept in the folder as history-bench-N.sqlite for the next run), then a crawl of 1,000
//    postings of which 100 are new (taken out again afterwards); the time of the query that counts and reads
//    back the crawl's new postings (goal < 100 ms, min / median / max of 20), against the same
//    query in a history of 10,000 postings; the time of the crawl's closing summary (which also
//    counts the whole history) beside it.

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <QApplication>
#include <QTimer>

#include "bench/window/window_bench_util.h"
#include "data/job_table.h"
#include "history/history_recorder.h"
#include "text/gbk_codec.h"

namespace {

class QtPump : public MessagePump {
public:
    void processPendingMessages() override { QCoreApplication::processEvents(); }
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
};

// CPU seconds the process has used: on a machine busy with other work, the time the writing
// would take on an idle one.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The longest the window's thread itself was busy between two turns of its event loop (its own
// CPU time, which other programs on a busy machine cannot stretch), beside the wall-clock gap.
class BusyMeter : public QObject {
public:
    BusyMeter()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = threadCpuMs();
            longestBusyMs_ = std::max(longestBusyMs_, now - last_);
            last_ = now;
        });
    }
    void start()
    {
        last_ = threadCpuMs();
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestBusyMs() const { return longestBusyMs_; }
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

private:
    QTimer timer_;
    double last_ = 0;
    double longestBusyMs_ = 0;
};

void fillTable(JobTable& table, int rows, int offset)
{
    const Text title = text::fromUtf8("Java开发工程师");
    const Text company = text::fromUtf8("山东某某信息技术有限公司");
    const Text city = text::fromUtf8("济南-历下区");
    const Text salary = text::fromUtf8("1-1.5万/月");
    JobTable::Batch batch(table);
    table.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(offset + i);
        const std::string url = "https://jobs.51job.com/jinan/" + id + ".html?s=01&t=0";
        const std::string curl = "https://jobs.51job.com/all/co" + id + ".html";
        table.appendRow({"12-13", salary, company, "", "", "", "", city, url, curl, title, "", ""});
    }
}

void removeHistory(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

double plainInsertSeconds(const std::string& path, const JobTable& table, double& cpu)
{
    removeHistory(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE t (a, b, "
                 "c, d, e, f, g, h, i PRIMARY KEY, j, k, l, m)",
                 nullptr, nullptr, nullptr);
    const double start = wallSeconds();
    const double cpuStart = cpuSeconds();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &s, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < 13; ++c) {
            const std::string_view v = table.cellView(r, c);
            sqlite3_bind_text(s, c + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(s);
    const double seconds = wallSeconds() - start;
    cpu = cpuSeconds() - cpuStart;
    sqlite3_close(db);
    removeHistory(path);
    return seconds;
}

struct WriteFigures {
    double seconds = 0;
    double cpu = 0;
    double windowCpu = 0;
    double longestGapMs = 0;
    double longestBusyMs = 0;
};

// One crawl of the table's rows recorded into the history at path, the window's loop turning.
WriteFigures recordCrawl(const std::string& path, const JobTable& table)
{
    HistoryRecorder::Options options;
    options.where.sqlitePath = path;
    QtPump pump;
    StallMeter meter;
    BusyMeter busy;
    WriteFigures f;
    QTimer::singleShot(50, [&] {
        meter.start();
        busy.start();
        const double start = wallSeconds();
        const double cpuStart = cpuSeconds();
        const double windowCpuStart = BusyMeter::threadCpuMs();
        {
            HistoryRecorder recorder(options, nullptr);
            recorder.crawlBegun(text::fromUtf8("java"), "120000");
            recorder.rowsCollected(table, 0, table.rowCount(), &pump);
            recorder.crawlEnded(1);
            // The window goes on answering while the worker writes.
            while (true) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                bool said = false;
                for (const HistoryEvent& e : recorder.takeEvents()) said = said || e.kind == HistoryEvent::Kind::Log;
                if (said) break;
                usleep(2000);
            }
            f.seconds = wallSeconds() - start;
            f.cpu = cpuSeconds() - cpuStart;
            f.windowCpu = (BusyMeter::threadCpuMs() - windowCpuStart) / 1000;
        }
        meter.stop();
        busy.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    f.longestGapMs = meter.longestGapMs();
    f.longestBusyMs = busy.longestBusyMs();
    return f;
}

void writing(const std::string& folder, int rows)
{
    const std::string path = folder + "/history-bench-write.sqlite";
    JobTable table;
    fillTable(table, rows, 0);
    double baselineCpu = 0;
    const double baseline = plainInsertSeconds(path, table, baselineCpu);

    removeHistory(path);
    const WriteFigures fresh = recordCrawl(path, table);
    std::printf(
        "writing %d postings beside the window: %.2f s wall, %.2f s CPU (%.2f s of it on the window's thread; "
        "goal < 10 s), longest stall %.1f ms "
        "wall, %.1f ms of the window thread's own work (goal < 100 ms); plain INSERTs in one transaction: "
        "%.2f s wall, %.2f s CPU; ratio (CPU) %.2f\n",
        rows, fresh.seconds, fresh.cpu, fresh.windowCpu, fresh.longestGapMs, fresh.longestBusyMs, baseline, baselineCpu,
        fresh.cpu / baselineCpu);
    // The same postings crawled again: every one is known, its last-seen time brought up to date.
    const WriteFigures again = recordCrawl(path, table);
    std::printf(
        "the same %d postings crawled again (all known): %.2f s wall, %.2f s CPU, longest stall %.1f ms wall, "
        "%.1f ms of the window thread's own work\n",
        rows, again.seconds, again.cpu, again.longestGapMs, again.longestBusyMs);
    removeHistory(path);
}

// The page address of the bench's posting number i (zero-padded, so that a history made in
// number order grows its page-address index at the end only).
std::string benchUrl(long long i)
{
    char out[64];
    std::snprintf(out, sizeof out, "https://jobs.51job.com/jinan/%010lld.html", i);
    return out;
}

std::int64_t singleValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

// A history of n postings over 1,000 crawls (crawl k found the k-th thousandth of them), made
// directly with SQL; one already at path from an earlier run is used again when it is whole.
void makeLargeHistory(const std::string& path, long long n)
{
    sqlite3* db = nullptr;
    if (access(path.c_str(), F_OK) == 0 && sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const bool whole = singleValue(db, "PRAGMA user_version") == kHistorySchemaVersion &&
                           singleValue(db, "SELECT count(*) FROM crawls") == 1000 &&
                           singleValue(db, "SELECT max(id) FROM postings") == n &&
                           singleValue(db, "SELECT max(posting_id) FROM crawl_postings WHERE crawl_id = 1000") == n;
        sqlite3_close(db);
        if (whole) return;
    } else {
        sqlite3_close(db);
    }
    removeHistory(path);
    {
        HistoryLocation where;
        where.sqlitePath = path;
        std::unique_ptr<HistoryStore> store;
        openHistoryStore(where, store);
    }
    db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string count = std::to_string(n);
    const std::string sql =
        // Made in one go, without a journal, with the whole index in memory.
        "PRAGMA journal_mode = DELETE; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA cache_size = -1000000; BEGIN;"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
        "INSERT INTO crawls (id, started, ended, keyword, region, row_count, new_rows) "
        "SELECT i, '2025-01-01 00:00:00', '2025-01-01 00:10:00', 'java', '120000', 0, 0 FROM c;"
        "WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < " + count +
        ") INSERT INTO postings (id, page_url, job_title, salary, work_city, keyword, region, first_seen, "
        "last_seen, first_crawl) SELECT i, printf('https://jobs.51job.com/jinan/%010d.html', i), "
        "'Java开发工程师', '1-1.5万/月', '济南-历下区', 'java', '120000', '2025-01-01 00:00:00', "
        "'2025-01-01 00:00:00', 1 + (i - 1) * 1000 / " + count + " FROM p;"
        "INSERT INTO crawl_postings SELECT first_crawl, id FROM postings ORDER BY first_crawl, id;"
        "COMMIT; PRAGMA journal_mode = WAL;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        std::printf("making the history failed: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
}

// Takes the crawl the bench added out of the history again, so that the next run finds it as it
// was made.
void removeCrawl(const std::string& path, std::int64_t id)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string crawl = std::to_string(id);
    const std::string sql = "BEGIN; DELETE FROM postings WHERE first_crawl = " + crawl +
                            "; DELETE FROM crawl_postings WHERE crawl_id = " + crawl +
                            "; DELETE FROM crawls WHERE id = " + crawl + "; COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct QueryFigures {
    Spread query;
    Spread queryCpu;  // the thread's own CPU time, which other programs cannot stretch
    double summary = 0;
};

QueryFigures newPostingQuery(const std::string& path, long long n)
{
    HistoryLocation where;
    where.sqlitePath = path;
    std::unique_ptr<HistoryStore> store;
    openHistoryStore(where, store);
    std::int64_t id = 0;
    store->beginCrawl(text::fromUtf8("java"), "120000", historyNow(), id);
    std::vector<PostingRow> rows;
    for (int i = 0; i < 1000; ++i) {
        // 900 known ones from all over the history, 100 new.
        const long long number = i < 900 ? 1 + i * (n / 900) : n + 1 + i;
        PostingCells cells;
        cells[8] = benchUrl(number);
        cells[10] = "Java";
        rows.push_back(PostingRow::of(cells));
    }
    std::vector<PostingSeen> seen;
    store->writePostings(id, text::fromUtf8("java"), "120000", rows, historyNow(), seen);
    std::vector<double> times, cpuTimes;
    for (int run = 0; run < 20; ++run) {
        const double start = wallSeconds();
        const double cpuStart = BusyMeter::threadCpuMs();
        std::int64_t count = 0;
        store->newPostingCount(id, count);
        std::vector<StoredPosting> fresh;
        PostingQuery q;
        q.crawlId = id;
        q.onlyNew = true;
        store->loadPostings(q, fresh);
        times.push_back((wallSeconds() - start) * 1000);
        cpuTimes.push_back(BusyMeter::threadCpuMs() - cpuStart);
        if (count != 100 || fresh.size() != 100)
            std::printf("unexpected: %lld new, %zu read\n", static_cast<long long>(count), fresh.size());
    }
    QueryFigures f;
    f.query = spreadOf(times);
    f.queryCpu = spreadOf(cpuTimes);
    int newRows = 0;
    std::int64_t total = 0;
    const double start = wallSeconds();
    store->endCrawl(id, historyNow(), 1, 1000, newRows, total);
    f.summary = (wallSeconds() - start) * 1000;
    if (total != n + 100) std::printf("unexpected: %lld postings in the history\n", static_cast<long long>(total));
    store.reset();
    removeCrawl(path, id);
    return f;
}

void query(const std::string& folder, long long n)
{
    const std::string small = folder + "/history-bench-10000.sqlite";
    const std::string large = folder + "/history-bench-" + std::to_string(n) + ".sqlite";
    makeLargeHistory(small, 10000);
    const double start = wallSeconds();
    makeLargeHistory(large, n);
    std::printf("(the history of %lld postings made or checked in %.0f s; %s is kept for the next run)\n", n,
                wallSeconds() - start, large.c_str());
    const QueryFigures base = newPostingQuery(small, 10000);
    const QueryFigures big = newPostingQuery(large, n);
    std::printf(
        "new postings of a crawl in %lld postings: %s ms wall, %s ms CPU (goal < 100 ms); in 10,000: %s ms "
        "wall, %s ms CPU; ratio %.2f (median CPU)\n",
        n, formatSpread(big.query, "%.2f").c_str(), formatSpread(big.queryCpu, "%.2f").c_str(),
        formatSpread(base.query, "%.2f").c_str(), formatSpread(base.queryCpu, "%.2f").c_str(),
        big.queryCpu.median / base.queryCpu.median);
    std::printf(
        "a crawl's closing summary (new and total counted): %.0f ms in %lld postings, "
        "%.1f ms in 10,000\n",
        big.summary, n, base.summary);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // SQLite's memory statistics off before its first use, as the history does when it is the
    // first to use SQLite; the plain INSERTs below come first here.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const long long large = argc > 2 ? std::atoll(argv[2]) : 10000000;
    const std::string folder = argc > 3 ? argv[3] : "/tmp";
    if (rows > 0) writing(folder, rows);
    if (large > 0) query(folder, large);
    return 0;
}
