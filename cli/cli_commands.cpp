/*
 * Implements the command-line subcommands as jobs run against a ConsoleHost. Each command turns a
 * name into a path with dataFilePath, loads the file into a JobTable through loadTable and writes
 * it back through storeTable. Both helpers put the reason on standard error and return false,
 * which the command maps to kExitFailed. A stop becomes kExitStopped, either through stoppedOrDone
 * or an explicit stopRequested check. Crawl and details attach a HistoryRecorder to the host for
 * the job and flush and detach it before storing. Export and stats read the host's kept messages
 * and refusals afterwards to tell success from failure.
 */
#include "cli/cli_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include <sys/stat.h>

#include "crawler/detail_crawl.h"
#include "crawler/import_files.h"
#include "crawler/list_crawl.h"
#include "data/csv_export.h"
#include "data/data_cleaning.h"
#include "data/data_file.h"
#include "data/dedupe.h"
#include "data/file_io.h"
#include "data/xlsx_export.h"
#include "history/history_jobs.h"
#include "history/history_recorder.h"
#include "host/job_pacer.h"
#include "settings/crawl_settings_file.h"
#include "stats/job_statistics.h"
#include "stats/statistics_table.h"
#include "text/gbk_codec.h"

namespace {

constexpr const char* kDataFileExtension = ".txt";
// Column holding each row's posting address, used to spot rows already present when appending.
constexpr int kPageUrlColumn = 8;

// fail always passes two strings, so a format with a single %s simply ignores the second one.
constexpr const char* kCannotRead = "无法读取 %s：%s\n";
constexpr const char* kCannotWrite = "无法写入 %s：%s\n";
constexpr const char* kFileExists = "文件已存在：%s（加 --force 覆盖，或用 --append 追加）\n";
constexpr const char* kStatsFileExists = "文件已存在：%s（加 --force 覆盖）\n";
constexpr const char* kWritten = "已写入：%s（%d条）\n";
constexpr const char* kAppendSkipped = "追加：跳过已有的%d条\n";
constexpr const char* kFailed = "%s\n";
constexpr const char* kNoSuchFile = "文件不存在";

// True for any existing entry, a folder included.
bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string utf8(const Text& gbk)
{
    std::string text = text::toUtf8(gbk);
    // Removes the CR of each CR LF, leaving the LF. The search resumes at the same index because
    // erase shifts the rest left.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

void fail(const char* format, const std::string& a, const std::string& b = std::string())
{
    std::fprintf(stderr, format, a.c_str(), b.c_str());
}

// Reads the data file into the table; false, the reason on standard error, when it can't.
bool loadTable(ConsoleHost& host, const std::string& path, JobTable& table)
{
    // readDataFile reports into the host through a pacer built on it.
    JobPacer pacer(host);
    const Result read = readDataFile(path, table, pacer);
    if (!read) {
        // (For a file to write, a missing one means its folder is missing.)
        fail(kCannotRead, path, read.error() == ENOENT ? kNoSuchFile : utf8(read.reason()));
        return false;
    }
    return true;
}

// Writes the table to path as a data file, logging where to; false, the reason on standard
// error, when it can't.
bool storeTable(ConsoleHost& host, const JobTable& table, const std::string& path)
{
    JobPacer pacer(host);
    if (const Result written = writeDataFile(path, table, pacer); !written) {
        fail(kCannotWrite, path, utf8(written.reason()));
        return false;
    }
    // On success the path and row count go to standard output and are flushed at once.
    std::printf(kWritten, path.c_str(), table.rowCount());
    std::fflush(stdout);
    return true;
}

HistoryRecorder::Options recorderOptions(const ConsoleHost& host)
{
    HistoryRecorder::Options options;
    options.where = historyLocation(host);
    return options;
}

int stoppedOrDone(const ConsoleHost& host)
{
    return host.stopRequested() ? kExitStopped : kExitDone;
}

// The name a crawl without -o writes to: the first keyword and the time, in the data folder.
std::string crawlFileName(const std::string& keyword)
{
    // A '/' becomes '_' so a keyword cannot name a folder, and a leading '.' becomes '_' so the
    // file is not hidden. For example, "c/c++" gives "c_c++_YYYYmmdd-HHMMSS", and dataFilePath
    // then adds ".txt".
    std::string name = keyword;
    std::replace(name.begin(), name.end(), '/', '_');
    if (!name.empty() && name.front() == '.') name.front() = '_';
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "_%Y%m%d-%H%M%S", &local);
    return name + stamp;
}

// Deletes the rows from first on whose posting address an earlier row (before first) has.
int dropRowsAlreadyPresent(JobTable& table, int first)
{
    // The views point into the table's cells. They stay valid because the table is not changed
    // until deleteRows, after their last use.
    std::unordered_set<std::string_view> known;
    for (int row = 0; row < first; ++row) {
        const std::string_view url = table.cellView(row, kPageUrlColumn);
        // Rows without an address never count as duplicates.
        if (!url.empty()) known.insert(url);
    }
    std::vector<char> doomed(static_cast<std::size_t>(table.rowCount()), 0);
    int count = 0;
    // Only rows before first are compared against, so duplicates among the new rows themselves are
    // kept.
    for (int row = first; row < table.rowCount(); ++row) {
        const std::string_view url = table.cellView(row, kPageUrlColumn);
        if (!url.empty() && known.count(url)) {
            doomed[static_cast<std::size_t>(row)] = 1;
            ++count;
        }
    }
    // Each doomed flag marks one row. All flagged rows are deleted in one call, and the count is
    // what runCrawl reports.
    if (count > 0) table.deleteRows(doomed);
    return count;
}

// How many columns a UTF-8 text takes on a terminal: wide (East Asian) characters two.
int displayWidth(const std::string& text)
{
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: below 0x80 is 1 byte, below 0xE0 is 2, below
        // 0xF0 is 3, otherwise 4. Three- and four-byte characters count as two columns, so "北京" (6
        // bytes) has width 4.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return width;
}

// The statistics table with its columns lined up, each line ended by "\n".
std::string alignedTable(const StatisticsTable& table)
{
    std::vector<std::vector<std::string>> cells;
    std::vector<int> widths;
    // First pass: each column's width is the widest cell in it. Lines may have different numbers
    // of cells, so widths grows as longer lines appear.
    for (const std::vector<Text>& line : table) {
        std::vector<std::string> texts;
        for (std::size_t c = 0; c < line.size(); ++c) {
            texts.push_back(utf8(line[c]));
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], displayWidth(texts.back()));
        }
        cells.push_back(std::move(texts));
    }
    std::string out;
    for (const std::vector<std::string>& line : cells) {
        std::string text;
        for (std::size_t c = 0; c < line.size(); ++c) {
            if (c > 0) text += "  ";
            text += line[c];
            // Every cell but a line's last is padded to its column width before the two-space
            // separator. For example, "ab" in a column of width 4 gets two spaces.
            if (c + 1 < line.size()) text.append(static_cast<std::size_t>(widths[c] - displayWidth(line[c])), ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text + "\n";
    }
    return out;
}

}  // namespace

std::string dataFilePath(const std::string& name, const std::string& dataDirectory)
{
    // A name containing '/' is taken as a path as it stands, with no folder or extension added.
    if (name.find('/') != std::string::npos) return name;
    const std::string plain = dataDirectory + "/" + name;
    const std::string extension = kDataFileExtension;
    const bool hasExtension =
        name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
    if (hasExtension) return plain;
    // A file of the data folder without the extension is still found by its own name.
    if (fileExists(plain) && !fileExists(plain + extension)) return plain;
    return plain + extension;
}

int runCrawl(CliContext& context, const CrawlCommand& command)
{
    ConsoleHost& host = context.host;
    // Options override the host's settings, and the clamped result is stored back in the host,
    // where the crawl reads it.
    CrawlSettings settings = host.crawlSettings();
    if (!command.regions.empty()) settings.regions = command.regions;
    if (command.pages) settings.maxPages = *command.pages;
    host.setCrawlSettings(clampedCrawlSettings(settings));

    // Needs at least one keyword when no output is named, since front() takes the first.
    const std::string path =
        dataFilePath(command.output.empty() ? crawlFileName(command.keywords.front()) : command.output,
                     context.dataDirectory);
    JobTable table;
    // An existing file is loaded with append and refused without it. With --force the table starts
    // empty and the file is overwritten.
    if (fileExists(path)) {
        if (command.append) {
            if (!loadTable(host, path, table)) return kExitFailed;
        } else if (!context.force) {
            fail(kFileExists, path);
            return kExitFailed;
        }
    }

    // Rows below firstNew came from the file; only rows at or after it are checked against them.
    const int firstNew = table.rowCount();
    // What the crawl collects also goes to the history, as the window's crawls do.
    HistoryRecorder recorder(recorderOptions(host), nullptr);
    // The host keeps a pointer to this local recorder, so it is detached below before the recorder
    // goes out of scope.
    host.setHistory(&recorder, &table);
    for (const std::string& keyword : command.keywords) {
        // A stop is checked between keywords. Every keyword's crawl appends to the same table.
        if (host.stopRequested()) break;
        host.setKeyword(text::fromUtf8(keyword));
        crawlList(host, table, context.searchHost);
    }
    if (command.append) {
        const int skipped = dropRowsAlreadyPresent(table, firstNew);
        if (skipped > 0) {
            std::printf(kAppendSkipped, skipped);
            std::fflush(stdout);
        }
    }
    // Details are fetched only when asked for and nothing has been stopped.
    if (command.details && !host.stopRequested()) crawlDetails(host, table);
    host.flushHistory();
    host.setHistory(nullptr, nullptr);
    // The table is written even after a stop; the stop shows only in the returned status.
    if (!storeTable(host, table, path)) return kExitFailed;
    return stoppedOrDone(host);
}

int runImport(CliContext& context, const std::vector<std::string>& files, const std::string& output, bool append)
{
    ConsoleHost& host = context.host;
    const std::string path = dataFilePath(output, context.dataDirectory);
    JobTable table;
    if (fileExists(path)) {
        if (append) {
            if (!loadTable(host, path, table)) return kExitFailed;
        } else if (!context.force) {
            fail(kFileExists, path);
            return kExitFailed;
        }
    }
    // The rows read are written even when some files were unreadable. A stop takes precedence over
    // counting unreadable files.
    const ImportCounts counts = importFiles(host, table, files);
    if (!storeTable(host, table, path)) return kExitFailed;
    if (host.stopRequested()) return kExitStopped;
    return counts.unreadable > 0 ? kExitFailed : kExitDone;
}

int runDetails(CliContext& context, const std::string& file)
{
    const std::string path = dataFilePath(file, context.dataDirectory);
    JobTable table;
    // The file must already exist; it is replaced in place.
    if (!loadTable(context.host, path, table)) return kExitFailed;
    HistoryRecorder recorder(recorderOptions(context.host), nullptr);
    context.host.setHistory(&recorder, &table);
    crawlDetails(context.host, table);
    context.host.flushHistory();
    context.host.setHistory(nullptr, nullptr);
    if (!storeTable(context.host, table, path)) return kExitFailed;
    return stoppedOrDone(context.host);
}

int runClean(CliContext& context, const std::string& file, const std::string& output, const CleaningChoice& rules)
{
    const std::string path = dataFilePath(file, context.dataDirectory);
    const std::string target = output.empty() ? path : dataFilePath(output, context.dataDirectory);
    // The overwrite check applies only to a different target, since cleaning a file in place is
    // allowed.
    if (target != path && fileExists(target) && !context.force) {
        fail(kStatsFileExists, target);
        return kExitFailed;
    }
    JobTable table;
    if (!loadTable(context.host, path, table)) return kExitFailed;
    cleanJobTable(context.host, table, rules);
    // A stopped cleaning leaves the file as it was.
    if (context.host.stopRequested()) return kExitStopped;
    return storeTable(context.host, table, target) ? kExitDone : kExitFailed;
}

int runDedupe(CliContext& context, const std::string& file)
{
    const std::string path = dataFilePath(file, context.dataDirectory);
    JobTable table;
    if (!loadTable(context.host, path, table)) return kExitFailed;
    dedupeJobTable(context.host, table);
    // A stopped dedupe leaves the file as it was.
    if (context.host.stopRequested()) return kExitStopped;
    return storeTable(context.host, table, path) ? kExitDone : kExitFailed;
}

int runExport(CliContext& context, const std::string& file, const std::string& csvPath, const std::string& xlsxPath)
{
    ConsoleHost& host = context.host;
    JobTable table;
    if (!loadTable(host, dataFilePath(file, context.dataDirectory), table)) return kExitFailed;
    // force and the save target let chooseSaveFile and askQuestion answer without input. Clearing
    // first keeps an earlier message from being read as this export's failure.
    host.setForce(context.force);
    host.setSaveTarget(csvPath.empty() ? xlsxPath : csvPath);
    host.clearMessages();
    // An empty csvPath means the Excel path was given.
    if (csvPath.empty()) {
        exportExcel(host, table);
    } else {
        exportCsv(host, table);
    }
    if (host.stopRequested()) return kExitStopped;
    // The export is silent when it succeeds: a message or a refused question is its failure.
    const Text& reason = !host.refusal().empty() ? host.refusal() : host.lastMessage();
    if (!reason.empty()) {
        std::fprintf(stderr, kFailed, utf8(reason).c_str());
        return kExitFailed;
    }
    std::printf(kWritten, (csvPath.empty() ? xlsxPath : csvPath).c_str(), table.rowCount());
    std::fflush(stdout);
    return kExitDone;
}

int runStats(CliContext& context, const std::string& file, const std::string& csvPath)
{
    ConsoleHost& host = context.host;
    // The output file is checked before any loading, so a refusal wastes no work.
    if (!csvPath.empty() && fileExists(csvPath) && !context.force) {
        fail(kStatsFileExists, csvPath);
        return kExitFailed;
    }
    JobTable table;
    if (!loadTable(host, dataFilePath(file, context.dataDirectory), table)) return kExitFailed;
    const std::optional<JobStatistics> figures = computeJobStatistics(table, host);
    // No figures means the computation was stopped.
    if (!figures) return kExitStopped;
    const StatisticsTable lines = statisticsTable(*figures);
    const std::string shown = alignedTable(lines);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    if (csvPath.empty()) return kExitDone;
    // This pacer is default-constructed with no host.
    JobPacer pacer;
    Bytes bytes = csvText(lines);
    // replaceFile receives a writer that puts the whole CSV text into its sink.
    if (const Result written = replaceFile(csvPath, pacer, [&](ByteSink& sink) { return sink.write(bytes); });
        !written) {
        fail(kCannotWrite, csvPath, utf8(written.reason()));
        return kExitFailed;
    }
    return kExitDone;
}
