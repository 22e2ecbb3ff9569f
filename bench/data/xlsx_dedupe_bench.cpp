// Speed of the Excel export and of duplicate removal at 1,000,000 rows of cleaned-looking cells
// (and at a tenth of that, to show the growth).
//
// - Excel export: wall time (min/median/max of three runs), the longest time the window would
//   have waited for its turn, and the growth of the peak resident memory during the export
//   (libxlsxwriter's constant-memory mode: it must not grow with the rows). Baseline:
//   libxlsxwriter alone writing the same cells (converted to UTF-8 on the way) in the same mode,
//   with no window turns, cuts or widths.
// - 去重: wall time (min/median/max of three runs) and the longest wait for a turn. Baseline: the
//   plain way, a std::unordered_set of copied addresses.
//
// Usage: xlsx_dedupe_bench [rows] [excel|dedupe]   (default 1000000, both)

#include <sys/stat.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/dedupe.h"
#include "data/job_table.h"
#include "data/xlsx_export.h"
#include "text/gbk_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// A Host that answers the path question and measures the gaps between the window's turns.
class BenchHost : public Host {
public:
    std::string exportPath;
    std::vector<Text> log;
    std::vector<Text> messages;
    Clock::time_point last = Clock::now();
    double longestGap = 0;

    void start()
    {
        last = Clock::now();
        longestGap = 0;
    }
    void processPendingMessages() override
    {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
    }
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
    Text keyword() const override { return "java"; }
    std::optional<std::string> chooseSaveFile(const Text&, const Text&, const Text&) override { return exportPath; }
    std::string runDirectory() const override { return "."; }
    std::string dataDirectory() const override { return "."; }

protected:
    void writeLog(const Text& line) override { log.push_back(line); }
    bool askText(const Text&, Text&) override { return false; }
    void showMessage(const Text& message) override { messages.push_back(message); }
    bool askQuestion(const Text&) override { return false; }
};

std::vector<Text> gbkList(const std::vector<const char*>& utf8)
{
    std::vector<Text> out;
    for (const char* s : utf8) out.push_back(text::fromUtf8(s));
    return out;
}

// Rows as a cleaning leaves them: numbers in the salary, headcount and experience columns,
// Chinese names and places, two addresses per row. Addresses repeat now and then (about one row
// in eight names a posting seen before) and a few are empty.
void fillCleaned(JobTable& table, int rows, unsigned seed)
{
    std::mt19937 random(seed);
    const std::vector<Text> salaries = {"7000", "12500", "16666.7", "1875", "9000", "17500", "1.25e+006", "5250"};
    const std::vector<Text> companies = gbkList({"山东浪潮软件股份有限公司", "济南某某信息技术有限公司",
                                                 "青岛海尔智家股份有限公司", "烟台东方电子信息产业集团"});
    const std::vector<Text> sizes = gbkList({"50-150", "150-500", "少于50人", "1000-5000"});
    const std::vector<Text> types = gbkList({"民营公司", "国企", "合资", "外资（欧美）"});
    const std::vector<Text> headcounts = {"3", "1", "10", "5", ""};
    const std::vector<Text> education = gbkList({"本科", "大专", "硕士", "中专/中技"});
    const std::vector<Text> cities = gbkList({"济南", "青岛", "烟台", "潍坊"});
    const std::vector<Text> titles =
        gbkList({"Java开发工程师", "高级工程师", "实习生", "测试", "销售代表", "产品经理"});
    const std::vector<Text> industries = gbkList({"计算机软件", "互联网", "通信/电信运营", "电子技术", "教育"});
    const std::vector<Text> experience = {"1", "3.5", "6", "0", "10", "2", ""};
    auto pick = [&random](const std::vector<Text>& v) -> const Text& { return v[random() % v.size()]; };
    table.deleteAllRows();
    table.reserve(rows);
    JobTable::Batch batch(table);
    std::vector<std::string_view> cells(JobTable::kColumnCount);
    const unsigned span = static_cast<unsigned>(rows) / 8 * 7 + 1;
    for (int r = 0; r < rows; ++r) {
        const unsigned id = random() % 8 == 0 ? random() % span : static_cast<unsigned>(r);
        const Text company = pick(companies) + std::to_string(id % 997);
        const Text pageUrl = random() % 100 == 0 ? Text()
                                                 : "https://jobs.51job.com/jinan-lxq/" +
                                                       std::to_string(100000000 + id) + ".html?s=01&t=0";
        const Text companyUrl = "https://jobs.51job.com/all/co" + std::to_string(5000000 + id % 99991) + ".html";
        cells[0] = "03-15";
        cells[1] = pick(salaries);
        cells[2] = company;
        cells[3] = pick(sizes);
        cells[4] = pick(types);
        cells[5] = pick(headcounts);
        cells[6] = pick(education);
        cells[7] = pick(cities);
        cells[8] = pageUrl;
        cells[9] = companyUrl;
        cells[10] = pick(titles);
        cells[11] = pick(industries);
        cells[12] = pick(experience);
        table.appendRow(cells);
    }
}

double seconds(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Resident memory now and at its peak since the last reset, in MB.
double statusMb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return 0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// libxlsxwriter alone: the same cells, UTF-8, the same mode, all on one thread.
void plainLibxlsxwriter(const JobTable& table, const std::string& path)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "sheet");
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), text::toUtf8(JobTable::columnTitle(c)).c_str(),
                               nullptr);
    }
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            const std::string_view cell = table.cellView(r, c);
            if (cell.empty()) continue;
            if (c == 1 || c == 5 || c == 12) {
                worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                       std::strtod(std::string(cell).c_str(), nullptr), nullptr);
            } else {
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                       text::toUtf8(cell).c_str(), nullptr);
            }
        }
    }
    workbook_close(workbook);
}

std::size_t fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

void benchExcel(int rows, int runs)
{
    JobTable table;
    fillCleaned(table, rows, 7);
    const std::string path = "xlsx_bench_out.xlsx";
    BenchHost host;
    host.exportPath = path;
    std::vector<double> ours;
    std::vector<double> gaps;
    double growth = 0;
    for (int run = 0; run < runs; ++run) {
        const double before = statusMb("VmRSS:");
        resetPeakMemory();
        host.start();
        ours.push_back(seconds([&] { exportExcel(host, table); }));
        gaps.push_back(host.longestGap);
        growth = std::max(growth, statusMb("VmHWM:") - before);
    }
    const std::size_t bytes = fileSize(path);
    std::vector<double> plain;
    for (int run = 0; run < runs; ++run)
        plain.push_back(seconds([&] { plainLibxlsxwriter(table, "xlsx_bench_plain.xlsx"); }));
    std::remove("xlsx_bench_plain.xlsx");
    std::remove(path.c_str());
    const Spread o = spread(ours);
    const Spread p = spread(plain);
    const Spread g = spread(gaps);
    std::printf("Excel export, %d rows (%.1f MB file, table %.0f MB): %.2f / %.2f / %.2f s (min/median/max)%s\n", rows,
                bytes / 1048576.0, table.memoryUsage() / 1048576.0, o.min, o.median, o.max,
                rows >= 1000000 ? (o.median < 8 ? "  goal < 8 s: met" : "  goal < 8 s: NOT met") : "");
    std::printf("  libxlsxwriter alone: %.2f / %.2f / %.2f s; ours / alone: %.2f x\n", p.min, p.median, p.max,
                o.median / p.median);
    std::printf("  longest wait for the window's turn: %.1f / %.1f / %.1f ms\n", g.min * 1000, g.median * 1000,
                g.max * 1000);
    std::printf("  peak resident memory growth during the export: %.1f MB\n", growth);
    if (!host.messages.empty()) std::printf("  FAILED: %s\n", text::toUtf8(host.messages.back()).c_str());
}

void benchDedupe(int rows, int runs)
{
    std::vector<double> ours;
    std::vector<double> plain;
    std::vector<double> gaps;
    int removed = 0;
    for (int run = 0; run < runs; ++run) {
        JobTable table;
        fillCleaned(table, rows, 11);
        plain.push_back(seconds([&] {
            std::unordered_set<std::string> seen;
            seen.reserve(static_cast<std::size_t>(rows));
            int duplicates = 0;
            for (int r = 0; r < table.rowCount(); ++r)
                duplicates += !seen.insert(table.cellText(r, JobColumn::pageUrl)).second;
            if (duplicates < 0) std::printf("?");
        }));
        BenchHost host;
        host.start();
        const int before = table.rowCount();
        ours.push_back(seconds([&] { dedupeJobTable(host, table); }));
        gaps.push_back(host.longestGap);
        removed = before - table.rowCount();
    }
    const Spread o = spread(ours);
    const Spread p = spread(plain);
    const Spread g = spread(gaps);
    std::printf("去重, %d rows (%d removed): %.3f / %.3f / %.3f s (min/median/max)%s\n", rows, removed, o.min, o.median,
                o.max, rows >= 1000000 ? (o.median < 0.5 ? "  goal < 0.5 s: met" : "  goal < 0.5 s: NOT met") : "");
    std::printf("  a set of copied addresses: %.3f / %.3f / %.3f s; ours / copies: %.2f x\n", p.min, p.median, p.max,
                o.median / p.median);
    std::printf("  longest wait for the window's turn: %.1f / %.1f / %.1f ms\n", g.min * 1000, g.median * 1000,
                g.max * 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string only = argc > 2 ? argv[2] : "";
    if (only.empty() || only == "excel") {
        benchExcel(rows / 10, 3);
        benchExcel(rows, 3);
    }
    if (only.empty() || only == "dedupe") {
        benchDedupe(rows / 10, 3);
        benchDedupe(rows, 3);
    }
    return 0;
}
