// The job table with its view attached, at a million rows: appending them in one batch,
// deleting them all, painting one screenful, and the memory they take; sorting by a column,
// a search keystroke, copying rows, the view's index memory, and the steps of a cleaning's end
// (the deletion sweep, the model reset, the repaint) with the longest time the window's event
// loop went unanswered. Each figure is printed with its ratio against a baseline measured in the
// same run (the store alone, or a small table).
//
// Run on Qt's offscreen platform: QT_QPA_PLATFORM=offscreen ./table_view_bench [rows]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "app/job_table_model.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "data/job_table.h"
#include "host/job_pacer.h"
#include "text/gbk_codec.h"

namespace {

constexpr int kDefaultRows = 1000000;
constexpr int kPaintRepeats = 30;
constexpr double kAppendGoalSeconds = 2.0;
constexpr double kDeleteGoalSeconds = 0.2;
constexpr double kPaintGoalMs = 16.0;
constexpr double kMemoryGoalRatio = 2.5;
constexpr double kSortGoalSeconds = 1.0;
constexpr double kStallGoalMs = 100.0;
constexpr double kSearchGoalMs = 150.0;
constexpr double kCopyGoalSeconds = 1.0;
constexpr double kIndexGoalBytesPerRow = 8.0;
constexpr int kCopyRows = 100000;
// How long the window's loop runs after a cleaning's end while its stalls are measured.
constexpr double kSettleSeconds = 1.0;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Cells as the crawls leave them: Chinese names and places, salaries, two addresses per row.
class RowMaker {
public:
    RowMaker()
    {
        for (const char* s : {"青岛海纳云智能系统有限公司", "济南浪潮数字科技股份有限公司", "烟台某某软件技术有限公司",
                              "潍坊歌尔信息技术有限公司", "山东高速信联科技股份有限公司"})
            companies_.push_back(text::fromUtf8(s));
        for (const char* s : {"Java开发工程师", "高级Java后端工程师（微服务）", "Java软件工程师", "Java架构师"})
            titles_.push_back(text::fromUtf8(s));
        for (const char* s : {"1-1.5万/月", "8千-1.2万/月", "15-25万/年", "150元/天"})
            salaries_.push_back(text::fromUtf8(s));
        for (const char* s : {"青岛-崂山区", "济南-高新区", "烟台", "潍坊-奎文区"})
            cities_.push_back(text::fromUtf8(s));
        for (const char* s : {"民营公司", "上市公司", "国企", "外资（欧美）"}) types_.push_back(text::fromUtf8(s));
        for (const char* s : {"计算机软件", "互联网/电子商务", "通信/电信/网络设备"})
            industries_.push_back(text::fromUtf8(s));
        for (const char* s : {"本科", "大专", "硕士"}) educations_.push_back(text::fromUtf8(s));
        for (const char* s : {"招2人", "招若干人", "招5人"}) headcounts_.push_back(text::fromUtf8(s));
        for (const char* s : {"3-4年经验", "1年经验", "无需经验", "5-7年经验"})
            experiences_.push_back(text::fromUtf8(s));
    }

    // The cells of row i; valid until the next call.
    const std::vector<std::string_view>& row(int i)
    {
        std::snprintf(date_, sizeof date_, "%02d-%02d", 1 + i % 12, 1 + i % 28);
        std::snprintf(pageUrl_, sizeof pageUrl_, "https://jobs.51job.com/qingdao-lsq/%d.html?s=sou_sou_soulb&t=0_0",
                      120000000 + i);
        std::snprintf(companyUrl_, sizeof companyUrl_, "https://jobs.51job.com/all/co%d.html", 3000000 + i / 7);
        // Cleaned salaries (one monthly figure) and some 100,000 different company names.
        std::snprintf(salary_, sizeof salary_, "%d",
                      3000 + static_cast<int>((static_cast<unsigned>(i) * 7919u) % 27000u));
        company_ = companies_[i % companies_.size()];
        company_.insert(company_.size() / 2, std::to_string((static_cast<unsigned long long>(i) * 104729u) % 20011u));
        cells_ = {date_,
                  salary_,
                  company_,
                  "150-500",
                  types_[i % types_.size()],
                  headcounts_[i % headcounts_.size()],
                  educations_[i % educations_.size()],
                  cities_[i % cities_.size()],
                  pageUrl_,
                  companyUrl_,
                  titles_[i % titles_.size()],
                  industries_[i % industries_.size()],
                  experiences_[i % experiences_.size()]};
        return cells_;
    }

    static std::size_t bytesOf(const std::vector<std::string_view>& cells)
    {
        std::size_t n = 0;
        for (std::string_view c : cells) n += c.size();
        return n;
    }

private:
    std::vector<Text> companies_, titles_, salaries_, cities_, types_, industries_, educations_, headcounts_,
        experiences_;
    char date_[16];
    char pageUrl_[128];
    char companyUrl_[96];
    char salary_[16];
    std::string company_;
    std::vector<std::string_view> cells_;
};

// Appends rows in one batch; returns the cells' bytes. notifySeconds: the time the batch's end
// took (the listener hearing of the rows).
std::size_t appendRows(JobTable& table, int rows, double* notifySeconds = nullptr)
{
    RowMaker maker;
    std::size_t bytes = 0;
    table.beginBatch();
    table.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string_view>& cells = maker.row(i);
        bytes += RowMaker::bytesOf(cells);
        table.appendRow(cells);
    }
    const auto start = Clock::now();
    table.endBatch();
    if (notifySeconds) *notifySeconds = secondsSince(start);
    return bytes;
}

void setUpView(QTableView& view)
{
    view.resize(1048, 704);
    view.show();
    QCoreApplication::processEvents();
}

// Watches the event loop: a timer every few ms notes how late it comes.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
            clock_.restart();
        });
    }
    void start()
    {
        longest_ = 0;
        clock_.start();
        timer_.start(kTickMs);
    }
    // The longest gap between two turns of the loop, in ms (the tick itself taken off).
    double stop()
    {
        timer_.stop();
        longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
        return std::max(0.0, longest_ - kTickMs);
    }

private:
    static constexpr int kTickMs = 2;
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

// Time (s) from asking for a sort until it is shown, and the longest stall (ms) meanwhile.
std::pair<double, double> timeSort(JobViewModel& rows, QTableView& view, int column)
{
    StallWatch watch;
    watch.start();
    const auto start = Clock::now();
    rows.setSort(column, Qt::AscendingOrder);
    while (rows.sortPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    view.viewport()->repaint();
    const double seconds = secondsSince(start);
    const double stall = watch.stop();
    return {seconds, stall};
}

// Median time of painting the view's viewport into an image, in ms.
double paintMs(QTableView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < kPaintRepeats; ++i) {
        const auto start = Clock::now();
        view.viewport()->render(&image);
        times.push_back(secondsSince(start) * 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Time (ms) of one search keystroke: the search, the model reset and the repaint.
double timeSearch(JobViewModel& rows, QTableView& view, const QString& text)
{
    const auto start = Clock::now();
    rows.setSearchText(text);
    while (rows.searchPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    view.viewport()->repaint();
    return secondsSince(start) * 1000.0;
}

void report(const char* what, double value, const char* unit, double baseline, double goal)
{
    std::printf("%-44s %10.3f %-3s  baseline %10.3f %-3s  ratio %6.2f  goal <= %.3g %s  %s\n", what, value, unit,
                baseline, unit, baseline > 0 ? value / baseline : 0.0, goal, unit, value <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    std::printf("rows: %d\n", rows);

    // With the view attached.
    JobTable table;
    JobTableModel model(table);
    JobTableView view(model);
    auto& shown = *qobject_cast<JobViewModel*>(view.model());
    setUpView(view);

    malloc_trim(0);
    const std::size_t rssBefore = residentBytes();
    auto start = Clock::now();
    auto start2 = start;
    double notifySeconds = 0;
    const std::size_t cellBytes = appendRows(table, rows, &notifySeconds);
    start2 = Clock::now();
    QCoreApplication::processEvents();
    const double layoutSeconds = secondsSince(start2);
    const double appendSeconds = secondsSince(start);
    const std::size_t rssDelta = residentBytes() - rssBefore;
    const std::size_t storeBytes = table.memoryUsage();

    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const double paintBig = paintMs(view);
    // For comparison: Qt's stock delegate on the same screenful.
    QAbstractItemDelegate* ours = view.itemDelegate();
    QStyledItemDelegate stock;
    view.setItemDelegate(&stock);
    const double paintStock = paintMs(view);
    view.setItemDelegate(ours);

    // The first paint of a character may make the font system look for a font that has it, which
    // takes far longer than painting: paint the table's top once before anything is timed.
    view.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    paintMs(view);

    // Sorting (ascending, from the table's order), with the window's loop watched.
    const auto [sortSalary, sortSalaryStall] = timeSort(shown, view, JobColumn::salary);
    const std::size_t sortedIndexBytes = shown.indexBytes();
    shown.setSort(-1, Qt::AscendingOrder);
    const auto [sortCompany, sortCompanyStall] = timeSort(shown, view, JobColumn::companyName);
    shown.setSort(-1, Qt::AscendingOrder);

    // Search keystrokes: typing "java" one letter at a time, then a Chinese name, then no match.
    double searchWorst = 0;
    std::string searchTimes;
    for (const char* typed : {"j", "ja", "jav", "java", "青岛", "青岛海", "zzzz"}) {
        const double ms = timeSearch(shown, view, QString::fromUtf8(typed));
        searchTimes +=
            std::string(searchTimes.empty() ? "" : ", ") + typed + " " + std::to_string(static_cast<int>(ms));
        searchWorst = std::max(searchWorst, ms);
    }
    // Under a sort, every row matching: the index at its largest.
    timeSort(shown, view, JobColumn::salary);
    const double searchSorted = timeSearch(shown, view, QStringLiteral("https"));
    const std::size_t fullIndexBytes = shown.indexBytes();
    timeSearch(shown, view, QString());
    shown.setSort(-1, Qt::AscendingOrder);

    // Copying the first 100,000 rows.
    const int copyRows = std::min(rows, kCopyRows);
    view.selectionModel()->select(
        QItemSelection(shown.index(0, 0), shown.index(copyRows - 1, JobTable::kColumnCount - 1)),
        QItemSelectionModel::Select);
    start = Clock::now();
    view.copySelection();
    while (view.copying()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double copySeconds = secondsSince(start);
    const std::size_t copiedChars = static_cast<std::size_t>(QApplication::clipboard()->text().size());
    view.clearSelection();
    QApplication::clipboard()->clear();

    // A cleaning's end: the sweep deleting every other row inside its batch (announcing the
    // reset), the batch's end (the model reset), then the repaint.
    std::vector<char> doomed(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; i += 2) doomed[i] = 1;
    table.beginBatch();
    start = Clock::now();
    table.deleteRows(doomed);
    const double sweepMs = secondsSince(start) * 1000.0;
    start = Clock::now();
    table.endBatch();
    const double resetMs = secondsSince(start) * 1000.0;
    // The job then tidies the table (paced in a job; here in one go, to see its whole cost).
    JobPacer unpaced;
    start = Clock::now();
    table.tidy(unpaced);
    const double tidyMs = secondsSince(start) * 1000.0;
    // The window's loop runs on (it repaints) while it is watched.
    StallWatch watch;
    watch.start();
    start = Clock::now();
    while (secondsSince(start) < kSettleSeconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double sweepStall = watch.stop();
    start = Clock::now();
    view.viewport()->repaint();
    const double repaintMs = secondsSince(start) * 1000.0;

    start = Clock::now();
    table.deleteAllRows();
    QCoreApplication::processEvents();
    const double deleteSeconds = secondsSince(start);

    // Baselines: the store alone, and a view over one screenful of rows. The freed rows go back
    // to the system first, so that the baseline pays for fresh memory as the first run did.
    malloc_trim(0);
    JobTable alone;
    start = Clock::now();
    appendRows(alone, rows);
    const double appendAloneSeconds = secondsSince(start);
    std::vector<char> aloneDoomed(doomed);
    start = Clock::now();
    alone.deleteRows(aloneDoomed);
    const double sweepAloneMs = secondsSince(start) * 1000.0;
    start = Clock::now();
    alone.deleteAllRows();
    const double deleteAloneSeconds = secondsSince(start);

    appendRows(table, 40);
    QCoreApplication::processEvents();
    const double paintSmall = paintMs(view);
    const auto [sortSmall, sortSmallStall] = timeSort(shown, view, JobColumn::companyName);
    shown.setSort(-1, Qt::AscendingOrder);
    const double searchSmall = timeSearch(shown, view, QStringLiteral("java"));
    timeSearch(shown, view, QString());
    view.selectAll();
    start = Clock::now();
    view.copySelection();
    while (view.copying()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double copySmall = secondsSince(start) * double(copyRows) / 40.0;

    std::printf("cell bytes: %.1f MB, store: %.1f MB, RSS growth: %.1f MB\n", cellBytes / 1e6, storeBytes / 1e6,
                rssDelta / 1e6);
    report("append in one batch, view attached", appendSeconds, "s", appendAloneSeconds, kAppendGoalSeconds);
    std::printf("  of which the view hearing of the rows %.3f s, its next event round %.3f s\n", notifySeconds,
                layoutSeconds);
    report("deleteAllRows, view attached", deleteSeconds, "s", deleteAloneSeconds, kDeleteGoalSeconds);
    report("paint one screenful at all rows", paintBig, "ms", paintSmall, kPaintGoalMs);
    report("  the same with Qt's stock delegate", paintStock, "ms", paintSmall, kPaintGoalMs);
    report("store bytes / cell bytes", double(storeBytes) / double(cellBytes), "x", 1.0, kMemoryGoalRatio);
    report("RSS growth / cell bytes", double(rssDelta) / double(cellBytes), "x", 1.0, kMemoryGoalRatio);
    report("sort by salary (numbers)", sortSalary, "s", sortSmall, kSortGoalSeconds);
    report("  longest stall of the window meanwhile", sortSalaryStall, "ms", sortSmallStall, kStallGoalMs);
    report("sort by company name (pinyin)", sortCompany, "s", sortSmall, kSortGoalSeconds);
    report("  longest stall of the window meanwhile", sortCompanyStall, "ms", sortSmallStall, kStallGoalMs);
    report("search keystroke, worst of 7", searchWorst, "ms", searchSmall, kSearchGoalMs);
    std::printf("  each keystroke, ms: %s\n", searchTimes.c_str());
    report("search keystroke under a sort, all match", searchSorted, "ms", searchSmall, kSearchGoalMs);
    report("view index bytes / row, sorted", double(sortedIndexBytes) / rows, "B", 0.0, kIndexGoalBytesPerRow);
    report("view index bytes / row, sorted + search", double(fullIndexBytes) / rows, "B", 0.0, kIndexGoalBytesPerRow);
    std::printf("copied %d rows, %.1f M characters\n", copyRows, copiedChars / 1e6);
    report("copy 100,000 selected rows", copySeconds, "s", copySmall, kCopyGoalSeconds);
    report("cleaning's end: the deletion sweep", sweepMs, "ms", sweepAloneMs, kStallGoalMs);
    report("cleaning's end: the model reset", resetMs, "ms", 0.0, kStallGoalMs);
    std::printf("cleaning's end: tidying the table, whole (a job paces it): %.1f ms\n", tidyMs);
    report("cleaning's end: longest stall in the next 1 s", sweepStall, "ms", 0.0, kStallGoalMs);
    report("cleaning's end: a repaint after it", repaintMs, "ms", paintSmall, kStallGoalMs);
    return 0;
}
