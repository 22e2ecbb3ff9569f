/*
 * Names the local history file and works out where the history lives from the Host's settings.
 * Postings are read on a background thread while a JobPacer keeps the window answering, then
 * copied into a JobTable. Loading and exporting share one order: read (logging a failure), then
 * fill the table. Export fills a table of its own and hands it to the CSV or Excel export.
 */
#include "history/history_jobs.h"

#include <string_view>

#include "data/csv_export.h"
#include "data/xlsx_export.h"
#include "host/job_pacer.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

const char* const kHistoryFileName = "history.sqlite";

// Prefix first, then the rest must be empty or one SQLite suffix: "history.sqlite-wal" passes,
// "history.sqlite.bak" fails on ".bak".
bool isHistoryFileName(std::string_view name)
{
    const std::string_view base = kHistoryFileName;
    if (name.substr(0, base.size()) != base) return false;
    const std::string_view rest = name.substr(base.size());
    return rest.empty() || rest == "-wal" || rest == "-shm" || rest == "-journal";
}

namespace {

const GbkLiteral kHistoryUnreadable{"历史库读不出："};
const GbkLiteral kLoadedFromHistory{"从历史库载入"};
const GbkLiteral kRowsUnit{"条"};

// Reads the postings, or logs why they could not be read.
bool readOrSay(Host& host, const HistoryLocation& where, const PostingQuery& query,
               std::vector<StoredPosting>& postings)
{
    const HistoryStatus status = readHistoryPostings(host, where, query, postings);
    if (!status) host.appendLog(kHistoryUnreadable + text::fromUtf8(status.reason));
    return status.ok;
}

}  // namespace

HistoryLocation historyLocation(const Host& host)
{
    HistoryLocation where;
    const std::string& server = host.crawlSettings().historyServer;
    if (!server.empty()) where.server = withRememberedPassword(server);
    // Tests the result rather than the setting, so the local file is used too when a server is
    // named but withRememberedPassword gives back an empty string.
    if (where.server.empty()) where.sqlitePath = host.dataDirectory() + "/" + kHistoryFileName;
    return where;
}

HistoryStatus readHistoryPostings(Host& host, const HistoryLocation& where, const PostingQuery& query,
                                  std::vector<StoredPosting>& postings)
{
    BackgroundThread reader;
    JobPacer pacer(host);
    // The lambda holds references to the caller's arguments; wait returns the future's value, so
    // it cannot return before the lambda has finished.
    std::future<HistoryStatus> done = reader.run([&where, &query, &postings] {
        std::unique_ptr<HistoryStore> store;
        HistoryStatus status = openHistoryStore(where, store);
        // A failed open's status is returned as it is, and no store is used.
        if (status) status = store->loadPostings(query, postings);
        return status;
    });
    return pacer.wait(done);
}

void fillTableFromHistory(Host& host, JobTable& table, const std::vector<StoredPosting>& postings)
{
    // As loading a data file: the old rows go at once, the new ones reach the table's listener
    // together at the end.
    JobPacer pacer(host);
    table.deleteAllRows();
    JobTable::Batch batch(table);
    table.reserve(static_cast<int>(postings.size()));
    std::string_view cells[JobTable::kColumnCount];
    const auto total = static_cast<std::int64_t>(postings.size());
    for (std::int64_t i = 0; i < total; ++i) {
        const StoredPosting& p = postings[static_cast<std::size_t>(i)];
        // Each posting's cells must number at least kColumnCount; they are passed as views, not
        // copied, into the new row.
        for (int c = 0; c < JobTable::kColumnCount; ++c) cells[c] = p.cells[static_cast<std::size_t>(c)];
        const int row = table.insertRow();
        table.replaceRow(row, cells, JobTable::kColumnCount);
        // Counts from one, so the last posting reports total of total, e.g. 2000/2000.
        pacer.step(i + 1, total);
    }
}

bool loadHistoryIntoTable(Host& host, JobTable& table, const HistoryLocation& where, const PostingQuery& query,
                          std::vector<std::string>* loadedUrls)
{
    std::vector<StoredPosting> postings;
    // The read comes before any change, so a failed read leaves the table's rows untouched.
    if (!readOrSay(host, where, query, postings)) return false;
    fillTableFromHistory(host, table, postings);
    if (loadedUrls) {
        loadedUrls->reserve(postings.size());
        for (const StoredPosting& p : postings) loadedUrls->push_back(p.cells[JobColumn::pageUrl]);
    }
    host.appendLog(kLoadedFromHistory + text::toText(static_cast<int>(postings.size())) + kRowsUnit);
    return true;
}

bool exportHistory(Host& host, const HistoryLocation& where, const PostingQuery& query, HistoryExport format)
{
    std::vector<StoredPosting> postings;
    if (!readOrSay(host, where, query, postings)) return false;
    JobTable table;
    fillTableFromHistory(host, table, postings);
    // Frees the postings before the export, so only the table's copy of the cells is held while
    // the file is written.
    postings = {};
    if (format == HistoryExport::csv)
        exportCsv(host, table);
    else
        exportExcel(host, table);
    // True means only that the history was read: a cancelled or failed export is reported by the
    // export itself.
    return true;
}
