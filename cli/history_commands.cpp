/*
 * Runs the two history subcommands against the crawl history store. The list prints every recorded
 * crawl as tab-separated lines on standard output. The export reads one keyword's stored postings
 * into a JobTable and writes it with the same CSV or Excel export the data files use. An
 * unreadable store is reported on standard error with the failure status.
 */
#include "cli/history_commands.h"

#include <cstdio>

#include "data/csv_export.h"
#include "data/xlsx_export.h"
#include "history/history_jobs.h"
#include "text/gbk_codec.h"

namespace {

constexpr const char* kListTitles = "时间\t关键词\t地区\t条数\t新职位\n";
constexpr const char* kUnreadable = "历史库读不出：%s\n";
constexpr const char* kBadDate = "用法错误：--new-since 需要日期，如 2026-12-01 或 \"2026-12-01 08:00\"\n";
constexpr const char* kWritten = "已写入：%s（%d条）\n";
constexpr const char* kFailed = "%s\n";

}  // namespace

int runHistoryList(CliContext& context)
{
    std::unique_ptr<HistoryStore> store;
    std::vector<CrawlRecord> crawls;
    HistoryStatus status = openHistoryStore(historyLocation(context.host), store);
    // The listing is asked for only when the store opened, so a failure of either step leaves its
    // reason in the one status checked below.
    if (status) status = store->listCrawls(crawls);
    if (!status) {
        std::fprintf(stderr, kUnreadable, status.reason.c_str());
        return kExitFailed;
    }
    std::fputs(kListTitles, stdout);
    for (const CrawlRecord& c : crawls) {
        std::printf("%s\t%s\t%s\t%d\t%d\n", historyTimeToLocal(c.started).c_str(), text::toUtf8(c.keyword).c_str(),
                    c.region.c_str(), c.rows, c.newRows);
    }
    std::fflush(stdout);
    return kExitDone;
}

int runHistoryExport(CliContext& context, const HistoryExportCommand& command)
{
    ConsoleHost& host = context.host;
    PostingQuery query;
    query.byKeyword = true;
    query.keyword = text::fromUtf8(command.keyword);
    // An empty date leaves query.newSince as it is, so every posting of the keyword is read; a
    // date that cannot be read is a usage error, not a failure.
    if (!command.newSince.empty() && !localDateToHistoryTime(command.newSince, query.newSince)) {
        std::fputs(kBadDate, stderr);
        return kExitUsage;
    }
    std::vector<StoredPosting> postings;
    const HistoryStatus status = readHistoryPostings(host, historyLocation(host), query, postings);
    if (!status) {
        std::fprintf(stderr, kUnreadable, status.reason.c_str());
        return kExitFailed;
    }
    JobTable table;
    fillTableFromHistory(host, table, postings);
    // The postings are released once the table holds them, before the export runs.
    postings = {};

    // After main's checks exactly one path is set; an empty CSV path means the Excel path is the
    // target.
    const std::string& path = command.csvPath.empty() ? command.xlsxPath : command.csvPath;
    host.setForce(context.force);
    host.setSaveTarget(path);
    // Cleared first so that a message left from an earlier step is not taken for this export's
    // failure.
    host.clearMessages();
    if (command.csvPath.empty()) {
        exportExcel(host, table);
    } else {
        exportCsv(host, table);
    }
    // A stop during the export wins over any message it left.
    if (host.stopRequested()) return kExitStopped;
    // The export is silent when it succeeds: a message or a refused question is its failure.
    const Text& reason = !host.refusal().empty() ? host.refusal() : host.lastMessage();
    if (!reason.empty()) {
        std::fprintf(stderr, kFailed, text::toUtf8(reason).c_str());
        return kExitFailed;
    }
    std::printf(kWritten, path.c_str(), table.rowCount());
    std::fflush(stdout);
    return kExitDone;
}
