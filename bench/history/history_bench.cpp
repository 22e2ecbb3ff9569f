// history_bench [postings written, default 1,000,000] [postings in the large history, default
// 10,000,000] [folder for the files, default /tmp]; 0 leaves that part out
//
// 1. Writing: a window's event loop (offscreen) with a 10 ms stall meter; a crawl's rows are
//    appended to a JobTable and handed to the HistoryRecorder the way the window hands them
//    (a file's rows at once, copied a slice at a time with the loop let through), then the
//    recorder writes them into a fresh SQLite history. Figures: the time until every posting is
//    in the history (goal < 10 s), the longest stall of the loop (goal < 100 ms); baseline: the
//    same postings written by plain prepared INSERTs in one transaction, no upsert, no thread.
// 2. The new-posting query: a history of N postings over 1,000 crawls (made with SQL), then a
//    crawl of 1,000 postings of which 100 are new; the time of the query that counts and reads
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

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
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

void writing(const std::string& folder, int rows)
{
    const std::string path = folder + "/history-bench-write.sqlite";
    JobTable table;
    fillTable(table, rows, 0);
    double baselineCpu = 0;
    const double baseline = plainInsertSeconds(path, table, baselineCpu);

    removeHistory(path);
    HistoryRecorder::Options options;
    options.where.sqlitePath = path;
    QtPump pump;
    StallMeter meter;
    BusyMeter busy;
    double seconds = 0;
    double cpu = 0;
    QTimer::singleShot(50, [&] {
        meter.start();
        busy.start();
        const double start = wallSeconds();
        const double cpuStart = cpuSeconds();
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
            seconds = wallSeconds() - start;
            cpu = cpuSeconds() - cpuStart;
        }
        meter.stop();
        busy.stop();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf(
        "writing %d postings beside the window: %.2f s wall, %.2f s CPU (goal < 10 s), longest stall %.1f ms "
        "wall, %.1f ms of the window thread's own work (goal < 100 ms); plain INSERTs in one transaction: "
        "%.2f s wall, %.2f s CPU; ratio (CPU) %.2f\n",
        rows, seconds, cpu, meter.longestGapMs(), busy.longestBusyMs(), baseline, baselineCpu, cpu / baselineCpu);
    removeHistory(path);
}

// A history of n postings over 1,000 crawls, made directly with SQL.
void makeLargeHistory(const std::string& path, long long n)
{
    removeHistory(path);
    {
        HistoryLocation where;
        where.sqlitePath = path;
        std::unique_ptr<HistoryStore> store;
        openHistoryStore(where, store);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const std::string sql =
        // Made in one go, without a journal, with the whole index in memory.
        "PRAGMA journal_mode = DELETE; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA cache_size = -2000000; BEGIN;"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000) "
        "INSERT INTO crawls (id, started, ended, keyword, region, row_count, new_rows) "
        "SELECT i, '2025-01-01 00:00:00', '2025-01-01 00:10:00', 'java', '120000', 0, 0 FROM c;"
        "WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < " +
        std::to_string(n) +
        ") INSERT INTO postings (page_url, job_title, salary, keyword, region, first_seen, "
        "last_seen, first_crawl) SELECT 'https://jobs.51job.com/jinan/' || i || '.html', "
        "'Java开发工程师', '1-1.5万/月', 'java', '120000', '2025-01-01 00:00:00', '2025-01-01 "
        "00:00:00', 1 + i % 1000 FROM p;"
        "INSERT INTO crawl_postings SELECT first_crawl, id FROM postings;"
        "COMMIT; PRAGMA journal_mode = WAL;";
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        std::printf("making the history failed: %s\n", error);
    sqlite3_close(db);
}

struct QueryFigures {
    Spread query;
    double summary = 0;
};

QueryFigures newPostingQuery(const std::string& path)
{
    HistoryLocation where;
    where.sqlitePath = path;
    std::unique_ptr<HistoryStore> store;
    openHistoryStore(where, store);
    std::int64_t id = 0;
    store->beginCrawl(text::fromUtf8("java"), "120000", historyNow(), id);
    std::vector<PostingRow> rows;
    for (int i = 0; i < 1000; ++i) {
        // 900 known, 100 new.
        const long long n = i < 900 ? 1 + i : 100000000LL + i;
        PostingCells cells;
        cells[8] = "https://jobs.51job.com/jinan/" + std::to_string(n) + ".html";
        cells[10] = "Java";
        rows.push_back(PostingRow::of(cells));
    }
    std::vector<PostingSeen> seen;
    store->writePostings(id, text::fromUtf8("java"), "120000", rows, historyNow(), seen);
    std::vector<double> times;
    for (int run = 0; run < 20; ++run) {
        const double start = wallSeconds();
        std::int64_t count = 0;
        store->newPostingCount(id, count);
        std::vector<StoredPosting> fresh;
        PostingQuery q;
        q.crawlId = id;
        q.onlyNew = true;
        store->loadPostings(q, fresh);
        times.push_back((wallSeconds() - start) * 1000);
        if (count != 100 || fresh.size() != 100)
            std::printf("unexpected: %lld new, %zu read\n", static_cast<long long>(count), fresh.size());
    }
    QueryFigures f;
    f.query = spreadOf(times);
    int newRows = 0;
    std::int64_t total = 0;
    const double start = wallSeconds();
    store->endCrawl(id, historyNow(), 1, 1000, newRows, total);
    f.summary = (wallSeconds() - start) * 1000;
    return f;
}

void query(const std::string& folder, long long n)
{
    const std::string small = folder + "/history-bench-small.sqlite";
    const std::string large = folder + "/history-bench-large.sqlite";
    makeLargeHistory(small, 10000);
    const double start = wallSeconds();
    makeLargeHistory(large, n);
    std::printf("(made a history of %lld postings in %.0f s)\n", n, wallSeconds() - start);
    const QueryFigures base = newPostingQuery(small);
    const QueryFigures big = newPostingQuery(large);
    std::printf(
        "new postings of a crawl in %lld postings: %s ms (goal < 100 ms); in 10,000: %s ms, "
        "ratio %.2f (medians)\n",
        n, formatSpread(big.query, "%.2f").c_str(), formatSpread(base.query, "%.2f").c_str(),
        big.query.median / base.query.median);
    std::printf(
        "a crawl's closing summary (new and total counted): %.0f ms in %lld postings, "
        "%.1f ms in 10,000\n",
        big.summary, n, base.summary);
    removeHistory(small);
    removeHistory(large);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const long long large = argc > 2 ? std::atoll(argv[2]) : 10000000;
    const std::string folder = argc > 3 ? argv[3] : "/tmp";
    if (rows > 0) writing(folder, rows);
    if (large > 0) query(folder, large);
    return 0;
}
