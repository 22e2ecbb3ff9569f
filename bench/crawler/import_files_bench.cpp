// 导入网页 of 1,000 saved files of 50 postings each, per kind of file: search-API answers (.json),
// result pages of the older markup (.html, GBK) and result pages with the search-result object
// (.html, UTF-8). For each: the wall time of importFiles (three runs: min / median / max), the
// longest time the window would wait between two chances to process its events, and as a
// baseline the time to read the same files' bytes alone.
// Goal: under 2 s per 1,000 files, no wait over 100 ms. The machine's load is printed first: on a
// busy machine the CPU time (both threads) tells what the import itself costs.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crawler/import_files.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kPostings = 50;
constexpr int kRuns = 3;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class PumpTimingHost : public FakeHost {
public:
    double longestGapMs = 0;
    // Public so that main can set it to the import's start; the gap up to the first pump then
    // counts too.
    double last = 0;
    void processPendingMessages() override
    {
        const double t = now();
        // While last is still 0, the first call only records its time. main sets last before each
        // import, so in this program every call is measured.
        if (last > 0) longestGapMs = std::max(longestGapMs, (t - last) * 1000);
        last = t;
    }

protected:
    // Log lines are dropped, so nothing is written per imported row.
    void writeLog(const Text&) override {}
};

std::string apiFile(int file)
{
    std::string s = R"({"status":"1","message":"","resultbody":{"searchType":"2","job":{"totalCount":"5000","items":[)";
    for (int i = 0; i < kPostings; ++i) {
        const std::string id = std::to_string(file * kPostings + i);
        if (i) s += ",";
        s += R"({"jobId":")" + id + R"(","jobType":"0","jobName":"Java开发工程师（中级）","jobTags":["五险一金","带薪年假","定期体检"],)"
             R"("jobAreaCode":"120200","jobAreaString":"济南·历下区","hrefAreaPinYin":"jinan","jobHref":"https://jobs.51job.com/jinan-lxq/)" +
             id + R"(.html?s=sou_sou_soulb&t=0_0","provideSalaryString":"1-1.5万","issueDateString":"2024-04-28 16:34:48",)"
                  R"("confirmDateString":"2024-04-28 16:34:48","workYear":"4","workYearString":"3-4年","degreeString":"本科",)"
                  R"("industryType1Str":"计算机软件","jobNumString":"2","companyName":"浪潮软件","fullCompanyName":"山东浪潮软件股份有限公司",)"
                  R"("companyLogo":"https://img01.51jobcdn.com/im/2009/logo/default.png","companyTypeString":"已上市",)"
                  R"("companySizeString":"1000-5000人","companyIndustryType1Str":"计算机软件","companyHref":"https://jobs.51job.com/all/co)" +
             id + R"(.html","jobDescribe":"负责公司核心业务系统的设计与开发，参与需求分析与技术方案评审。"})";
    }
    // Closes the items array, then the job, resultbody and outer objects.
    return s + R"(]}}})";
}

std::string olderPage(int file)
{
    std::string s = "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
                    "</head>\r\n<body>\r\n<div class=\"dw_table\" id=\"resultList\">\r\n";
    for (int i = 0; i < kPostings; ++i) {
        const std::string id = std::to_string(file * kPostings + i);
        s += "    <div class=\"el\">\r\n        <p class=\"t1 \">\r\n            <em class=\"check\" name=\"delivery_em\" "
             "onclick=\"checkboxClick(this)\"></em>\r\n            <input class=\"checkbox\" type=\"checkbox\" "
             "name=\"delivery_jobid\" value=\"" +
             id +
             "\" jt=\"0\" style=\"display:none\" />\r\n            <span>\r\n                <a target=\"_blank\" "
             "title=\"Java开发工程师\" href=\"https://jobs.51job.com/jinan/" +
             id + ".html?s=01&t=0\"  onmousedown=\"jobview('" + id +
             "');\">\r\n                    Java开发工程师                </a>\r\n            </span>\r\n"
             "                                                                    </p>\r\n"
             "        <span class=\"t2\"><a target=\"_blank\" title=\"山东浪潮软件股份有限公司\" "
             "href=\"https://jobs.51job.com/all/co" +
             id +
             ".html\">山东浪潮软件股份有限公司</a></span>\r\n        <span class=\"t3\">济南-历下区</span>\r\n"
             "        <span class=\"t4\">1-1.5万/月</span>\r\n        <span class=\"t5\">04-28</span>\r\n    </div>\r\n";
    }
    return text::fromUtf8(s + "</div>\r\n<div class=\"p_in\"><span class=\"td\">共20页，到第</span></div>\r\n</body>\r\n</html>\r\n");
}

std::string searchResultPage(int file)
{
    std::string s = "<!DOCTYPE html><html><head><meta charset=\"gbk\"></head><body><div id=\"app\"></div>\n"
                    "<script type=\"text/javascript\">\nwindow.__SEARCH_RESULT__ = {\"top_ads\":[],\"engine_jds\":[";
    for (int i = 0; i < kPostings; ++i) {
        const std::string id = std::to_string(file * kPostings + i);
        if (i) s += ",";
        s += R"({"type":"engine_jds","jt":"0","jobid":")" + id + R"(","job_href":"https:\/\/jobs.51job.com\/jinan\/)" + id +
             R"(.html?s=01&t=0","job_name":"Java\u5f00\u53d1\u5de5\u7a0b\u5e08","company_href":"https:\/\/jobs.51job.com\/all\/co)" + id +
             R"(.html","company_name":"山东浪潮软件股份有限公司","providesalary_text":"1-1.5万\/月","workarea":"120200",)"
             R"("workarea_text":"济南·历下区","updatedate":"04-28","companytype_text":"上市公司","jobwelf":"五险一金 带薪年假",)"
             R"("attribute_text":["济南·历下区","3-4年经验","本科","招2人"],"companysize_text":"1000-5000人","companyind_text":"计算机软件"})";
    }
    return s + "],\"total_page\":\"20\",\"curr_page\":\"1\"}\n</script></body></html>\n";
}

// A label for printing, the extension of the saved files and the generator that builds one file's
// content from its number.
struct Kind {
    const char* name;
    const char* extension;
    std::string (*make)(int);
};

// CPU time of the whole process (both the job's thread and the reading thread): on a machine busy
// with other work, what the wall time would be on an idle one is at most this.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    // The directory name carries the process id, so two runs at once write to different
    // directories.
    const fs::path root = fs::temp_directory_path() / ("jc_import_bench_" + std::to_string(::getpid()));
    const Kind kinds[] = {{"search-API answers (.json)", ".json", apiFile},
                          {"older markup pages (.html, GBK)", ".html", olderPage},
                          {"search-result object pages (.html)", ".html", searchResultPage}};
    double load[3] = {0, 0, 0};
    // getloadavg returns the number of samples it filled, or -1. Only the one-minute figure is
    // printed.
    if (getloadavg(load, 3) > 0) std::printf("load average %.2f\n", load[0]);
    bool met = true;
    for (const Kind& kind : kinds) {
        // Emptied and recreated for each kind. Both page kinds use .html and the same names 0000
        // to 0999, so importFiles sees only the current kind's 1,000 files.
        fs::remove_all(root);
        fs::create_directories(root);
        std::vector<std::string> paths;
        std::size_t bytes = 0;
        for (int f = 0; f < kFiles; ++f) {
            char name[32];
            // "%04d" gives 0000.json to 0999.html, well within the 32 bytes.
            std::snprintf(name, sizeof name, "%04d%s", f, kind.extension);
            const std::string content = kind.make(f);
            bytes += content.size();
            // Binary mode writes the bytes unchanged, CR LF pairs included.
            std::ofstream((root / name).string(), std::ios::binary) << content;
            paths.push_back((root / name).string());
        }
        std::vector<double> times;
        std::vector<double> readTimes;
        std::vector<double> cpuTimes;
        double gap = 0;
        int added = 0;
        for (int run = 0; run < kRuns; ++run) {
            // Baseline: reading every file's bytes in full, timed in the same run just before the
            // import.
            double t0 = now();
            std::size_t read = 0;
            for (const std::string& p : paths) {
                std::ifstream in(p, std::ios::binary);
                read += std::string(std::istreambuf_iterator<char>(in), {}).size();
            }
            readTimes.push_back(now() - t0);
            // A byte count different from what was written ends the program with 2, apart from the
            // 1 that means a goal was missed.
            if (read != bytes) return 2;

            PumpTimingHost host;
            JobTable table;
            t0 = now();
            const double c0 = cpuSeconds();
            // Starts the gap clock at the import's start rather than at the first pump.
            host.last = t0;
            // The directory is the only path given; importFiles finds the files inside it.
            const ImportCounts counts = importFiles(host, table, {root.string()});
            times.push_back(now() - t0);
            cpuTimes.push_back(cpuSeconds() - c0);
            // The longest gap is taken over all runs; added keeps only the last run's count.
            gap = std::max(gap, host.longestGapMs);
            added = counts.added;
        }
        const double med = median(times);
        std::printf("%s: %d files, %.1f MB, %d rows added\n", kind.name, kFiles, bytes / 1e6, added);
        std::printf("  import      min %.3f s  median %.3f s  max %.3f s   (goal < 2 s)\n",
                    *std::min_element(times.begin(), times.end()), med, *std::max_element(times.begin(), times.end()));
        std::printf("  CPU time    min %.3f s  median %.3f s  max %.3f s\n", *std::min_element(cpuTimes.begin(), cpuTimes.end()),
                    median(cpuTimes), *std::max_element(cpuTimes.begin(), cpuTimes.end()));
        std::printf("  read alone  median %.3f s   ratio %.1f x\n", median(readTimes), med / median(readTimes));
        std::printf("  longest wait between event turns %.1f ms   (goal < 100 ms)\n", gap);
        // A kind meets its goals when all 50,000 postings were added, its slowest run stayed under
        // 2 s and no gap reached 100 ms. One miss in any kind fails the whole program.
        met = met && added == kFiles * kPostings && *std::max_element(times.begin(), times.end()) < 2.0 && gap < 100;
    }
    fs::remove_all(root);
    std::printf(met ? "goals met\n" : "GOALS NOT MET\n");
    // Exits with 0 only when every kind met its goals.
    return met ? 0 : 1;
}
