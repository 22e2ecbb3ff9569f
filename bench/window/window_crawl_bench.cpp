// The detail crawl through the real window, clicked as the user clicks 爬取详情, over 2,000 rows
// whose addresses name posting pages of about 60 KB on a local nginx HTTPS site, next to the curl
// tool fetching the same 2,000 addresses from the same server in one invocation.
//
// The window runs on an X display of the benchmark's own (Xvfb with openbox managing it), so it
// pays what it pays on a desktop: the X connection, input-method queries to the focused widget,
// painting through the server. --offscreen runs it on Qt's offscreen platform instead.
//
// Both sides pay one TLS handshake and their start-up in every run. To compare the cost per
// address alone, each side also runs with one address (curl: one invocation of one address; the
// window: a fresh window crawling one row), and the cost of the 1,999 further addresses is
// compared: (T(2000) - T(1)) / 1999 on each side, for the wall clock and for the CPU time (the
// window's process against curl's). The whole runs are printed too.
//
// Usage: window_crawl_bench [pairs] [--offscreen]   (default 5 pairs; curl and the window alternate)

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "bench/window/nginx_site.h"
#include "bench/window/window_bench_util.h"
#include "bench/window/x_display.h"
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

// CPU seconds (user and system) of this process, or of its children that have been waited for.
double cpuSeconds(int who)
{
    rusage use{};
    getrusage(who, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpu = 0;        // the program's own CPU time
    double serverCpu = 0;  // the X server's, while the window ran
    int filled = 0;
};

// curl fetching every address in one invocation (HTTP/1.1, one kept connection).
Run curlRun(const std::string& configFile)
{
    Run run;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const double start = wallSeconds();
    const int status = std::system(("curl -sk --http1.1 --fail -K " + configFile + " >/dev/null").c_str());
    run.seconds = wallSeconds() - start;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (status != 0) std::fprintf(stderr, "curl ended with status %d\n", status);
    return run;
}

std::string writeCurlConfig(const std::vector<std::string>& urls, std::size_t count, const std::string& name)
{
    const std::string path = "/tmp/window_crawl_bench_" + std::to_string(getpid()) + "_" + name + ".txt";
    std::ofstream out(path);
    for (std::size_t i = 0; i < count; ++i) out << "url = \"" << urls[i] << "\"\noutput = \"/dev/null\"\n";
    return path;
}

// A fresh window, shown and settled, with the first `rows` addresses in its table; the clock runs
// from the click on 爬取详情 until the job has returned.
Run windowCrawl(const std::vector<std::string>& urls, int rows, const XDisplay* display)
{
    QTemporaryDir runDir;
    MainWindow window(runDir.path().toStdString());
    window.show();
    window.activateWindow();
    JobTable& table = window.jobTable();
    {
        JobTable::Batch batch(table);
        for (int i = 0; i < rows; ++i) table.setCellText(table.insertRow(), JobColumn::pageUrl, urls[i]);
    }
    // Settled: mapped, focused and painted.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        usleep(5000);
    }
    auto* button = window.findChild<QPushButton*>(QStringLiteral("CrawlDetailsButton"));
    Run run;
    const double serverBefore = display ? display->serverCpuSeconds() : 0;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const double start = wallSeconds();
    button->click();
    run.seconds = wallSeconds() - start;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    run.serverCpu = display ? display->serverCpuSeconds() - serverBefore : 0;
    for (int r = 0; r < rows; ++r) run.filled += !table.cellText(r, JobColumn::education).empty();
    return run;
}

// Per further address in ms: (T(all) - T(one)) / (rows - 1), run by run.
std::vector<double> perAddressMs(const std::vector<Run>& all, const std::vector<Run>& one, double Run::*field)
{
    std::vector<double> ms;
    for (std::size_t i = 0; i < all.size(); ++i) ms.push_back((all[i].*field - one[i].*field) * 1000 / (kRows - 1));
    return ms;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

std::vector<double> field(const std::vector<Run>& runs, double Run::*f)
{
    std::vector<double> values;
    for (const Run& r : runs) values.push_back(r.*f);
    return values;
}

// The load of the machine over the last minute, as /proc/loadavg gives it.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv)
{
    int pairs = 5;
    bool offscreen = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            offscreen = true;
        else
            pairs = std::max(1, std::atoi(argv[i]));
    }
    std::unique_ptr<XDisplay> display;
    if (offscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        display = std::make_unique<XDisplay>();
        if (!display->running()) {
            std::fprintf(stderr, "no X display: %s\n", display->failure().c_str());
            return 1;
        }
        qputenv("DISPLAY", display->name().c_str());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication app(argc, argv);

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
    curlRun(oneConfig);
    windowCrawl(urls, 1, display.get());

    const std::string loadBefore = loadAverage();
    std::vector<Run> curlAll, curlOne, windowAll, windowOne;
    int filled = kRows;
    bool oneFilled = true;
    for (int pair = 0; pair < pairs; ++pair) {
        curlOne.push_back(curlRun(oneConfig));
        curlAll.push_back(curlRun(allConfig));
        windowOne.push_back(windowCrawl(urls, 1, display.get()));
        oneFilled = oneFilled && windowOne.back().filled == 1;
        windowAll.push_back(windowCrawl(urls, kRows, display.get()));
        filled = std::min(filled, windowAll.back().filled);
    }
    const std::string loadAfter = loadAverage();
    std::remove(allConfig.c_str());
    std::remove(oneConfig.c_str());

    const std::vector<double> curlMs = perAddressMs(curlAll, curlOne, &Run::seconds);
    const std::vector<double> windowMs = perAddressMs(windowAll, windowOne, &Run::seconds);
    const std::vector<double> curlCpuMs = perAddressMs(curlAll, curlOne, &Run::cpu);
    const std::vector<double> windowCpuMs = perAddressMs(windowAll, windowOne, &Run::cpu);
    const std::vector<double> serverCpuMs = perAddressMs(windowAll, windowOne, &Run::serverCpu);
    auto show = [](const std::vector<double>& values, const char* format) {
        return formatSpread(spreadOf(values), format);
    };

    std::printf("detail crawl through the window (%s), %d rows, posting page %zu bytes, nginx over HTTPS; "
                "%d pairs\n",
                offscreen ? "offscreen" : ("Xvfb " + display->name() + " with openbox").c_str(), kRows, page.size(),
                pairs);
    std::printf("  machine: %ld cores, load average %s before the pairs, %s after\n", sysconf(_SC_NPROCESSORS_ONLN),
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("  rows filled (fewest of the runs)        %d of %d; the one-row crawls %s\n", filled, kRows,
                oneFilled ? "filled their row" : "did NOT all fill their row");
    std::printf("                                          min / median / max\n");
    std::printf("  curl, 2000 addresses, whole run     s   %s\n", show(field(curlAll, &Run::seconds), "%.3f").c_str());
    std::printf("  curl, 1 address, whole run          s   %s\n", show(field(curlOne, &Run::seconds), "%.3f").c_str());
    std::printf("  window, 2000 rows, click to end     s   %s\n", show(field(windowAll, &Run::seconds), "%.3f").c_str());
    std::printf("  window, 1 row, click to end         s   %s\n", show(field(windowOne, &Run::seconds), "%.3f").c_str());
    std::printf("  curl per further address           ms   %s\n", show(curlMs, "%.3f").c_str());
    std::printf("  window per further row             ms   %s\n", show(windowMs, "%.3f").c_str());
    std::printf("  ratio window / curl, per address        %s   (goal: median <= 1.2)\n",
                show(ratios(windowMs, curlMs), "%.2f").c_str());
    std::printf("  ratio window / curl, whole runs         %s\n",
                show(ratios(field(windowAll, &Run::seconds), field(curlAll, &Run::seconds)), "%.2f").c_str());
    std::printf("  CPU: curl per further address       ms   %s\n", show(curlCpuMs, "%.3f").c_str());
    std::printf("  CPU: window per further row         ms   %s\n", show(windowCpuMs, "%.3f").c_str());
    std::printf("  CPU ratio window / curl                 %s   (goal: median <= 1.3)\n",
                show(ratios(windowCpuMs, curlCpuMs), "%.2f").c_str());
    if (display) std::printf("  CPU: X server per further row       ms   %s\n", show(serverCpuMs, "%.3f").c_str());
    return filled == kRows && oneFilled ? 0 : 1;
}
