// The detail crawl through the real window (offscreen), clicked as the user clicks 爬取详情, over
// 2,000 rows whose addresses name posting pages of about 60 KB on a local nginx HTTPS site, next
// to the curl tool fetching the same 2,000 addresses from the same server in one invocation.
//
// Both sides pay one TLS handshake and their start-up in every run. To compare the cost per
// address alone, each side also runs with one address (curl: one invocation of one address; the
// window: a fresh window crawling one row), and the cost of the 1,999 further addresses is
// compared: (T(2000) - T(1)) / 1999 on each side. The whole runs are printed too.
//
// Usage: window_crawl_bench [runs]   (default 3; curl and the window alternate)

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "bench/window/nginx_site.h"
#include "bench/window/window_bench_util.h"
#include "data/job_table.h"
#include "text/gbk_codec.h"

namespace {

constexpr int kRows = 2000;
constexpr std::size_t kPageBytes = 60 * 1024;

// The tests' complete posting page (UTF-8 fixture, in GBK as the site sends it), padded to about
// 60 KB with company text before and after the part the crawl reads.
std::string postingPage(const std::string& base)
{
    std::ifstream in(std::string(JC_BENCH_FIXTURE_DIR) + "/crawler/job/full.html", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string utf8 = s.str();
    for (std::size_t at; (at = utf8.find("{BASE}")) != std::string::npos;) utf8.replace(at, 6, base);
    const std::string page = text::fromUtf8(utf8);
    const std::string filler = text::fromUtf8(
        "<div class=\"tCompany_text\">业务开发 software development and maintenance, 软件测试 and "
        "support</div>\r\n");
    std::string padding;
    while (page.size() + 2 * (padding.size() + filler.size()) <= kPageBytes) padding += filler;
    const std::size_t bodyTag = page.find("<body>");
    const std::size_t bodyEnd = page.find("</body>");
    if (bodyTag == std::string::npos || bodyEnd == std::string::npos) return page;
    const std::size_t bodyStart = page.find('\n', bodyTag) + 1;
    return page.substr(0, bodyStart) + padding + page.substr(bodyStart, bodyEnd - bodyStart) + padding +
           page.substr(bodyEnd);
}

// curl fetching every address in one invocation (HTTP/1.1, one kept connection); seconds.
double curlSeconds(const std::string& configFile)
{
    const double start = wallSeconds();
    const int status = std::system(("curl -sk --http1.1 --fail -K " + configFile + " >/dev/null").c_str());
    const double seconds = wallSeconds() - start;
    if (status != 0) std::fprintf(stderr, "curl ended with status %d\n", status);
    return seconds;
}

std::string writeCurlConfig(const std::vector<std::string>& urls, std::size_t count, const std::string& name)
{
    const std::string path = "/tmp/window_crawl_bench_" + std::to_string(getpid()) + "_" + name + ".txt";
    std::ofstream out(path);
    for (std::size_t i = 0; i < count; ++i) out << "url = \"" << urls[i] << "\"\noutput = \"/dev/null\"\n";
    return path;
}

struct WindowRun {
    double seconds = 0;
    int filled = 0;
};

// A fresh window, shown and settled, with the first `rows` addresses in its table; the clock runs
// from the click on 爬取详情 until the job has returned.
WindowRun windowCrawl(const std::vector<std::string>& urls, int rows)
{
    QTemporaryDir runDir;
    MainWindow window(runDir.path().toStdString());
    window.show();
    JobTable& table = window.jobTable();
    {
        JobTable::Batch batch(table);
        for (int i = 0; i < rows; ++i) table.setCellText(table.insertRow(), JobColumn::pageUrl, urls[i]);
    }
    QApplication::processEvents();
    auto* button = window.findChild<QPushButton*>(QStringLiteral("CrawlDetailsButton"));
    WindowRun run;
    const double start = wallSeconds();
    button->click();
    run.seconds = wallSeconds() - start;
    for (int r = 0; r < rows; ++r) run.filled += !table.cellText(r, JobColumn::education).empty();
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    // The page names the site in its links; any base does for the crawl.
    const std::string page = postingPage("https://127.0.0.1");
    NginxSite site(page);
    if (!site.running()) {
        std::fprintf(stderr, "the local nginx site did not start: %s\n", site.failure().c_str());
        return 1;
    }
    std::vector<std::string> urls;
    for (int i = 0; i < kRows; ++i) urls.push_back(site.url("/job/" + std::to_string(100000 + i) + ".html"));
    const std::string allConfig = writeCurlConfig(urls, urls.size(), "all");
    const std::string oneConfig = writeCurlConfig(urls, 1, "one");

    // Both sides once before the runs that count: the page in the server's cache, the window's
    // fonts and styles loaded.
    curlSeconds(oneConfig);
    windowCrawl(urls, 1);

    std::vector<double> curlAll, curlOne, windowAll, windowOne, perAddressRatio, wholeRatio;
    int filled = kRows;
    bool oneFilled = true;
    for (int run = 0; run < runs; ++run) {
        curlOne.push_back(curlSeconds(oneConfig));
        curlAll.push_back(curlSeconds(allConfig));
        const WindowRun one = windowCrawl(urls, 1);
        windowOne.push_back(one.seconds);
        oneFilled = oneFilled && one.filled == 1;
        const WindowRun all = windowCrawl(urls, kRows);
        windowAll.push_back(all.seconds);
        filled = std::min(filled, all.filled);
        const double curlPer = (curlAll.back() - curlOne.back()) / (kRows - 1);
        const double windowPer = (windowAll.back() - windowOne.back()) / (kRows - 1);
        perAddressRatio.push_back(windowPer / curlPer);
        wholeRatio.push_back(windowAll.back() / curlAll.back());
    }
    std::remove(allConfig.c_str());
    std::remove(oneConfig.c_str());

    auto perAddressMs = [](const std::vector<double>& all, const std::vector<double>& one) {
        std::vector<double> ms;
        for (std::size_t i = 0; i < all.size(); ++i) ms.push_back((all[i] - one[i]) * 1000 / (kRows - 1));
        return ms;
    };
    std::printf("detail crawl through the window, %d rows, posting page %zu bytes, nginx over HTTPS; %d runs\n", kRows,
                page.size(), runs);
    std::printf("  rows filled (fewest of the runs)        %d of %d; the one-row crawls %s\n", filled, kRows,
                oneFilled ? "filled their row" : "did NOT all fill their row");
    std::printf("                                          min / median / max\n");
    std::printf("  curl, 2000 addresses, whole run     s   %s\n", formatSpread(spreadOf(curlAll), "%.3f").c_str());
    std::printf("  curl, 1 address, whole run          s   %s\n", formatSpread(spreadOf(curlOne), "%.3f").c_str());
    std::printf("  window, 2000 rows, click to end     s   %s\n", formatSpread(spreadOf(windowAll), "%.3f").c_str());
    std::printf("  window, 1 row, click to end         s   %s\n", formatSpread(spreadOf(windowOne), "%.3f").c_str());
    std::printf("  curl per further address           ms   %s\n",
                formatSpread(spreadOf(perAddressMs(curlAll, curlOne)), "%.3f").c_str());
    std::printf("  window per further row             ms   %s\n",
                formatSpread(spreadOf(perAddressMs(windowAll, windowOne)), "%.3f").c_str());
    std::printf("  ratio window / curl, per address        %s   (goal <= 1.3)\n",
                formatSpread(spreadOf(perAddressRatio), "%.2f").c_str());
    std::printf("  ratio window / curl, whole runs         %s\n", formatSpread(spreadOf(wholeRatio), "%.2f").c_str());
    return filled == kRows && oneFilled ? 0 : 1;
}
