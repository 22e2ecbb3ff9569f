// The 统计 button through the real main window, at a million rows: from the click until the
// statistics window is up with its six charts painted, and the longest time the main window's
// event loop went unanswered meanwhile (a 2 ms timer's lateness; goal: no stall over 100 ms).
// Against the same click on a table of 1,000 rows (the window's fixed costs). The first run
// makes the window, the later ones open it again after it was closed.
//
// Run on Qt's offscreen platform: QT_QPA_PLATFORM=offscreen ./statistics_window_bench [rows]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_window.h"
#include "app/statistics_window.h"
#include "bench/stats/bench_rows.h"
#include "bench/app/stall_watch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRows = 1000000;
constexpr int kSmallRows = 1000;
constexpr int kRuns = 5;
constexpr double kGoalSeconds = 1.0;
constexpr double kStallGoalMs = 100;

// CPU time of this thread: what the work costs whatever else the machine runs.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Runs {
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<double> stallsMs;
};

// Seconds from the click until the window is shown and painted, per run.
Runs openTimes(MainWindow& window)
{
    auto* button = window.findChild<QPushButton*>(QStringLiteral("StatsButton"));
    Runs runs;
    StallWatch watch;
    for (int i = 0; i < kRuns; ++i) {
        if (auto* open = window.findChild<StatisticsWindow*>()) open->close();
        QApplication::processEvents();
        const auto start = Clock::now();
        const double startCpu = cpuSeconds();
        watch.start();
        button->click();
        QApplication::processEvents();
        auto* stats = window.findChild<StatisticsWindow*>();
        if (!stats || !stats->isVisible()) {
            std::printf("the statistics window did not open\n");
            std::exit(1);
        }
        stats->repaint();
        runs.stallsMs.push_back(watch.stop());
        runs.cpu.push_back(cpuSeconds() - startCpu);
        runs.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return runs;
}

void print(const std::string& what, const Runs& runs)
{
    for (const auto& [kind, values] : {std::make_pair("", &runs.seconds), std::make_pair(" (CPU)", &runs.cpu)}) {
        std::vector<double> sorted(*values);
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %-12s first %.3f s; min %.3f s  median %.3f s  max %.3f s\n", (what + kind).c_str(),
                    values->front(), sorted.front(), sorted[sorted.size() / 2], sorted.back());
    }
    std::vector<double> stalls(runs.stallsMs);
    std::sort(stalls.begin(), stalls.end());
    std::printf("  %-12s stall first %.0f ms; min %.0f ms  median %.0f ms  max %.0f ms  goal <= %.0f ms: %s\n",
                what.c_str(), runs.stallsMs.front(), stalls.front(), stalls[stalls.size() / 2], stalls.back(),
                kStallGoalMs, stalls.back() <= kStallGoalMs ? "met" : "MISSED");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : kDefaultRows;
    QTemporaryDir runDirectory;

    MainWindow small(runDirectory.path().toStdString());
    small.show();
    fillStatisticsRows(small.jobTable(), kSmallRows);
    const Runs baseline = openTimes(small);
    // Hidden, not closed: closing would ask about the table's unsaved rows.
    small.hide();

    MainWindow big(runDirectory.path().toStdString());
    big.show();
    fillStatisticsRows(big.jobTable(), rows);
    const Runs measured = openTimes(big);

    std::printf("统计 through the window, click to painted charts:\n");
    print(std::to_string(rows) + " rows", measured);
    print(std::to_string(kSmallRows) + " rows", baseline);
    const double typical = median(measured.seconds);
    std::printf("  goal (median) < %.1f s at %d rows: %s; medians %.1f x the small table's\n", kGoalSeconds, rows,
                typical < kGoalSeconds ? "met" : "MISSED", typical / median(baseline.seconds));
    return 0;
}
