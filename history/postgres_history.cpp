/*
 * Keeps the crawl history in a PostgreSQL database through libpq. openPostgresHistory connects,
 * switches the connection to UTF-8 and brings the schema up to date under an advisory lock, and
 * only then hands over a PostgresHistory that owns the connection. Each store method sends text
 * parameters through run, which records the statement's SQLSTATE in lastState_; fail and rollBack
 * turn the connection's last error into a HistoryStatus. writePostings merges and sorts the rows
 * into merged_, then writes them in chunks of upsert statements inside one transaction. It retries
 * the whole transaction when the failure was a deadlock or serialization conflict.
 */
#include "history/postgres_history.h"

#include <libpq-fe.h>

#include <algorithm>

#include "history/history_schema.h"
#include "text/gbk_codec.h"

namespace {

using history_schema::kPageUrlCell;

// Postings written by one statement at most (18 parameters each, under the protocol's 65,535).
constexpr std::size_t kRowsPerStatement = 1000;
// Held while a program creates or brings up the schema, so two programs starting at once take
// turns.
// Tries of a write that met another writer's deadlock or serialization conflict.
constexpr int kAttempts = 3;
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(2218042601)";

// Returns the message without the trailing newlines and spaces that libpq puts at its end; a null
// message gives an empty string.
std::string trimmed(const char* message)
{
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Owns one PGresult and clears it when destroyed; copying is deleted, so no two objects clear the
// same result.
class Result {
public:
    explicit Result(PGresult* r = nullptr) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    // Swapping hands the old result to the moved-from object, which clears it when that object is
    // destroyed.
    Result& operator=(Result&& o) noexcept
    {
        std::swap(r_, o.r_);
        return *this;
    }
    PGresult* get() const { return r_; }
    // A null result, where libpq could not send the statement, reads as not ok, since
    // PQresultStatus reports a fatal error for null.
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(r_);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int column) const
    {
        // Copies by the length libpq reports; a NULL field comes back as an empty string.
        return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    // A NULL reads as 0; any other value is parsed from its text as a 64-bit integer.
    std::int64_t integer(int row, int column) const { return isNull(row, column) ? 0 : std::stoll(text(row, column)); }

private:
    PGresult* r_;
};

class PostgresHistory : public HistoryStore {
public:
    explicit PostgresHistory(PGconn* conn) : conn_(conn) {}
    ~PostgresHistory() override { PQfinish(conn_); }

    // Builds the failure from the connection's last error, telling a lost connection apart from an
    // error reported by the server.
    HistoryStatus fail() const
    {
        const std::string message = trimmed(PQerrorMessage(conn_));
        if (PQstatus(conn_) == CONNECTION_BAD)
            return HistoryStatus::failure("与历史库服务器的连接已断开（" + message + "）");
        return HistoryStatus::failure("历史库服务器出错（" + message + "）");
    }
    // Runs one statement; params as texts, nullptr for NULL.
    Result run(const std::string& sql, const std::vector<const char*>& params = {})
    {
        // The parameters go as text and libpq leaves their types to the server; the final 0 asks
        // for results as text.
        Result r(PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                              nullptr, 0));
        // Kept so lastFailureMayPass can judge the failure after the Result is gone; a successful
        // statement has no SQLSTATE and clears it.
        const char* state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        lastState_ = state ? state : "";
        return r;
    }
    // The last statement failed on a conflict with another writer, which a new try may pass.
    bool lastFailureMayPass() const { return lastState_ == "40P01" || lastState_ == "40001"; }
    bool runOk(const std::string& sql) { return run(sql).ok(); }
    // Takes the failure's status first, because a ROLLBACK would replace the connection's error
    // message. It then restores lastState_ so the retry decision still sees the original conflict
    // code. No ROLLBACK is sent on a dead connection or outside a transaction.
    HistoryStatus rollBack()
    {
        HistoryStatus status = fail();
        const std::string state = lastState_;
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) runOk("ROLLBACK");
        lastState_ = state;
        return status;
    }

    HistoryStatus bringUpToDate(const std::string& where);

    HistoryStatus beginCrawl(const Text& keyword, const std::string& region, const std::string& started,
                             std::int64_t& id) override;
    HistoryStatus writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                const PostingRow* rows, std::size_t count, const std::string& now,
                                std::vector<PostingSeen>& seen) override;
    HistoryStatus endCrawl(std::int64_t id, const std::string& ended, int pages, int rows, int& newRows,
                           std::int64_t& total) override;
    HistoryStatus listCrawls(std::vector<CrawlRecord>& crawls) override;
    HistoryStatus loadPostings(const PostingQuery& query, std::vector<StoredPosting>& postings) override;
    HistoryStatus newPostingCount(std::int64_t crawlId, std::int64_t& count) override;
    HistoryStatus lookUp(const std::vector<std::string>& pageUrls, std::vector<PostingSeen>& found) override;

private:
    HistoryStatus writeChunk(std::int64_t crawlId, const std::string& keyword, const std::string& region,
                             std::size_t first, std::size_t count, const std::string& now,
                             std::vector<PostingSeen>& seen);

    PGconn* conn_;
    std::string lastState_;
    std::vector<history_schema::CellViews> merged_;
};

HistoryStatus PostgresHistory::bringUpToDate(const std::string& where)
{
    // The advisory lock belongs to this transaction and is released at its COMMIT or ROLLBACK, so
    // only one program at a time reads the version and migrates.
    if (!runOk("BEGIN") || !runOk(kSchemaLock) ||
        !runOk("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return rollBack();
    // An empty table counts as version 0, so a new database runs every migration from 1 up.
    Result r = run("SELECT coalesce(max(version), 0) FROM schema_version");
    if (!r.ok()) return rollBack();
    const std::int64_t version = r.integer(0, 0);
    // A database written by a newer program is left untouched.
    if (version > kHistorySchemaVersion) {
        runOk("ROLLBACK");
        return HistoryStatus::failure("历史库的版本为" + std::to_string(version) + "，比本程序能读写的版本" +
                                      std::to_string(kHistorySchemaVersion) + "新，请使用新版本的程序（" + where +
                                      "）");
    }
    // Example: at version 2 with kHistorySchemaVersion 4, the migrations to 3 and then to 4 run in
    // order, all in this transaction.
    for (int v = static_cast<int>(version) + 1; v <= kHistorySchemaVersion; ++v) {
        for (const std::string& sql :
             history_schema::migrationTo(v, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY", "BIGINT", "")) {
            if (!runOk(sql)) return rollBack();
        }
    }
    if (version < kHistorySchemaVersion) {
        const std::string set = "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
                                std::to_string(kHistorySchemaVersion) + ")";
        // Sent through PQexec because the string holds two statements, which PQexecParams does not
        // accept.
        if (!Result(PQexec(conn_, set.c_str())).ok()) return rollBack();
    }
    return runOk("COMMIT") ? HistoryStatus() : rollBack();
}

HistoryStatus PostgresHistory::beginCrawl(const Text& keyword, const std::string& region, const std::string& started,
                                          std::int64_t& id)
{
    const std::string k = text::toUtf8(keyword);
    Result r = run("INSERT INTO crawls (started, keyword, region) VALUES ($1, $2, $3) RETURNING id",
                   {started.c_str(), k.c_str(), region.c_str()});
    // RETURNING must give exactly one row holding the new id.
    if (!r.ok() || r.rows() != 1) return fail();
    id = r.integer(0, 0);
    return {};
}

// Upserts rows [first, first + count) of merged_ with one statement. $1 is the keyword, $2 the
// region, $3 the time (used for both first and last seen) and $4 the crawl, or NULL when crawlId
// is not positive. Then come 13 cells per row from $5, so two rows use $5..$17 and $18..$30.
HistoryStatus PostgresHistory::writeChunk(std::int64_t crawlId, const std::string& keyword, const std::string& region,
                                          std::size_t first, std::size_t count, const std::string& now,
                                          std::vector<PostingSeen>& seen)
{
    const std::string crawl = std::to_string(crawlId);
    std::vector<std::string> texts;
    // texts is reserved for every cell before any push, so it never reallocates and the c_str
    // pointers put into params stay valid until the statement runs.
    texts.reserve(count * 13);
    std::vector<const char*> params;
    params.reserve(count * 13 + 5);
    params.push_back(keyword.c_str());
    params.push_back(region.c_str());
    params.push_back(now.c_str());
    params.push_back(crawlId > 0 ? crawl.c_str() : nullptr);
    std::string sql = "WITH up AS (INSERT INTO postings (" + history_schema::cellColumnList() +
                      ", keyword, region, first_seen, last_seen, first_crawl) VALUES ";
    int n = 5;
    for (std::size_t i = 0; i < count; ++i) {
        const history_schema::CellViews& row = merged_[first + i];
        sql += i ? ", (" : "(";
        for (int c = 0; c < 13; ++c) {
            texts.push_back(text::toUtf8(row[c]));  // params point into texts: reserved above
            sql += "$" + std::to_string(n++) + ", ";
        }
        sql += "$1, $2, $3, $3, $4::bigint)";
    }
    // Cell pointers are added only once texts is complete, after the four shared parameters, in
    // the order their placeholders were numbered.
    for (const std::string& t : texts) params.push_back(t.c_str());
    // A posting already stored under the same page_url is updated instead, by the assignments
    // history_schema builds from least and greatest; RETURNING gives the stored row in either
    // case.
    sql += " ON CONFLICT (page_url) DO UPDATE SET " + history_schema::upsertAssignments("least", "greatest") +
           " RETURNING id, page_url, first_crawl, first_seen, last_seen)";
    // Records that this crawl saw each written posting, leaving pairs already recorded as they
    // are; PostgreSQL runs a data-modifying WITH part even though the final SELECT does not read
    // it.
    if (crawlId > 0) {
        sql +=
            ", sighted AS (INSERT INTO crawl_postings (crawl_id, posting_id) SELECT $4::bigint, id FROM up ON "
            "CONFLICT DO NOTHING)";
    }
    sql += " SELECT page_url, first_crawl, first_seen, last_seen FROM up";
    Result r = run(sql, params);
    if (!r.ok()) return fail();
    for (int i = 0; i < r.rows(); ++i) {
        PostingSeen s;
        s.pageUrl = text::fromUtf8(r.text(i, 0));
        // New means this crawl is the posting's first_crawl, whether the posting was inserted now
        // or by an earlier write of the same crawl.
        s.isNew = crawlId > 0 && !r.isNull(i, 1) && r.integer(i, 1) == crawlId;
        s.firstSeen = r.text(i, 2);
        s.lastSeen = r.text(i, 3);
        seen.push_back(std::move(s));
    }
    return {};
}

HistoryStatus PostgresHistory::writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                             const PostingRow* rows, std::size_t count, const std::string& now,
                                             std::vector<PostingSeen>& seen)
{
    // merged_ is reused between calls and refilled here by page address.
    history_schema::mergeByPageUrl(rows, count, merged_);
    if (merged_.empty()) return {};
    // Every writer locks postings in address order, so two writers wait for each other instead
    // of deadlocking.
    std::sort(merged_.begin(), merged_.end(),
              [](const history_schema::CellViews& a, const history_schema::CellViews& b) {
                  return a[kPageUrlCell] < b[kPageUrlCell];
              });
    // seen is cut back to this size when a try fails, so a retried transaction does not report
    // postings twice.
    const std::size_t before = seen.size();
    const std::string k = text::toUtf8(keyword);
    HistoryStatus status;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A failed BEGIN goes through rollBack to get its status and conflict code.
        status = runOk("BEGIN") ? HistoryStatus() : rollBack();
        // Example: 2,500 postings are written as chunks of 1000, 1000 and 500; the first failing
        // chunk ends the try.
        for (std::size_t first = 0; status && first < merged_.size(); first += kRowsPerStatement) {
            const std::size_t count = std::min(kRowsPerStatement, merged_.size() - first);
            status = writeChunk(crawlId, k, region, first, count, now, seen);
            // rollBack's status is dropped because status already holds the chunk's error;
            // rollBack still keeps that error's conflict code in lastState_.
            if (!status) rollBack();
        }
        if (status && !runOk("COMMIT")) status = rollBack();
        if (status) return status;
        seen.resize(before);
        // Only a deadlock or serialization failure is tried again, for at most kAttempts tries in
        // all; any other error returns at once.
        if (!lastFailureMayPass()) break;
    }
    return status;
}

HistoryStatus PostgresHistory::endCrawl(std::int64_t id, const std::string& ended, int pages, int rows, int& newRows,
                                        std::int64_t& total)
{
    const std::string idText = std::to_string(id), pagesText = std::to_string(pages), rowsText = std::to_string(rows);
    // One statement counts the postings this crawl saw first, stores that count with the crawl's
    // end time, pages and rows, and returns it together with the size of the whole postings table.
    Result r =
        run("WITH fresh AS (SELECT count(*) AS n FROM crawl_postings cp JOIN postings p ON p.id = cp.posting_id "
            "WHERE cp.crawl_id = $1 AND p.first_crawl = $1), "
            "done AS (UPDATE crawls SET ended = $2, pages = $3, row_count = $4, new_rows = "
            "(SELECT n FROM fresh) WHERE id = $1) "
            "SELECT (SELECT n FROM fresh), (SELECT count(*) FROM postings)",
            {idText.c_str(), ended.c_str(), pagesText.c_str(), rowsText.c_str()});
    if (!r.ok() || r.rows() != 1) return fail();
    newRows = static_cast<int>(r.integer(0, 0));
    total = r.integer(0, 1);
    return {};
}

HistoryStatus PostgresHistory::listCrawls(std::vector<CrawlRecord>& crawls)
{
    // Newest first; crawls started at the same time are ordered by id, largest first.
    Result r =
        run("SELECT id, started, ended, keyword, region, pages, row_count, new_rows FROM "
            "crawls ORDER BY started DESC, id DESC");
    if (!r.ok()) return fail();
    for (int i = 0; i < r.rows(); ++i) {
        CrawlRecord c;
        c.id = r.integer(i, 0);
        c.started = r.text(i, 1);
        // A crawl not yet ended has a NULL ended, which reads as an empty string.
        c.ended = r.text(i, 2);
        c.keyword = text::fromUtf8(r.text(i, 3));
        c.region = r.text(i, 4);
        // NULL counts read as 0.
        c.pages = static_cast<int>(r.integer(i, 5));
        c.rows = static_cast<int>(r.integer(i, 6));
        c.newRows = static_cast<int>(r.integer(i, 7));
        crawls.push_back(std::move(c));
    }
    return {};
}

HistoryStatus PostgresHistory::loadPostings(const PostingQuery& query, std::vector<StoredPosting>& postings)
{
    const std::string keyword = text::toUtf8(query.keyword);
    // byKeyword ignores crawlId; crawl may be replaced below by the keyword's latest crawl.
    std::int64_t crawl = query.byKeyword ? 0 : query.crawlId;
    if (query.byKeyword && query.onlyNew) {
        // The keyword's latest crawl is its largest id; a keyword never crawled gives 0 and
        // returns no postings.
        Result l = run("SELECT coalesce(max(id), 0) FROM crawls WHERE keyword = $1", {keyword.c_str()});
        if (!l.ok()) return fail();
        crawl = l.integer(0, 0);
        if (crawl == 0) return {};
    }
    std::string sql = "SELECT " + history_schema::cellColumnList("p.") +
                      ", p.keyword, p.region, p.first_seen, p.last_seen FROM postings p WHERE ";
    const std::string crawlText = std::to_string(crawl);
    std::vector<const char*> params;
    // With a crawl and onlyNew, this selects the postings that crawl found first; with only a
    // crawl, every posting it saw. Otherwise it selects every posting seen by any crawl of the
    // keyword and first seen at or after newSince. byKeyword without onlyNew, or a crawlId of 0,
    // takes that last case.
    if (crawl > 0 && query.onlyNew) {
        sql += "p.id IN (SELECT posting_id FROM crawl_postings WHERE crawl_id = $1) AND p.first_crawl = $1";
        params = {crawlText.c_str()};
    } else if (crawl > 0) {
        sql += "p.id IN (SELECT posting_id FROM crawl_postings WHERE crawl_id = $1)";
        params = {crawlText.c_str()};
    } else {
        sql +=
            "p.id IN (SELECT cp.posting_id FROM crawl_postings cp JOIN crawls c ON c.id = "
            "cp.crawl_id WHERE c.keyword = $1) AND p.first_seen >= $2";
        params = {keyword.c_str(), query.newSince.c_str()};
    }
    // Oldest first, with ties broken by id so the order is stable.
    sql += " ORDER BY p.first_seen, p.id";
    Result r = run(sql, params);
    if (!r.ok()) return fail();
    for (int i = 0; i < r.rows(); ++i) {
        StoredPosting p;
        // Columns follow the SELECT: the 13 cells, then keyword, region, first_seen and last_seen
        // at 13 to 16.
        for (int c = 0; c < 13; ++c) p.cells[c] = text::fromUtf8(r.text(i, c));
        p.keyword = text::fromUtf8(r.text(i, 13));
        p.region = r.text(i, 14);
        p.firstSeen = r.text(i, 15);
        p.lastSeen = r.text(i, 16);
        postings.push_back(std::move(p));
    }
    return {};
}

HistoryStatus PostgresHistory::newPostingCount(std::int64_t crawlId, std::int64_t& count)
{
    const std::string id = std::to_string(crawlId);
    // The same count that endCrawl stores as the crawl's new rows.
    Result r =
        run("SELECT count(*) FROM crawl_postings cp JOIN postings p ON p.id = cp.posting_id WHERE cp.crawl_id = $1 AND "
            "p.first_crawl = $1",
            {id.c_str()});
    if (!r.ok()) return fail();
    count = r.integer(0, 0);
    return {};
}

HistoryStatus PostgresHistory::lookUp(const std::vector<std::string>& pageUrls, std::vector<PostingSeen>& found)
{
    // One query per address; an address the history lacks adds nothing, and a found one keeps the
    // caller's form of the address, with isNew false.
    for (const std::string& url : pageUrls) {
        const std::string u = text::toUtf8(url);
        Result r = run("SELECT first_seen, last_seen FROM postings WHERE page_url = $1", {u.c_str()});
        if (!r.ok()) return fail();
        if (r.rows() == 1) found.push_back({url, r.text(0, 0), r.text(0, 1), false});
    }
    return {};
}

}  // namespace

HistoryStatus openPostgresHistory(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store)
{
    // The connection string with its password taken out, the only form used in messages.
    const std::string shown = withoutPassword(where.server);
    PGconn* conn = PQconnectdb(where.server.c_str());
    // The store owns the connection from here, so it is finished on every return path, including a
    // failed connection.
    auto history = std::make_unique<PostgresHistory>(conn);
    // libpq returns a null connection only when it cannot allocate one.
    if (!conn) return HistoryStatus::failure("无法连接历史库服务器（内存不足）");
    if (PQstatus(conn) != CONNECTION_OK) {
        if (PQconnectionNeedsPassword(conn)) {
            return HistoryStatus::failure("历史库服务器要求密码：请把密码写入 ~/.pgpass（或 PGPASSFILE 指向的文件）（" +
                                          shown + "）");
        }
        return HistoryStatus::failure("无法连接历史库服务器（" + shown + "：" + trimmed(PQerrorMessage(conn)) + "）");
    }
    // Texts go both ways as UTF-8. Notices below warning level, such as those from CREATE TABLE IF
    // NOT EXISTS on an existing table, are not reported.
    if (PQsetClientEncoding(conn, "UTF8") != 0 || !history->runOk("SET client_min_messages = warning"))
        return history->fail();
    HistoryStatus status = history->bringUpToDate(shown);
    // store is set only once the schema is up to date; on failure it is left as it was.
    if (status) store = std::move(history);
    return status;
}
