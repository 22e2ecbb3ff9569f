#include "history/sqlite_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "history/history_schema.h"
#include "text/gbk_codec.h"

namespace {

using history_schema::kPageUrlCell;

// How many postings a crawl found first: looked up among the crawl's own postings, so the size
// of the history does not matter.
const char* const kNewCount =
    "SELECT count(*) FROM crawl_postings cp JOIN postings p ON p.id = cp.posting_id WHERE cp.crawl_id = ?1 AND "
    "p.first_crawl = ?1";

// What went wrong, in the user's words, with the library's own message behind it.
std::string sqliteReason(sqlite3* db, int rc, const std::string& path)
{
    const char* what;
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        what = "历史库文件已损坏或不是历史库";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = "历史库文件被其他程序锁定";
        break;
    case SQLITE_READONLY:
        what = "历史库文件只读，不能写入";
        break;
    case SQLITE_FULL:
        what = "磁盘已满";
        break;
    case SQLITE_CANTOPEN:
        what = "无法打开历史库文件";
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        what = "没有写入历史库文件的权限";
        break;
    case SQLITE_IOERR:
        what = "历史库文件读写出错";
        break;
    default:
        what = "历史库出错";
        break;
    }
    std::string out = what;
    out += "（" + path + "：";
    out += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    out += "）";
    return out;
}

class Statement {
public:
    Statement() = default;
    ~Statement() { finalize(); }
    void finalize()
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int prepare(sqlite3* db, const std::string& sql)
    {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_,
                                  nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }
    void text(int i, const std::string& s)
    {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    // Binds the text without a copy: it must stay as it is until the statement has run.
    void view(int i, std::string_view s)
    {
        sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    void integer(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void null(int i) { sqlite3_bind_null(stmt_, i); }
    int step() { return sqlite3_step(stmt_); }
    void reset()
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::string column(int i) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
    }
    std::int64_t columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class SqliteHistory : public HistoryStore {
public:
    SqliteHistory(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    ~SqliteHistory() override
    {
        find_.finalize();
        refreshById_.finalize();
        refreshByUrl_.finalize();
        inserts_.clear();
        sightings_.clear();
        sqlite3_close_v2(db_);
    }

    void setRowsPerStatement(int n) { rowsPerStatement_ = static_cast<std::size_t>(std::clamp(n, 1, 1000)); }
    HistoryStatus prepareStatements();

    HistoryStatus beginCrawl(const Text& keyword, const std::string& region, const std::string& started,
                             std::int64_t& id) override;
    HistoryStatus writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                const PostingRow* rows, std::size_t count, const std::string& now,
                                std::vector<PostingSeen>& seen) override;
    HistoryStatus updatePostings(const PostingRow* rows, std::size_t count, const std::string& now) override;
    HistoryStatus endCrawl(std::int64_t id, const std::string& ended, int pages, int rows, int& newRows,
                           std::int64_t& total) override;
    HistoryStatus listCrawls(std::vector<CrawlRecord>& crawls) override;
    HistoryStatus loadPostings(const PostingQuery& query, std::vector<StoredPosting>& postings) override;
    HistoryStatus newPostingCount(std::int64_t crawlId, std::int64_t& count) override;
    HistoryStatus lookUp(const std::vector<std::string>& pageUrls, std::vector<PostingSeen>& found) override;

    HistoryStatus fail(int rc) { return HistoryStatus::failure(sqliteReason(db_, rc, path_)); }
    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Runs a statement of one integer result.
    int single(const std::string& sql, std::int64_t bound, std::int64_t& value);

private:
    sqlite3* db_;
    std::string path_;
    // Writes rows [first, first + n) of merged_, n <= rowsPerStatement_, inside the open
    // transaction: the new postings are inserted with one statement, the known ones brought up
    // to date one by one.
    int writeChunk(std::size_t first, std::size_t n, std::int64_t crawlId, const std::string& keywordUtf8,
                   const std::string& region, const std::string& now, std::vector<PostingSeen>& seen);
    // Looks row r of the chunk up; when the history has it and its id is at most knownUpTo
    // (found says so), brings it up to date and tells it in told; a posting of a larger id was
    // inserted by this chunk and is left as it is. Gives its id in id.
    int refreshIfKnown(const history_schema::CellViews& row, std::int64_t knownUpTo, std::int64_t crawlId,
                       const std::string& keywordUtf8, const std::string& region, const std::string& now,
                       PostingSeen& told, bool& found, std::int64_t& id);
    // Binds a known posting's update: the row's cells, the time, and what a first sighting
    // earlier than the stored one takes over (keyword, region, crawl; crawlId 0 for none).
    void bindRefresh(Statement& s, const history_schema::CellViews& row, const std::string& now,
                     std::string_view keywordUtf8, std::string_view region, std::int64_t crawlId);
    // The statement that inserts n postings unless known (or records n sightings), made when
    // first needed.
    Statement* insertOf(std::size_t n, int& rc);
    Statement* sightingsOf(std::size_t n, int& rc);

    std::size_t rowsPerStatement_ = 64;
    // Index n: the statement of n rows.
    std::vector<std::unique_ptr<Statement>> inserts_;
    Statement find_;            // a posting by its page address
    Statement refreshById_;     // a known posting brought up to date, found by its id
    Statement refreshByUrl_;    // the same, found by its page address
    std::vector<std::unique_ptr<Statement>> sightings_;
    std::vector<history_schema::CellViews> merged_;
    // The cells of one statement converted to UTF-8, kept until it has run.
    std::vector<std::string> utf8_;
    // Whether the next chunk is inserted before anything is looked up: while most postings
    // written are new. Once most of a chunk is known, its postings are looked up first.
    bool insertFirst_ = true;
    // Of the chunk being written: the rows to insert, and each row's posting id.
    std::vector<std::size_t> fresh_;
    std::vector<std::int64_t> postingIds_;
};

int SqliteHistory::single(const std::string& sql, std::int64_t bound, std::int64_t& value)
{
    Statement s;
    int rc = s.prepare(db_, sql);
    if (rc != SQLITE_OK) return rc;
    if (sqlite3_bind_parameter_count(s.get()) > 0) s.integer(1, bound);
    rc = s.step();
    if (rc == SQLITE_ROW) {
        value = s.columnInt(0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// What writing a posting again does to the stored one: the non-empty cells replace the stored
// ones; a first sighting earlier than the stored one (a clock put back, another machine) takes
// over the first-seen time with its keyword (?15), region (?16) and crawl (?17); the last-seen
// time is the later one. ?1..?13 the cells, ?14 the time.
std::string refreshSql(const char* where)
{
    std::string sql = "UPDATE postings SET ";
    for (int c = 0; c < 13; ++c) {
        if (c == kPageUrlCell) continue;
        const std::string name = history_schema::kCellColumns[c];
        const std::string parameter = "?" + std::to_string(c + 1);
        sql += name + " = CASE WHEN " + parameter + " <> '' THEN " + parameter + " ELSE " + name + " END, ";
    }
    sql +=
        "keyword = CASE WHEN ?14 < first_seen THEN ?15 ELSE keyword END, "
        "region = CASE WHEN ?14 < first_seen THEN ?16 ELSE region END, "
        "first_crawl = CASE WHEN ?14 < first_seen THEN ?17 ELSE first_crawl END, "
        "first_seen = min(first_seen, ?14), last_seen = max(last_seen, ?14) WHERE ";
    return sql + where;
}

HistoryStatus SqliteHistory::prepareStatements()
{
    inserts_.resize(rowsPerStatement_ + 1);
    sightings_.resize(rowsPerStatement_ + 1);
    utf8_.resize(rowsPerStatement_ * 13);
    int rc = find_.prepare(db_, "SELECT id, first_crawl, first_seen, last_seen FROM postings WHERE page_url = ?1");
    if (rc == SQLITE_OK) rc = refreshById_.prepare(db_, refreshSql("id = ?18"));
    if (rc == SQLITE_OK)
        rc = refreshByUrl_.prepare(db_, refreshSql(("page_url = ?" + std::to_string(kPageUrlCell + 1)).c_str()));
    // The statement of a full chunk now, so a schema that cannot take it is known at once.
    if (rc == SQLITE_OK) insertOf(rowsPerStatement_, rc);
    return rc == SQLITE_OK ? HistoryStatus() : fail(rc);
}

Statement* SqliteHistory::insertOf(std::size_t n, int& rc)
{
    std::unique_ptr<Statement>& s = inserts_[n];
    if (s) return s.get();
    // ?1 keyword, ?2 region, ?3 the time, ?4 the crawl; then the 13 cells of each row. A posting
    // the history has is skipped; each one inserted takes the id after the largest so far.
    std::string sql = "INSERT OR IGNORE INTO postings (" + history_schema::cellColumnList() +
                      ", keyword, region, first_seen, last_seen, first_crawl) VALUES ";
    // Numbered in the first row only: an unnumbered "?" takes the number after the largest so
    // far, where each numbered one costs a search through those seen before (a statement of
    // hundreds of them took milliseconds to prepare).
    for (std::size_t r = 0; r < n; ++r) {
        sql += r > 0 ? ", (" : "(";
        for (int c = 0; c < 13; ++c) sql += r > 0 ? std::string("?, ") : "?" + std::to_string(5 + c) + ", ";
        sql += "?1, ?2, ?3, ?3, ?4)";
    }
    auto made = std::make_unique<Statement>();
    if ((rc = made->prepare(db_, sql)) != SQLITE_OK) return nullptr;
    s = std::move(made);
    return s.get();
}

void SqliteHistory::bindRefresh(Statement& s, const history_schema::CellViews& row, const std::string& now,
                                std::string_view keywordUtf8, std::string_view region, std::int64_t crawlId)
{
    for (int c = 0; c < 13; ++c) s.view(c + 1, history_schema::utf8Of(row[c], utf8_[c]));
    s.view(14, now);
    s.view(15, keywordUtf8);
    s.view(16, region);
    if (crawlId > 0)
        s.integer(17, crawlId);
    else
        s.null(17);
}

Statement* SqliteHistory::sightingsOf(std::size_t n, int& rc)
{
    std::unique_ptr<Statement>& s = sightings_[n];
    if (s) return s.get();
    std::string sql = "INSERT OR IGNORE INTO crawl_postings (crawl_id, posting_id) VALUES ";
    for (std::size_t r = 0; r < n; ++r) sql += r > 0 ? ", (?1, ?)" : "(?1, ?2)";
    auto made = std::make_unique<Statement>();
    if ((rc = made->prepare(db_, sql)) != SQLITE_OK) return nullptr;
    s = std::move(made);
    return s.get();
}

HistoryStatus SqliteHistory::beginCrawl(const Text& keyword, const std::string& region, const std::string& started,
                                        std::int64_t& id)
{
    Statement s;
    int rc = s.prepare(db_, "INSERT INTO crawls (started, keyword, region) VALUES (?1, ?2, ?3)");
    if (rc != SQLITE_OK) return fail(rc);
    s.text(1, started);
    s.text(2, text::toUtf8(keyword));
    s.text(3, region);
    rc = s.step();
    if (rc != SQLITE_DONE) return fail(rc);
    id = sqlite3_last_insert_rowid(db_);
    return {};
}

HistoryStatus SqliteHistory::writePostings(std::int64_t crawlId, const Text& keyword, const std::string& region,
                                           const PostingRow* rows, std::size_t count, const std::string& now,
                                           std::vector<PostingSeen>& seen)
{
    history_schema::mergeByPageUrl(rows, count, merged_);
    if (merged_.empty()) return {};
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return fail(rc);
    const std::string keywordUtf8 = text::toUtf8(keyword);
    const std::size_t firstSeen = seen.size();
    seen.reserve(firstSeen + merged_.size());
    for (std::size_t first = 0; rc == SQLITE_OK && first < merged_.size(); first += rowsPerStatement_) {
        const std::size_t n = std::min(rowsPerStatement_, merged_.size() - first);
        rc = writeChunk(first, n, crawlId, keywordUtf8, region, now, seen);
    }
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        HistoryStatus status = fail(rc);
        exec("ROLLBACK");
        seen.resize(firstSeen);
        return status;
    }
    return {};
}

int SqliteHistory::refreshIfKnown(const history_schema::CellViews& row, std::int64_t knownUpTo, std::int64_t crawlId,
                                  const std::string& keywordUtf8, const std::string& region, const std::string& now,
                                  PostingSeen& told, bool& found, std::int64_t& id)
{
    found = false;
    find_.view(1, history_schema::utf8Of(row[kPageUrlCell], utf8_[kPageUrlCell]));
    int rc = find_.step();
    if (rc != SQLITE_ROW) {
        find_.reset();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    id = find_.columnInt(0);
    if (id > knownUpTo) {
        find_.reset();
        return SQLITE_OK;
    }
    found = true;
    const bool hadCrawl = sqlite3_column_type(find_.get(), 1) != SQLITE_NULL;
    const std::int64_t firstCrawl = find_.columnInt(1);
    std::string firstSeen = find_.column(2);
    std::string lastSeen = find_.column(3);
    find_.reset();
    // As the update decides it.
    const bool earlier = now < firstSeen;
    told.isNew = crawlId > 0 && (earlier || (hadCrawl && firstCrawl == crawlId));
    told.firstSeen = earlier ? now : std::move(firstSeen);
    told.lastSeen = now > lastSeen ? now : std::move(lastSeen);
    bindRefresh(refreshById_, row, now, keywordUtf8, region, crawlId);
    refreshById_.integer(18, id);
    rc = refreshById_.step();
    refreshById_.reset();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int SqliteHistory::writeChunk(std::size_t first, std::size_t n, std::int64_t crawlId, const std::string& keywordUtf8,
                              const std::string& region, const std::string& now, std::vector<PostingSeen>& seen)
{
    // The transaction holds the write lock: what is looked up here stays so until it is written.
    // (An upsert with RETURNING does the same in one statement, at twice the cost.)
    int rc = SQLITE_OK;
    const std::size_t seenFirst = seen.size();
    postingIds_.assign(n, 0);
    fresh_.clear();
    for (std::size_t r = 0; r < n; ++r) {
        PostingSeen& told = seen.emplace_back();
        told.pageUrl = std::string(merged_[first + r][kPageUrlCell]);
        told.isNew = crawlId > 0;
        told.firstSeen = now;
        told.lastSeen = now;
    }
    PostingSeen* told = seen.data() + seenFirst;
    std::size_t known = 0;
    // When most of the last chunk was known (a crawl again over postings the history has), each
    // one is looked up first, and the known ones brought up to date before the rest is inserted.
    for (std::size_t r = 0; r < n && rc == SQLITE_OK; ++r) {
        bool found = false;
        if (!insertFirst_) {
            rc = refreshIfKnown(merged_[first + r], INT64_MAX, crawlId, keywordUtf8, region, now, told[r], found,
                                postingIds_[r]);
        }
        if (found)
            ++known;
        else
            fresh_.push_back(r);
    }
    if (rc == SQLITE_OK && !fresh_.empty()) {
        Statement* insert = insertOf(fresh_.size(), rc);
        if (!insert) return rc;
        insert->view(1, keywordUtf8);
        insert->view(2, region);
        insert->view(3, now);
        if (crawlId > 0)
            insert->integer(4, crawlId);
        else
            insert->null(4);
        int parameter = 5;
        for (std::size_t i = 0; i < fresh_.size(); ++i) {
            const history_schema::CellViews& row = merged_[first + fresh_[i]];
            for (int c = 0; c < 13; ++c)
                insert->view(parameter++, history_schema::utf8Of(row[c], utf8_[i * 13 + c]));
        }
        rc = insert->step();
        insert->reset();
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
            const auto inserted = static_cast<std::size_t>(sqlite3_changes(db_));
            const std::int64_t last = sqlite3_last_insert_rowid(db_);
            if (inserted == fresh_.size()) {
                // Each took the id after the largest: they are the last ones, in order.
                for (std::size_t i = 0; i < fresh_.size(); ++i)
                    postingIds_[fresh_[i]] = last - static_cast<std::int64_t>(inserted - 1 - i);
            } else {
                // Some were known: those are brought up to date; the others have ids above
                // those the history had before.
                const std::int64_t before = inserted > 0 ? last - static_cast<std::int64_t>(inserted) : INT64_MAX;
                for (std::size_t i = 0; i < fresh_.size() && rc == SQLITE_OK; ++i) {
                    const std::size_t r = fresh_[i];
                    bool found = false;
                    rc = refreshIfKnown(merged_[first + r], before, crawlId, keywordUtf8, region, now, told[r], found,
                                        postingIds_[r]);
                    if (found) ++known;
                }
            }
        }
    }
    insertFirst_ = 2 * known <= n;
    if (rc != SQLITE_OK) {
        seen.resize(seenFirst);
        return rc;
    }
    if (crawlId <= 0) return SQLITE_OK;
    Statement* sightings = sightingsOf(n, rc);
    if (!sightings) return rc;
    sightings->integer(1, crawlId);
    for (std::size_t i = 0; i < n; ++i) sightings->integer(static_cast<int>(i) + 2, postingIds_[i]);
    rc = sightings->step();
    sightings->reset();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

HistoryStatus SqliteHistory::updatePostings(const PostingRow* rows, std::size_t count, const std::string& now)
{
    history_schema::mergeByPageUrl(rows, count, merged_);
    if (merged_.empty()) return {};
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return fail(rc);
    // The postings not in the history yet stay in merged_, in their order, and are written as
    // new ones after the others.
    std::size_t missing = 0;
    for (std::size_t r = 0; rc == SQLITE_OK && r < merged_.size(); ++r) {
        bindRefresh(refreshByUrl_, merged_[r], now, std::string_view(), std::string_view(), 0);
        rc = refreshByUrl_.step();
        refreshByUrl_.reset();
        if (rc != SQLITE_DONE) break;
        rc = SQLITE_OK;
        if (sqlite3_changes(db_) == 0) merged_[missing++] = merged_[r];
    }
    merged_.resize(missing);
    std::vector<PostingSeen> seen;
    for (std::size_t first = 0; rc == SQLITE_OK && first < merged_.size(); first += rowsPerStatement_) {
        const std::size_t n = std::min(rowsPerStatement_, merged_.size() - first);
        rc = writeChunk(first, n, 0, std::string(), std::string(), now, seen);
    }
    if (rc == SQLITE_OK) rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        HistoryStatus status = fail(rc);
        exec("ROLLBACK");
        return status;
    }
    return {};
}

HistoryStatus SqliteHistory::endCrawl(std::int64_t id, const std::string& ended, int pages, int rows, int& newRows,
                                      std::int64_t& total)
{
    std::int64_t fresh = 0;
    int rc = single(kNewCount, id, fresh);
    // Postings are never deleted and each one takes the next id (the largest so far plus one,
    // under the write lock): the largest id is their number, found in the id's tree at once,
    // where counting them reads the whole table (seconds at ten million).
    if (rc == SQLITE_OK) rc = single("SELECT coalesce(max(id), 0) FROM postings", 0, total);
    if (rc != SQLITE_OK) return fail(rc);
    newRows = static_cast<int>(fresh);
    Statement s;
    rc = s.prepare(db_,
                   "UPDATE crawls SET ended = ?1, pages = ?2, row_count = ?3, new_rows = ?4 "
                   "WHERE id = ?5");
    if (rc != SQLITE_OK) return fail(rc);
    s.text(1, ended);
    s.integer(2, pages);
    s.integer(3, rows);
    s.integer(4, newRows);
    s.integer(5, id);
    rc = s.step();
    return rc == SQLITE_DONE ? HistoryStatus() : fail(rc);
}

HistoryStatus SqliteHistory::listCrawls(std::vector<CrawlRecord>& crawls)
{
    Statement s;
    int rc = s.prepare(db_,
                       "SELECT id, started, ended, keyword, region, pages, row_count, "
                       "new_rows FROM crawls ORDER BY started DESC, id DESC");
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = s.step()) == SQLITE_ROW) {
        CrawlRecord c;
        c.id = s.columnInt(0);
        c.started = s.column(1);
        c.ended = s.column(2);
        c.keyword = text::fromUtf8(s.column(3));
        c.region = s.column(4);
        c.pages = static_cast<int>(s.columnInt(5));
        c.rows = static_cast<int>(s.columnInt(6));
        c.newRows = static_cast<int>(s.columnInt(7));
        crawls.push_back(std::move(c));
    }
    return rc == SQLITE_DONE ? HistoryStatus() : fail(rc);
}

HistoryStatus SqliteHistory::loadPostings(const PostingQuery& query, std::vector<StoredPosting>& postings)
{
    std::string sql = "SELECT " + history_schema::cellColumnList("p.") +
                      ", p.keyword, p.region, p.first_seen, p.last_seen FROM postings p WHERE ";
    std::int64_t crawl = query.byKeyword ? 0 : query.crawlId;
    if (query.byKeyword && query.onlyNew) {
        std::int64_t latest = 0;
        Statement l;
        int rc = l.prepare(db_, "SELECT max(id) FROM crawls WHERE keyword = ?1");
        if (rc != SQLITE_OK) return fail(rc);
        l.text(1, text::toUtf8(query.keyword));
        if ((rc = l.step()) != SQLITE_ROW) return fail(rc);
        latest = l.columnInt(0);
        if (latest == 0) return {};
        crawl = latest;
    }
    const bool byCrawl = crawl > 0;
    if (byCrawl && query.onlyNew) {
        sql += "p.id IN (SELECT posting_id FROM crawl_postings WHERE crawl_id = ?1) AND p.first_crawl = ?1";
    } else if (byCrawl) {
        sql += "p.id IN (SELECT posting_id FROM crawl_postings WHERE crawl_id = ?1)";
    } else {
        sql +=
            "p.id IN (SELECT cp.posting_id FROM crawl_postings cp JOIN crawls c ON c.id = "
            "cp.crawl_id WHERE c.keyword = ?1) AND p.first_seen >= ?2";
    }
    sql += " ORDER BY p.first_seen, p.id";
    Statement s;
    int rc = s.prepare(db_, sql);
    if (rc != SQLITE_OK) return fail(rc);
    if (byCrawl) {
        s.integer(1, crawl);
    } else {
        s.text(1, text::toUtf8(query.keyword));
        s.text(2, query.newSince);
    }
    while ((rc = s.step()) == SQLITE_ROW) {
        StoredPosting p;
        for (int c = 0; c < 13; ++c) p.cells[c] = text::fromUtf8(s.column(c));
        p.keyword = text::fromUtf8(s.column(13));
        p.region = s.column(14);
        p.firstSeen = s.column(15);
        p.lastSeen = s.column(16);
        postings.push_back(std::move(p));
    }
    return rc == SQLITE_DONE ? HistoryStatus() : fail(rc);
}

HistoryStatus SqliteHistory::newPostingCount(std::int64_t crawlId, std::int64_t& count)
{
    int rc = single(kNewCount, crawlId, count);
    return rc == SQLITE_OK ? HistoryStatus() : fail(rc);
}

HistoryStatus SqliteHistory::lookUp(const std::vector<std::string>& pageUrls, std::vector<PostingSeen>& found)
{
    Statement s;
    int rc = s.prepare(db_, "SELECT first_seen, last_seen FROM postings WHERE page_url = ?1");
    if (rc != SQLITE_OK) return fail(rc);
    for (const std::string& url : pageUrls) {
        s.text(1, text::toUtf8(url));
        rc = s.step();
        if (rc == SQLITE_ROW) {
            found.push_back({url, s.column(0), s.column(1), false});
            rc = SQLITE_DONE;
        }
        s.reset();
        if (rc != SQLITE_DONE) return fail(rc);
    }
    return {};
}

}  // namespace

HistoryStatus openSqliteHistory(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store)
{
    // No memory statistics: they take a lock around every allocation SQLite makes. (Too late
    // when SQLite has been used already in this process; then it stays as it was.)
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(where.sqlitePath.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto history = std::make_unique<SqliteHistory>(db, where.sqlitePath);
    history->setRowsPerStatement(where.rowsPerStatement);
    if (rc != SQLITE_OK) return history->fail(rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, where.busyTimeoutMs);
    if (where.maxPageCount > 0) {
        const std::string pragma = "PRAGMA max_page_count = " + std::to_string(where.maxPageCount);
        history->exec(pragma.c_str());
    }

    std::int64_t version = 0;
    if ((rc = history->single("PRAGMA user_version", 0, version)) != SQLITE_OK) return history->fail(rc);
    if (version > kHistorySchemaVersion) {
        return HistoryStatus::failure("历史库的版本为" + std::to_string(version) + "，比本程序能读写的版本" +
                                      std::to_string(kHistorySchemaVersion) + "新，请使用新版本的程序（" +
                                      where.sqlitePath + "）");
    }
    if (sqlite3_db_readonly(db, "main") == 1) return history->fail(SQLITE_READONLY);
    // WAL: a reader never waits for the writer, and a commit is one append to the log.
    if ((rc = history->exec("PRAGMA journal_mode = WAL")) != SQLITE_OK ||
        (rc = history->exec("PRAGMA synchronous = NORMAL")) != SQLITE_OK ||
        // The page-address index of a large history stays in memory while a crawl writes.
        (rc = history->exec("PRAGMA cache_size = -65536")) != SQLITE_OK)
        return history->fail(rc);

    if (version < kHistorySchemaVersion) {
        if ((rc = history->exec("BEGIN IMMEDIATE")) != SQLITE_OK) return history->fail(rc);
        // Another program may have brought it up to date while this one waited for the lock.
        rc = history->single("PRAGMA user_version", 0, version);
        for (int v = static_cast<int>(version) + 1; rc == SQLITE_OK && v <= kHistorySchemaVersion; ++v) {
            for (const std::string& sql :
                 history_schema::migrationTo(v, "INTEGER PRIMARY KEY", "INTEGER", " WITHOUT ROWID")) {
                if ((rc = history->exec(sql.c_str())) != SQLITE_OK) break;
            }
        }
        if (rc == SQLITE_OK) {
            const std::string pragma = "PRAGMA user_version = " + std::to_string(kHistorySchemaVersion);
            rc = history->exec(pragma.c_str());
        }
        if (rc == SQLITE_OK) rc = history->exec("COMMIT");
        if (rc != SQLITE_OK) {
            HistoryStatus status = history->fail(rc);
            history->exec("ROLLBACK");
            return status;
        }
    }
    HistoryStatus status = history->prepareStatements();
    if (status) store = std::move(history);
    return status;
}
