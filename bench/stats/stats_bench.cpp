// Speed of the statistics figures at a million rows, raw and cleaned, against a bare walk that
// reads the same six cells of every row; and the longest stretch without letting the window
// work. Clock time and this thread's CPU time are both printed: on a busy machine the CPU time
// is what the work itself costs.
//
// Usage: stats_bench [rows]   (default 1000000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "bench/stats/bench_rows.h"
#include "data/data_cleaning.h"
#include "stats/job_statistics.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kRuns = 5;
constexpr double kGoalSeconds = 0.5;
constexpr double kLongestStepGoalMs = 100;

// CPU time of this thread: what the work costs whatever else the machine runs.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Records the time between the window's turns, on the clock and in CPU time.
class BenchHost : public Host {
public:
    double longestGapMs = 0;
    double longestGapCpuMs = 0;
    int pumps = 0;

    void start()
    {
        last_ = Clock::now();
        lastCpu_ = cpuSeconds();
    }
    void processPendingMessages() override
    {
        const auto now = Clock::now();
        const double cpu = cpuSeconds();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last_).count());
        longestGapCpuMs = std::max(longestGapCpuMs, (cpu - lastCpu_) * 1000);
        last_ = now;
        lastCpu_ = cpu;
        ++pumps;
    }
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
    Text keyword() const override { return "java"; }
    std::optional<std::string> chooseSaveFile(const Text&, const Text&, const Text&) override { return std::nullopt; }
    std::string runDirectory() const override { return "."; }
    std::string dataDirectory() const override { return "."; }

protected:
    void writeLog(const Text&) override {}
    bool askText(const Text&, Text&) override { return false; }
    void showMessage(const Text&) override {}
    bool askQuestion(const Text&) override { return false; }

private:
    Clock::time_point last_ = Clock::now();
    double lastCpu_ = 0;
};

struct Spread {
    double min, median, max;
};

Spread spreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Clock and CPU seconds of kRuns runs.
template <class Work>
std::pair<Spread, Spread> timeRuns(Work work)
{
    std::vector<double> seconds, cpu;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const double startCpu = cpuSeconds();
        work();
        cpu.push_back(cpuSeconds() - startCpu);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return {spreadOf(seconds), spreadOf(cpu)};
}

// The floor: the six cells the figures read, fetched from every row.
std::size_t bareWalk(const JobTable& table)
{
    static const int columns[] = {JobColumn::salary,    JobColumn::workCity,    JobColumn::experience,
                                  JobColumn::education, JobColumn::companyType, JobColumn::industry};
    std::size_t bytes = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (const int c : columns) bytes += table.cellView(r, c).size();
    }
    return bytes;
}

void report(const char* what, const JobTable& table)
{
    std::size_t sink = 0;
    const auto [walk, walkCpu] = timeRuns([&] { sink += bareWalk(table); });
    BenchHost host;
    std::size_t groups = 0;
    const auto [figures, figuresCpu] = timeRuns([&] {
        host.start();
        {
            const std::optional<JobStatistics> s = computeJobStatistics(table, host);
            groups = s ? s->cities.size() + s->industries.size() : 0;
        }
        // The window's next turn comes once the job has returned.
        host.processPendingMessages();
    });
    std::printf("%s, %d rows (%zu city and industry groups):\n", what, table.rowCount(), groups);
    std::printf("  figures    min %.3f s  median %.3f s  max %.3f s   goal (median) < %.1f s: %s\n", figures.min,
                figures.median, figures.max, kGoalSeconds, figures.median < kGoalSeconds ? "met" : "MISSED");
    std::printf("  (CPU)      min %.3f s  median %.3f s  max %.3f s\n", figuresCpu.min, figuresCpu.median,
                figuresCpu.max);
    std::printf("  bare walk  min %.3f s  median %.3f s  max %.3f s   figures / walk (medians) %.1f x\n", walk.min,
                walk.median, walk.max, figures.median / walk.median);
    std::printf("  (CPU)      min %.3f s  median %.3f s  max %.3f s   figures / walk (medians) %.1f x\n", walkCpu.min,
                walkCpu.median, walkCpu.max, figuresCpu.median / walkCpu.median);
    std::printf("  longest stretch without a window turn %.1f ms, %.1f ms CPU (goal < %.0f ms: %s), %d turns per run\n",
                host.longestGapMs, host.longestGapCpuMs, kLongestStepGoalMs,
                host.longestGapMs < kLongestStepGoalMs ? "met" : "MISSED", host.pumps / kRuns);
    if (sink == 0) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : kDefaultRows;
    JobTable table;
    fillStatisticsRows(table, rows);
    report("raw table", table);

    // Cleaning deletes about a third of the rows; the rows it keeps are repeated up to the same
    // size.
    BenchHost host;
    cleanJobTable(host, table);
    std::vector<std::string_view> cells(JobTable::kColumnCount);
    for (int r = 0, kept = table.rowCount(); table.rowCount() < rows && kept > 0; r = (r + 1) % kept) {
        // The cells are copied into the new row before the row list grows (rows never move).
        for (int c = 0; c < JobTable::kColumnCount; ++c) cells[c] = table.cellView(r, c);
        table.appendRow(cells);
    }
    report("the table cleaned", table);
    return 0;
}
