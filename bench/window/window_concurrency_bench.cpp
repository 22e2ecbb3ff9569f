// The detail crawl of 300 rows through the real window (offscreen), clicked as the user clicks
// 爬取详情, against the local job site seen through a relay that adds 50 ms each way, as a site far
// away would: with 详情并发数 1 and 4, against 300 times the round trip of one request measured
// in the same run.
//
//     window_concurrency_bench [runs]        (default 3)
//
// Targets: concurrency 1 within 1.1 x of 300 round trips, concurrency 4 under 0.3 x.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "bench/window/window_bench_util.h"
#include "crawler/fetch_page.h"
#include "settings/crawl_settings_file.h"
#include "tests/support/server_process.h"

namespace {

constexpr int kRows = 300;
constexpr int kDelayEachWayMs = 50;
constexpr int kRoundTripSamples = 20;

struct WindowRun {
    double seconds = 0;
    int filled = 0;
    double longestStallMs = 0;
};

WindowRun windowCrawl(const std::string& url, int rows, int concurrency)
{
    CrawlSettings settings;
    settings.detailConcurrency = concurrency;
    std::string reason;
    if (!writeCrawlSettings(crawlSettingsFilePath(), settings, reason)) std::fprintf(stderr, "%s\n", reason.c_str());

    QTemporaryDir runDir;
    MainWindow window(runDir.path().toStdString());
    window.show();
    JobTable& table = window.jobTable();
    {
        JobTable::Batch batch(table);
        for (int i = 0; i < rows; ++i) table.setCellText(table.insertRow(), JobColumn::pageUrl, url);
    }
    QApplication::processEvents();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("CrawlDetailsButton"));
    StallMeter stalls;
    stalls.start();
    WindowRun run;
    const double start = wallSeconds();
    button->click();
    run.seconds = wallSeconds() - start;
    stalls.stop();
    run.longestStallMs = stalls.longestGapMs();
    for (int r = 0; r < rows; ++r) run.filled += !table.cellText(r, JobColumn::education).empty();
    return run;
}

// The time one posting page takes through the relay on a connection already open: the round trip
// the crawl cannot go below.
double roundTripSeconds(const std::string& url)
{
    FetchOptions options;
    fetchOnce(url, options, nullptr);  // opens the connection
    std::vector<double> samples;
    for (int i = 0; i < kRoundTripSamples; ++i) {
        const double start = wallSeconds();
        fetchOnce(url, options, nullptr);
        samples.push_back(wallSeconds() - start);
    }
    return spreadOf(samples).median;
}

}  // namespace

int main(int argc, char** argv)
{
    // The choices of the runs go to a settings file of the benchmark's own; the local site's
    // self-signed certificate is trusted through the extra certificate file.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("SSL_CERT_FILE", (testSourceDir() + "/fixtures/tls/cert.pem").c_str());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    ServerProcess site("crawler/site_server.py");
    if (!site.running()) {
        std::fprintf(stderr, "the local job site did not start\n");
        return 1;
    }
    ServerProcess relay("../bench/window/latency_proxy.py",
                        {"--target-port", std::to_string(site.port()), "--delay-ms", std::to_string(kDelayEachWayMs)});
    if (!relay.running()) {
        std::fprintf(stderr, "the relay did not start\n");
        return 1;
    }
    const std::string url = relay.baseUrl() + "/job/full.html";

    windowCrawl(url, 2, 1);  // fonts, styles and the first connections before the runs that count
    const double roundTrip = roundTripSeconds(url);
    const double floor = kRows * roundTrip;
    std::printf("round trip of one page through the relay (%d ms each way): %.1f ms; %d rows: %.2f s\n",
                kDelayEachWayMs, roundTrip * 1000, kRows, floor);

    bool met = true;
    for (const int concurrency : {1, 4}) {
        std::vector<double> seconds, ratios, stalls;
        int filled = kRows;
        for (int run = 0; run < runs; ++run) {
            const WindowRun r = windowCrawl(url, kRows, concurrency);
            seconds.push_back(r.seconds);
            ratios.push_back(r.seconds / floor);
            stalls.push_back(r.longestStallMs);
            filled = std::min(filled, r.filled);
        }
        const double target = concurrency == 1 ? 1.1 : 0.3;
        const Spread ratio = spreadOf(ratios);
        const bool ok = concurrency == 1 ? ratio.median <= target : ratio.median < target;
        met = met && ok && filled == kRows;
        std::printf("concurrency %d: %s s (min / median / max), %s x of %d round trips (target %s %.1f), "
                    "longest stall %s ms, rows filled %d of %d%s\n",
                    concurrency, formatSpread(spreadOf(seconds), "%.2f").c_str(), formatSpread(ratio, "%.3f").c_str(),
                    kRows, concurrency == 1 ? "<=" : "<", target, formatSpread(spreadOf(stalls), "%.0f").c_str(),
                    filled, kRows, ok ? "" : "  MISSED");
    }
    return met ? 0 : 1;
}
