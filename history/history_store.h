#pragma once
// HistoryStore: the history of every crawl, kept in a database: the postings ever collected (one
// row per page address, with the 13 cells as collected, the keyword and region of the crawl that
// found it first, and when it was first and last seen) and the crawls themselves.
//
// Two kinds exist with one schema and one behaviour: a SQLite file (history.sqlite in the data
// folder, the default) and a PostgreSQL server reached by a connection string, which several
// machines may write to at once. A posting seen by two writers is one row holding the earlier
// first-seen time.
//
// A store is used by one thread at a time. Failures are values: each operation returns a
// HistoryStatus whose reason (UTF-8, Chinese) says what went wrong; nothing is thrown. Cells,
// keywords and texts handed in and out are GBK, as in the table; times are UTC texts
// "YYYY-MM-DD HH:MM:SS".

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "history/server_password.h"
#include "text/text.h"

// The version of the history schema this program writes. Older databases are brought up to it
// when opened; a newer one is refused.
constexpr int kHistorySchemaVersion = 2;

struct HistoryStatus {
    bool ok = true;
    std::string reason;  // UTF-8; empty when ok

    static HistoryStatus failure(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

using PostingCells = std::array<std::string, 13>;

// One posting's 13 cells (GBK) as one block, the way the table keeps a row: the cells back to
// back and where each ends.
struct PostingRow {
    std::string bytes;
    std::uint32_t ends[13] = {};

    std::string_view cell(int c) const
    {
        const std::uint32_t start = c == 0 ? 0 : ends[c - 1];
        return std::string_view(bytes).substr(start, ends[c] - start);
    }
    static PostingRow of(const PostingCells& cells);
};

// What the store knows of one posting after a write.
struct PostingSeen {
    std::string pageUrl;  // GBK
    std::string firstSeen;
    std::string lastSeen;
    bool isNew = false;  // first found by the crawl that wrote it
};

struct StoredPosting {
    PostingCells cells;  // GBK
    Text keyword;        // GBK
    std::string region;
    std::string firstSeen;
    std::string lastSeen;
};

struct CrawlRecord {
    std::int64_t id = 0;
    std::string started;
    std::string ended;  // empty while running or when the program ended inside it
    Text keyword;       // GBK; empty for an import
    std::string region;
    int pages = 0;
    int rows = 0;
    int newRows = 0;
};

// Which postings to read back.
struct PostingQuery {
    std::int64_t crawlId = 0;  // > 0: those the crawl found first (onlyNew) or saw (else)
    bool byKeyword = false;    // else: by the keyword of the crawl that found them
    Text keyword;              // GBK
    bool onlyNew = false;      // with byKeyword: first found by the latest crawl of the keyword
    std::string newSince;      // with byKeyword: first seen at or after this UTC time ("" any)
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Opens a crawl record started at `started`; its id is written to id.
    virtual HistoryStatus beginCrawl(const Text& keyword, const std::string& region, const std::string& started,
                                     std::int64_t& id) = 0;
    // Writes the postings in one transaction. crawlId 0: no crawl is open (a detail crawl of
    // loaded rows), so the postings count for no crawl. Rows without a page address are skipped;
    // a page address given twice is written once (its later non-empty cells win). A posting
    // already known keeps its non-empty cells where the new ones are empty. seen gets one entry
    // per posting written.
    virtual HistoryStatus writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                        const PostingRow* rows, std::size_t count, const std::string& now,
                                        std::vector<PostingSeen>& seen) = 0;
    HistoryStatus writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                const std::vector<PostingRow>& rows, const std::string& now,
                                std::vector<PostingSeen>& seen)
    {
        return writePostings(crawlId, keyword, region, rows.data(), rows.size(), now, seen);
    }
    // As writePostings with no crawl open, for rows whose postings are most likely known already
    // (those a detail crawl completes): each known posting is brought up to date in place, the
    // others are written as writePostings writes them. Nothing is told back.
    virtual HistoryStatus updatePostings(const PostingRow* rows, std::size_t count, const std::string& now)
    {
        std::vector<PostingSeen> seen;
        return writePostings(0, Text(), std::string(), rows, count, now, seen);
    }
    // Closes the crawl: its end, pages and rows; newRows and total (postings in the history) are
    // written back.
    virtual HistoryStatus endCrawl(std::int64_t id, const std::string& ended, int pages, int rows, int& newRows,
                                   std::int64_t& total) = 0;

    // Every crawl, newest first.
    virtual HistoryStatus listCrawls(std::vector<CrawlRecord>& crawls) = 0;
    // The postings the query selects, in the order they were first seen.
    virtual HistoryStatus loadPostings(const PostingQuery& query, std::vector<StoredPosting>& postings) = 0;
    // How many postings the crawl found first.
    virtual HistoryStatus newPostingCount(std::int64_t crawlId, std::int64_t& count) = 0;
    // When the postings were first and last seen (missing ones are left out).
    virtual HistoryStatus lookUp(const std::vector<std::string>& pageUrls, std::vector<PostingSeen>& found) = 0;
};

// Where the history is and how to reach it.
struct HistoryLocation {
    std::string sqlitePath;    // UTF-8; used when server is empty
    std::string server;        // a PostgreSQL connection string
    int busyTimeoutMs = 5000;  // how long a write waits for another writer's lock
    // Postings one SQLite statement writes at most (a thousand-row batch is a few statements).
    int rowsPerStatement = 64;
    // Tests only: the SQLite file may grow to this many pages at most (0: no limit), so a small
    // test meets a full disk.
    int maxPageCount = 0;
};

// Opens (and creates or brings up to date) the history. On failure store is null and the status
// says why.
HistoryStatus openHistoryStore(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store);

// The current time as the history writes it (UTC, "YYYY-MM-DD HH:MM:SS").
std::string historyNow();
// A local date "YYYY-MM-DD" (or date and time "YYYY-MM-DD HH:MM[:SS]") as a UTC history time;
// false when it is not one.
bool localDateToHistoryTime(std::string_view local, std::string& utc);
// A UTC history time in local time, "YYYY-MM-DD HH:MM:SS".
std::string historyTimeToLocal(const std::string& utc);
