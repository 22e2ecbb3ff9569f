// Loading, cleaning, saving and exporting a large table through the real window (offscreen), as
// the user does it: a data file chosen in the file list, then 数据清洗, 保存 (the name typed into
// the input box, the message box answered), 导出CSV (the path chosen in the save dialog) and
// 撤销 (the cleaning undone: the rows as loaded come back). The dialogs are answered by the
// benchmark as soon as they are up.
//
// While each job runs, a timer due every 10 ms records the longest time between two of its ticks:
// the longest the window could not answer (goal: under 100 ms). Each job's time (wall and the
// process's CPU time), the peak memory it added and the table's memory after it are printed
// against the bytes of the table's cells.
//
// Usage: window_jobs_bench [rows...] [--runs n]   (default 1000000 3000000, 3 runs each)

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "bench/window/window_bench_util.h"
#include "data/data_file.h"
#include "data/job_table.h"
#include "tests/support/memory_bytes.h"
#include "text/gbk_codec.h"

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr const char* kFileName = "bench.txt";

std::vector<Text> gbkList(const std::vector<const char*>& utf8)
{
    std::vector<Text> out;
    for (const char* s : utf8) out.push_back(text::fromUtf8(s));
    return out;
}

// Rows as the two crawls leave them: salaries per month or year (some distinct ranges),
// headcounts, education, districts, titles with parts cleaning cuts off, industries with
// alternatives, experience ranges, two addresses. About one row in thirteen holds a salary,
// headcount or education that makes cleaning delete it.
void fillCrawledRows(JobTable& table, int rows)
{
    std::mt19937 random(20240315);
    const std::vector<Text> salaries = gbkList(
        {"6-8千/月", "1-1.5万/月", "10-20万/年", "4.5-6千/月", "0.8-1万/月", "15-25万/年", "2-3万/月", "8千-1.2万/月"});
    const std::vector<Text> deletedSalaries = gbkList({"150元/天", ""});
    const Text thousandsPerMonth = text::fromUtf8("千/月");
    const std::vector<Text> companies = gbkList({"山东浪潮软件股份有限公司", "济南某某信息技术有限公司",
                                                 "青岛海尔智家股份有限公司", "烟台东方电子信息产业集团"});
    const std::vector<Text> sizes = gbkList({"50-150人", "150-500人", "少于50人", "1000-5000人", ""});
    const std::vector<Text> types = gbkList({"民营公司", "国企", "合资", "", "外资（欧美）", "上市公司"});
    const std::vector<Text> headcounts = gbkList({"招3人", "招1人", "招10人", "招5人"});
    const std::vector<Text> deletedHeadcounts = gbkList({"招若干人", ""});
    const std::vector<Text> education = gbkList({"本科", "大专", "硕士", "中专/中技"});
    const std::vector<Text> deletedEducation = gbkList({"", "招2人"});
    const std::vector<Text> cities = gbkList({"济南-历下区", "青岛", "烟台-芝罘区", "济南-高新区", "潍坊"});
    const std::vector<Text> titles =
        gbkList({"Java开发工程师（济南）", "高级工程师-济南", "实习生/软件", "测试 开发工程师", "设计师助理(实习生)",
                 "销售代表", "产品经理/项目经理", "运维\\实施工程师"});
    const std::vector<Text> industries = gbkList(
        {"计算机软件", "互联网/电子商务", "通信/电信运营(增值服务)", "", "电子技术/半导体/集成电路", "教育/培训/院校"});
    const std::vector<Text> experience =
        gbkList({"1年经验", "3-4年经验", "5-7年经验", "无工作经验", "", "10年以上经验", "在校生/应届生"});
    auto pick = [&random](const std::vector<Text>& v) -> const Text& { return v[random() % v.size()]; };
    auto pickRarely = [&random, &pick](const std::vector<Text>& usual, const std::vector<Text>& rare) -> const Text& {
        return random() % 40 == 0 ? pick(rare) : pick(usual);
    };

    table.reserve(rows);
    JobTable::Batch batch(table);
    std::vector<std::string_view> cells(JobTable::kColumnCount);
    for (int r = 0; r < rows; ++r) {
        const unsigned id = random() % 10000000;
        Text salary = pickRarely(salaries, deletedSalaries);
        if (random() % 4 == 0 && std::find(salaries.begin(), salaries.end(), salary) != salaries.end()) {
            // Some hundred distinct ranges besides the common ones.
            const int lo = static_cast<int>(random() % 30) + 2;
            salary =
                std::to_string(lo) + "-" + std::to_string(lo + static_cast<int>(random() % 8) + 1) + thousandsPerMonth;
        }
        const Text company = pick(companies) + std::to_string(id % 997);
        const Text pageUrl = "https://jobs.51job.com/jinan-lxq/" + std::to_string(100000000 + id) + ".html?s=01&t=0";
        const Text companyUrl = "https://jobs.51job.com/all/co" + std::to_string(5000000 + id % 99991) + ".html";
        const Text date = "03-" + std::to_string(10 + r % 18);
        cells = {date,
                 salary,
                 company,
                 pick(sizes),
                 pick(types),
                 pickRarely(headcounts, deletedHeadcounts),
                 pickRarely(education, deletedEducation),
                 pick(cities),
                 pageUrl,
                 companyUrl,
                 pick(titles),
                 pick(industries),
                 pick(experience)};
        table.appendRow(cells);
    }
}

std::size_t cellBytes(const JobTable& table)
{
    std::size_t bytes = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < JobTable::kColumnCount; ++c) bytes += table.cellView(r, c).size();
    }
    return bytes;
}

std::size_t fileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

enum Job { kLoad, kClean, kSave, kExport, kUndo, kJobCount };
const char* const kJobNames[kJobCount] = {"load", "clean", "save", "export", "undo"};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct JobFigures {
    double seconds = 0;
    double cpuSeconds = 0;      // the whole process's, the window's thread and its helpers
    double tableBytes = 0;      // the table's memoryUsage after the job
    double longestStallMs = 0;
    double addedPeakBytes = 0;  // peak resident set during the job less the one before it
    double cellBytes = 0;       // the table's cell bytes before or after the job, the more
    double cellsAfter = 0;      // the table's cell bytes after the job
};

// One job through the window: its time, the longest stall of the event loop while it ran and the
// memory it added at its peak.
JobFigures measure(MainWindow& window, const std::function<void()>& start)
{
    JobFigures f;
    const double cellsBefore = static_cast<double>(cellBytes(window.jobTable()));
    QApplication::processEvents();
    StallMeter meter;
    resetPeakResident();
    const std::size_t before = residentBytes();
    meter.start();
    const double cpu0 = processCpuSeconds();
    const double t0 = wallSeconds();
    start();
    f.seconds = wallSeconds() - t0;
    f.cpuSeconds = processCpuSeconds() - cpu0;
    meter.stop();
    f.tableBytes = static_cast<double>(window.jobTable().memoryUsage());
    f.longestStallMs = meter.longestGapMs();
    f.addedPeakBytes = static_cast<double>(peakResidentBytes()) - static_cast<double>(before);
    f.cellsAfter = static_cast<double>(cellBytes(window.jobTable()));
    f.cellBytes = std::max(cellsBefore, f.cellsAfter);
    return f;
}

QPushButton* button(MainWindow& window, const char* name)
{
    return window.findChild<QPushButton*>(QLatin1String(name));
}

struct RunResult {
    JobFigures jobs[kJobCount];
    int rowsLoaded = 0;
    int rowsCleaned = 0;
    std::size_t fileBytes = 0;
    bool ok = true;
};

// One pass of the four jobs over `rows` rows in a fresh window and a fresh data folder.
RunResult runOnce(const std::string& fileBytes)
{
    RunResult result;
    QTemporaryDir runDir;
    MainWindow window(runDir.path().toStdString());
    window.show();
    const std::string dataDir = window.dataDirectory();
    std::ofstream(dataDir + "/" + kFileName, std::ios::binary) << fileBytes;
    result.fileBytes = fileBytes.size();
    button(window, "RefreshButton")->click();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("DataFileList"));
    const QList<QListWidgetItem*> found = list->findItems(QLatin1String(kFileName), Qt::MatchExactly);
    if (found.size() != 1) {
        std::fprintf(stderr, "the data file is not in the window's list\n");
        result.ok = false;
        return result;
    }

    // Choosing the file in the list loads it.
    result.jobs[kLoad] = measure(window, [&] { list->setCurrentItem(found.first()); });
    result.rowsLoaded = window.jobTable().rowCount();

    result.jobs[kClean] = measure(window, [&] { button(window, "CleanButton")->click(); });
    result.rowsCleaned = window.jobTable().rowCount();

    QString saveMessage;
    answerNextModal<QInputDialog>([&saveMessage](QInputDialog* box) {
        box->setTextValue(QStringLiteral("saved"));
        answerNextModal<QMessageBox>([&saveMessage](QMessageBox* message) {
            saveMessage = message->text();
            message->button(QMessageBox::Ok)->click();
        });
        box->accept();
    });
    result.jobs[kSave] = measure(window, [&] { button(window, "SaveButton")->click(); });
    if (fileSize(dataDir + "/saved.txt") == 0) {
        std::fprintf(stderr, "saving wrote nothing (message: %s)\n", saveMessage.toUtf8().constData());
        result.ok = false;
    }

    const QString csvPath = runDir.path() + QStringLiteral("/export.csv");
    answerNextModal<QFileDialog>([csvPath](QFileDialog* box) {
        box->selectFile(csvPath);
        static_cast<QDialog*>(box)->accept();
    });
    result.jobs[kExport] = measure(window, [&] { button(window, "ExportCsvButton")->click(); });
    if (fileSize(csvPath.toStdString()) == 0) {
        std::fprintf(stderr, "exporting wrote nothing\n");
        result.ok = false;
    }
    result.jobs[kUndo] = measure(window, [&] { window.undoAction()->trigger(); });
    if (window.jobTable().rowCount() != result.rowsLoaded) {
        std::fprintf(stderr, "undo gave %d rows, not %d\n", window.jobTable().rowCount(), result.rowsLoaded);
        result.ok = false;
    }
    if (window.jobRunning()) result.ok = false;
    return result;
}

void report(int rows, const std::vector<RunResult>& runs)
{
    const RunResult& first = runs.front();
    std::printf("\n%d rows: data file %.1f MB, %d rows after cleaning; %zu runs, min / median / max\n", rows,
                first.fileBytes / kMegabyte, first.rowsCleaned, runs.size());
    std::printf("  job      time s                 CPU s                  longest stall ms       cells MB   "
                "peak added / cell bytes   table after / cell bytes\n");
    for (int j = 0; j < kJobCount; ++j) {
        std::vector<double> seconds, cpu, stalls, memory, table;
        for (const RunResult& r : runs) {
            seconds.push_back(r.jobs[j].seconds);
            cpu.push_back(r.jobs[j].cpuSeconds);
            stalls.push_back(r.jobs[j].longestStallMs);
            memory.push_back(r.jobs[j].addedPeakBytes / std::max(1.0, r.jobs[j].cellBytes));
            table.push_back(r.jobs[j].tableBytes / std::max(1.0, r.jobs[j].cellsAfter));
        }
        std::printf("  %-7s  %-21s  %-21s  %-21s  %8.1f   %-24s  %s\n", kJobNames[j],
                    formatSpread(spreadOf(seconds), "%.3f").c_str(), formatSpread(spreadOf(cpu), "%.3f").c_str(),
                    formatSpread(spreadOf(stalls), "%.0f").c_str(), first.jobs[j].cellBytes / kMegabyte,
                    formatSpread(spreadOf(memory), "%.2f").c_str(), formatSpread(spreadOf(table), "%.3f").c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::atoi(arg.c_str()) > 0) {
            sizes.push_back(std::atoi(arg.c_str()));
        }
    }
    if (sizes.empty()) sizes = {1000000, 3000000};

    std::printf("load, clean, save, export and undo through the window; goal: no stall of 100 ms or more\n");
    bool ok = true;
    for (int rows : sizes) {
        std::string fileBytes;
        {
            JobTable table;
            fillCrawledRows(table, rows);
            fileBytes = dataFileBytes(table);
        }
        std::vector<RunResult> results;
        for (int run = 0; run < runs; ++run) {
            results.push_back(runOnce(fileBytes));
            ok = ok && results.back().ok && results.back().rowsLoaded == rows;
        }
        report(rows, results);
    }
    return ok ? 0 : 1;
}
