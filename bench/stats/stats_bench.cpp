// Speed of the statistics figures at a million rows, raw and cleaned, against a bare walk that
// reads the same six cells of every row; and the longest stretch without letting the window
// work.
//
// Usage: stats_bench [rows]   (default 1000000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Records the time between the window's turns.
class BenchHost : public Host {
public:
    double longestGapMs = 0;
    int pumps = 0;

    void start() { last_ = Clock::now(); }
    void processPendingMessages() override
    {
        const auto now = Clock::now();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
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
};

struct Spread {
    double min, median, max;
};

template <class Work>
Spread timeRuns(Work work)
{
    std::vector<double> seconds;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2], seconds.back()};
}

// The floor: the six cells the figures read, fetched from every row.
std::size_t bareWalk(const JobTable& table)
{
    static const int columns[] = {JobColumn::salary,    JobColumn::workCity, JobColumn::experience,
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
    const Spread walk = timeRuns([&] { sink += bareWalk(table); });
    BenchHost host;
    std::size_t groups = 0;
    const Spread figures = timeRuns([&] {
        host.start();
        const std::optional<JobStatistics> s = computeJobStatistics(table, host);
        groups = s ? s->cities.size() + s->industries.size() : 0;
    });
    std::printf("%s, %d rows (%zu city and industry groups):\n", what, table.rowCount(), groups);
    std::printf("  figures    min %.3f s  median %.3f s  max %.3f s   goal < %.1f s: %s\n", figures.min, figures.median,
                figures.max, kGoalSeconds, figures.max < kGoalSeconds ? "met" : "MISSED");
    std::printf("  bare walk  min %.3f s  median %.3f s  max %.3f s   figures / walk (medians) %.1f x\n", walk.min,
                walk.median, walk.max, figures.median / walk.median);
    std::printf("  longest stretch without a window turn %.1f ms (goal < %.0f ms: %s), %d turns per run\n",
                host.longestGapMs, kLongestStepGoalMs, host.longestGapMs < kLongestStepGoalMs ? "met" : "MISSED",
                host.pumps / kRuns);
    if (sink == 0) std::printf(" ");
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : kDefaultRows;
    JobTable table;
    fillStatisticsRows(table, rows);
    report("raw table", table);

    BenchHost host;
    cleanJobTable(host, table);
    report("the same table cleaned", table);
    return 0;
}
