// Text benchmarks.
//
// 1. The list crawl's posting pattern over a realistic 100 KB GBK result page with 50 postings:
//    GBK -> UTF-16, RegexMatcher::execute, and all nine groups of every match read back as GBK.
//    Baseline: Python 3's re doing the same work (decode, findall with IGNORECASE, encode the
//    groups) on the same page, run by this program. Goal: ours at most a third of Python's.
// 2. A 10 MB GBK text to UTF-16 and back, against one glibc iconv converter over the whole text.
//
// Prints figures only; speed never makes it fail.

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "text/gbk_codec.h"
#include "text/regex_matcher.h"
#include "text/text.h"

namespace {

constexpr int kPostings = 50;
constexpr size_t kPageBytes = 100 * 1024;
// Timings are the best of several batches: the machine is shared, and the best batch is the
// one least disturbed by others.
constexpr int kBatches = 7;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string blanks(int n)
{
    return std::string(static_cast<size_t>(n), ' ');
}

// The posting pattern of the list crawl: nine lines joined by CR LF, 435 bytes.
std::string postingPattern()
{
    const std::string crlf = "\r\n";
    return blanks(1) + "<span>" + crlf + blanks(16) +
           "<a target=\"_blank\" title=\"(.*?)\" href=\"(.*?)\"  onmousedown=\"\">" + crlf + blanks(20) + "(.*?)" +
           blanks(16) + "</a>" + crlf + blanks(12) + "</span>" + crlf + blanks(68) + "</p>" + crlf + blanks(8) +
           "<span class=\"t2\"><a target=\"_blank\" title=\"(.*?)\" href=\"(.*?)\">(.*?)</a></span>" + crlf +
           blanks(8) + "<span class=\"t3\">(.*?)</span>" + crlf + blanks(8) + "<span class=\"t4\">(.*?)</span>" + crlf +
           blanks(8) + "<span class=\"t5\">(.*?)</span>";
}

// One posting as the result page writes it (the part the pattern matches plus its frame).
std::string posting(int i)
{
    const std::string crlf = "\r\n";
    const char* titles[] = {"Java开发工程师", "高级Java工程师（电商方向）", "JAVA软件开发", "后端开发工程师（Java）",
                            "Java架构师"};
    const char* companies[] = {"济南某某信息技术有限公司", "青岛海纳科技股份有限公司", "山东浪潮软件集团有限公司",
                               "烟台华信网络科技有限公司", "潍坊新程数据服务有限公司"};
    const char* cities[] = {"济南-历下区", "青岛-市南区", "济南", "烟台-莱山区", "潍坊"};
    const char* salaries[] = {"6-8千/月", "1-1.5万/月", "15-25万/年", "4.5-6千/月", ""};
    const std::string title = titles[i % 5];
    const std::string company = companies[i % 5];
    const std::string id = std::to_string(110000000 + i * 7919);
    std::string s;
    s += "    <div class=\"el\">" + crlf;
    s += "        <p class=\"t1 \">" + crlf;
    s += "            <em class=\"check\" name=\"delivery_em\" onclick=\"checkboxClick(this)\"></em>" + crlf;
    s += "            <input class=\"checkbox\" type=\"checkbox\" name=\"delivery_jobid\" value=\"" + id +
         "\" jt=\"0\" style=\"display:none\" />" + crlf;
    s += blanks(11);
    s += blanks(1) + "<span>" + crlf;
    s += blanks(16) + "<a target=\"_blank\" title=\"" + title + "\" href=\"https://jobs.example.com/jinan/" + id +
         ".html?s=01&t=0\"  onmousedown=\"\">" + crlf;
    s += blanks(20) + title + blanks(16) + "</a>" + crlf;
    s += blanks(12) + "</span>" + crlf;
    s += blanks(68) + "</p>" + crlf;
    s += blanks(8) + "<span class=\"t2\"><a target=\"_blank\" title=\"" + company +
         "\" href=\"https://jobs.example.com/all/co" + id + ".html\">" + company + "</a></span>" + crlf;
    s += blanks(8) + "<span class=\"t3\">" + cities[i % 5] + "</span>" + crlf;
    s += blanks(8) + "<span class=\"t4\">" + salaries[i % 5] + "</span>" + crlf;
    s += blanks(8) + "<span class=\"t5\">12-" + std::to_string(10 + i % 20) + "</span>" + crlf;
    s += "    </div>" + crlf;
    // The page's own clutter between postings: hidden detail blocks, scripts, tags.
    s += "    <div class=\"el_detail\" style=\"display:none\"><p>岗位职责：负责公司核心业务系统的设计与开发，"
         "参与需求分析、技术方案评审；任职要求：本科及以上学历，三年以上Java开发经验，熟悉Spring、MyBatis、"
         "MySQL、Redis、消息队列等常用技术，具备良好的沟通能力和团队合作精神。</p>"
         "<p>福利：五险一金、带薪年假、定期体检、节日福利、员工旅游、绩效奖金、餐饮补贴、交通补助。</p></div>" +
         crlf;
    s += "    <script type=\"text/javascript\">window.__jobinfo && window.__jobinfo.push({id:'" + id +
         "',pos:" + std::to_string(i) + ",src:'list'});</script>" + crlf;
    return s;
}

// A GBK result page of at least targetBytes: head, page count, 50 postings, navigation.
Text resultPage(size_t targetBytes)
{
    const std::string crlf = "\r\n";
    std::string head = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">" + crlf +
                       "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + crlf +
                       "<title>【java招聘，求职】-前程无忧</title>" + crlf;
    // Style sheets and scripts of the page head.
    for (int k = 0; k < 40; ++k)
        head += "<link rel=\"stylesheet\" href=\"//static.example.com/css/search/list_" + std::to_string(k) +
                ".css?20190603\" type=\"text/css\" />" + crlf;
    head += "</head><body>" + crlf + "<div class=\"dw_page\"><span class=\"td\">共12页，到第</span></div>" + crlf;
    Text page = text::fromUtf8(head);
    for (int i = 0; i < kPostings; ++i) page += text::fromUtf8(posting(i));
    // Navigation and footer up to the wanted size.
    const Text tail = text::fromUtf8("</body></html>" + crlf);
    int k = 0;
    while (page.size() + tail.size() < targetBytes) {
        ++k;
        page += text::fromUtf8("<li><a href=\"https://search.example.com/list/120000,000000,0000,00,9,99,java,2," +
                               std::to_string(k) + ".html\">第" + std::to_string(k) +
                               "页</a> 热门搜索：济南Java 青岛Java 烟台软件工程师</li>" + crlf);
    }
    return page + tail;
}

// Runs Python 3's re over the page file and returns its seconds per run (or < 0).
double pythonSecondsPerRun(const std::string& pagePath, const std::string& patternPath, int runs, int* matches)
{
    const char* script =
        "import re, sys, time\n"
        "page = open(sys.argv[1], 'rb').read()\n"
        "pattern = open(sys.argv[2], 'rb').read().decode('gbk')\n"
        "runs = int(sys.argv[3])\n"
        "batches = int(sys.argv[4])\n"
        "found = 0\n"
        "best = None\n"
        "for _ in range(batches):\n"
        "    t0 = time.perf_counter()\n"
        "    for _ in range(runs):\n"
        "        text = page.decode('gbk')\n"
        "        rows = [[g.encode('gbk') for g in m] for m in re.findall(pattern, text, re.IGNORECASE)]\n"
        "        found = len(rows)\n"
        "    t = (time.perf_counter() - t0) / runs\n"
        "    best = t if best is None else min(best, t)\n"
        "print(best, found)\n";
    char scriptPath[] = "/tmp/jc_text_bench_XXXXXX";
    const int fd = mkstemp(scriptPath);
    if (fd < 0) return -1;
    if (write(fd, script, std::char_traits<char>::length(script)) < 0) {
        close(fd);
        return -1;
    }
    close(fd);
    const std::string command = "python3 " + std::string(scriptPath) + " " + pagePath + " " + patternPath + " " +
                                std::to_string(runs) + " " + std::to_string(kBatches);
    double seconds = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "%lf %d", &seconds, matches) != 2) seconds = -1;
        pclose(p);
    }
    unlink(scriptPath);
    return seconds;
}

std::string writeTemp(const std::string& bytes)
{
    char path[] = "/tmp/jc_text_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::string();
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return ok ? std::string(path) : std::string();
}

void benchPostingPattern()
{
    const Text pattern = text::fromUtf8(postingPattern());
    const Text page = resultPage(kPageBytes);
    std::printf("posting pattern: %d bytes; result page: %d bytes GBK, %d postings\n", text::length(pattern),
                text::length(page), kPostings);

    // Ours: conversion, execute and all nine groups of every match read back, as the crawl does
    // it: a fresh matcher per page, and one subject for the whole crawl that each page is
    // converted into.
    const int runs = 100;
    int ourMatches = 0;
    size_t sink = 0;
    double ours = 1e9;
    RegexSubject subject;
    for (int b = 0; b < kBatches; ++b) {
        const auto t0 = Clock::now();
        for (int r = 0; r < runs; ++r) {
            RegexMatcher m;
            subject.assign(page);
            m.execute(pattern, subject);
            ourMatches = m.matchCount();
            for (int j = 1; j <= ourMatches; ++j)
                for (int k = 1; k <= 9; ++k) sink += m.groupText(j, k).size();
        }
        ours = std::min(ours, secondsSince(t0) / runs);
    }
    std::printf("  ours:   %8.1f us per page (%d matches, %zu group bytes)\n", ours * 1e6, ourMatches,
                sink / (runs * kBatches));

    const std::string pagePath = writeTemp(page);
    const std::string patternPath = writeTemp(pattern);
    int pyMatches = 0;
    const double python =
        pagePath.empty() || patternPath.empty() ? -1 : pythonSecondsPerRun(pagePath, patternPath, 50, &pyMatches);
    if (!pagePath.empty()) unlink(pagePath.c_str());
    if (!patternPath.empty()) unlink(patternPath.c_str());
    if (python <= 0) {
        std::printf("  python: not available\n");
        return;
    }
    std::printf("  python: %8.1f us per page (%d matches)\n", python * 1e6, pyMatches);
    std::printf("  ratio ours/python: %.3f (goal <= 0.333)\n", ours / python);
}

void benchConversion()
{
    // 10 MB of typical page text: Chinese with ASCII markup in between.
    const Text unit = text::fromUtf8(
        "<td class=\"t3\">济南-历下区</td><td>岗位职责：负责系统设计与开发，"
        "熟悉Java、Spring、MySQL；五险一金，带薪年假。</td>\r\n");
    Text big;
    const size_t size = 10 * 1024 * 1024;
    big.reserve(size + unit.size());
    while (big.size() < size) big += unit;
    const double mb = static_cast<double>(big.size()) / (1024.0 * 1024.0);

    // Each figure is the best of kBatches single conversions.
    auto best = [](auto&& convert) {
        double t = 1e9;
        for (int b = 0; b < kBatches; ++b) {
            const auto t0 = Clock::now();
            convert();
            t = std::min(t, secondsSince(t0));
        }
        return t;
    };
    std::u16string wide;
    Text back;
    const double toWide = best([&] { wide = text::toUtf16(big); });
    const double toGbk = best([&] { back = text::fromUtf16(wide); });
    const bool same = back == big;

    // Baseline: glibc iconv, one converter over the whole text each way.
    std::string wideBytes(big.size() * 2 + 16, '\0');
    std::string gbkBytes(big.size() + 16, '\0');
    size_t wideLength = 0;
    const double iconvToWide = best([&] {
        iconv_t cd = iconv_open("UTF-16LE", "CP936");
        char* in = big.data();
        size_t inLeft = big.size();
        char* out = wideBytes.data();
        size_t outLeft = wideBytes.size();
        iconv(cd, &in, &inLeft, &out, &outLeft);
        wideLength = wideBytes.size() - outLeft;
        iconv_close(cd);
    });
    const double iconvToGbk = best([&] {
        iconv_t cd = iconv_open("CP936", "UTF-16LE");
        char* in = wideBytes.data();
        size_t inLeft = wideLength;
        char* out = gbkBytes.data();
        size_t outLeft = gbkBytes.size();
        iconv(cd, &in, &inLeft, &out, &outLeft);
        iconv_close(cd);
    });

    std::printf("10 MB GBK text (%.1f MB, round trip %s):\n", mb, same ? "exact" : "DIFFERENT");
    std::printf("  GBK -> UTF-16: %7.1f MB/s   iconv: %7.1f MB/s   ratio %.2f\n", mb / toWide, mb / iconvToWide,
                iconvToWide / toWide);
    std::printf("  UTF-16 -> GBK: %7.1f MB/s   iconv: %7.1f MB/s   ratio %.2f\n", mb / toGbk, mb / iconvToGbk,
                iconvToGbk / toGbk);
    std::printf("  (ratio = our speed / iconv's speed)\n");
}

}  // namespace

// Optional argument "pattern" or "conversion" runs one part only.
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "pattern") benchPostingPattern();
    if (only.empty() || only == "conversion") benchConversion();
    return 0;
}
