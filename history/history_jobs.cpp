#include "history/history_jobs.h"

#include <string_view>

#include "host/job_pacer.h"

const char* const kHistoryFileName = "history.sqlite";

HistoryLocation historyLocation(const Host& host)
{
    HistoryLocation where;
    where.server = host.crawlSettings().historyServer;
    if (where.server.empty()) where.sqlitePath = host.dataDirectory() + "/" + kHistoryFileName;
    return where;
}

HistoryStatus readHistoryPostings(Host& host, const HistoryLocation& where, const PostingQuery& query,
                                  std::vector<StoredPosting>& postings)
{
    BackgroundThread reader;
    JobPacer pacer(host);
    std::future<HistoryStatus> done = reader.run([&where, &query, &postings] {
        std::unique_ptr<HistoryStore> store;
        HistoryStatus status = openHistoryStore(where, store);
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
        for (int c = 0; c < JobTable::kColumnCount; ++c) cells[c] = p.cells[static_cast<std::size_t>(c)];
        const int row = table.insertRow();
        table.replaceRow(row, cells, JobTable::kColumnCount);
        pacer.step(i + 1, total);
    }
}
