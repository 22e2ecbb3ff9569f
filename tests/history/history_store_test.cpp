// The history's schema and behaviour, the same on SQLite and on PostgreSQL.

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <thread>

#include "data/job_table.h"
#include "history/history_schema.h"
#include "text/gbk_codec.h"
#include "tests/history/history_test_support.h"
#include "tests/support/fake_host.h"

namespace {

// Each test gets a fresh history and an open store on it. PostgreSQL instances are skipped when no
// test cluster runs.
class HistoryStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Postgres && !testCluster()) GTEST_SKIP() << "PostgreSQL server not available";
        where = freshLocation(GetParam());
        ASSERT_TRUE(openHistoryStore(where, store).ok);
    }

    // Rows of a query on the database itself, each row's columns joined by '|'.
    std::vector<std::string> query(const std::string& sql)
    {
        // Reads the database directly, bypassing `HistoryStore`, to check schema and stored text.
        // A failed statement yields no rows on either backend.
        std::vector<std::string> out;
        if (GetParam() == Backend::Postgres) {
            // A new connection per call, apart from `store`'s.
            PGconn* conn = PQconnectdb(where.server.c_str());
            PGresult* r = PQexec(conn, sql.c_str());
            for (int i = 0; i < PQntuples(r); ++i) {
                std::string row;
                for (int c = 0; c < PQnfields(r); ++c) row += (c ? "|" : "") + std::string(PQgetvalue(r, i, c));
                out.push_back(row);
            }
            PQclear(r);
            PQfinish(conn);
            return out;
        }
        sqlite3* db = nullptr;
        sqlite3_open(where.sqlitePath.c_str(), &db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
                // SQL NULL reads as an empty column here.
                row += (c ? "|" : "") + std::string(t ? t : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

    std::int64_t begin(const std::string& keyword, const std::string& started)
    {
        // Stays 0 if `beginCrawl` fails. The failure is recorded by the expectation.
        std::int64_t id = 0;
        EXPECT_TRUE(store->beginCrawl(gbk(keyword), "120000", started, id).ok);
        return id;
    }
    std::vector<PostingSeen> write(std::int64_t crawl, const std::string& keyword, const std::vector<PostingRow>& rows,
                                   const std::string& now)
    {
        std::vector<PostingSeen> seen;
        // Region is fixed, as in `begin`. On failure, the store's reason is printed.
        HistoryStatus status = store->writePostings(crawl, gbk(keyword), "120000", rows, now, seen);
        EXPECT_TRUE(status.ok) << status.reason;
        return seen;
    }
    std::vector<std::string> urls(const PostingQuery& q)
    {
        std::vector<StoredPosting> postings;
        EXPECT_TRUE(store->loadPostings(q, postings).ok);
        std::vector<std::string> out;
        // Keeps the store's order, which the cases below compare against.
        for (const StoredPosting& p : postings) out.push_back(p.cells[JobColumn::pageUrl]);
        return out;
    }

    HistoryLocation where;
    std::unique_ptr<HistoryStore> store;
};

TEST_P(HistoryStoreTest, CreatesTheSchemaWithItsVersion)
{
    const bool pg = GetParam() == Backend::Postgres;
    auto columns = [&](const std::string& table) {
        return query(pg ? "SELECT column_name FROM information_schema.columns WHERE table_name = '" + table +
                              "' ORDER BY ordinal_position"
                        : "SELECT name FROM pragma_table_info('" + table + "')");
    };
    EXPECT_EQ(columns("postings"),
              (std::vector<std::string>{"id", "publish_date", "salary", "company_name", "company_size", "company_type",
                                        "headcount", "education", "work_city", "page_url", "company_url", "job_title",
                                        "industry", "experience", "keyword", "region", "first_seen", "last_seen",
                                        "first_crawl"}));
    EXPECT_EQ(columns("crawls"), (std::vector<std::string>{"id", "started", "ended", "keyword", "region", "pages",
                                                           "row_count", "new_rows"}));
    EXPECT_EQ(columns("crawl_postings"), (std::vector<std::string>{"crawl_id", "posting_id"}));
    EXPECT_EQ(query(pg ? "SELECT version FROM schema_version" : "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(kHistorySchemaVersion)});
    if (!pg) {
        EXPECT_EQ(query("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    }
    // Opening it again changes nothing.
    std::unique_ptr<HistoryStore> again;
    // Opening an existing history must accept its schema as it stands.
    EXPECT_TRUE(openHistoryStore(where, again).ok);
}

// Rows a detail crawl completes: a known posting is brought up to date in place (cells that say
// something replace, empty ones keep what was there; its keyword and first sighting stay), an
// unknown one is written as new, for no crawl.
TEST_P(HistoryStoreTest, CompletedRowsBringKnownPostingsUpToDateAndAddTheOthers)
{
    const std::int64_t java = begin("java", "2026-01-01 10:00:00");
    // Posting a, with a title and salary, is first written by the java crawl.
    write(java, "java", {posting("https://a", "开发", "1-1.5万/月")}, "2026-01-01 10:00:05");
    const std::vector<PostingRow> rows{posting("https://a", "", "", "150-500"), posting("https://new", "测试"),
                                       posting("https://a", "", "2万/月"), posting("", "no address")};
    // Traced: a takes company size from the first row and the salary "2万/月" from the third, since
    // later rows apply after earlier ones. Its title is kept, because both updates leave it empty.
    // The address-less row is stored nowhere, so two postings result.
    const HistoryStatus status = store->updatePostings(rows.data(), rows.size(), "2026-01-02 09:00:00");
    ASSERT_TRUE(status.ok) << status.reason;
    // `||` yields NULL if any part is NULL on both backends, so these whole rows show that salary,
    // size and keyword are stored as empty text. Only `first_crawl` can be NULL, hence the
    // `coalesce`.
    EXPECT_EQ(query("SELECT page_url || '|' || job_title || '|' || salary || '|' || company_size || '|' || keyword || "
                    "'|' || first_seen || '|' || last_seen || '|' || coalesce(first_crawl, 0) FROM postings ORDER BY id"),
              (std::vector<std::string>{
                  "https://a|开发|2万/月|150-500|java|2026-01-01 10:00:05|2026-01-02 09:00:00|" + std::to_string(java),
                  "https://new|测试|||" "|2026-01-02 09:00:00|2026-01-02 09:00:00|0"}));
}

TEST_P(HistoryStoreTest, NewMeansNeverSeenForAnyKeyword)
{
    const std::int64_t java = begin("java", "2026-01-01 10:00:00");
    std::vector<PostingSeen> seen =
        write(java, "java",
              {posting("https://a", "开发", "1-1.5万/月"), posting("https://b", "测试", "8千/月"),
               posting("https://a", "", "", "50-150"), posting("", "no address")},
              "2026-01-01 10:00:05");
    // Traced: a, b, a again and an empty address give two postings.
    ASSERT_EQ(seen.size(), 2u);  // the address given twice is one posting; none without one
    EXPECT_TRUE(seen[0].isNew && seen[1].isNew);
    int fresh = -1;
    std::int64_t total = -1;
    // Arguments after the end time: 1 page and 4 rows collected. The store returns 2 new and 2 in
    // total.
    ASSERT_TRUE(store->endCrawl(java, "2026-01-01 10:01:00", 1, 4, fresh, total).ok);
    EXPECT_EQ(fresh, 2);
    EXPECT_EQ(total, 2);

    // The same posting under another keyword is not new; a known posting keeps what it held
    // where the new cells are empty, and gains what they add.
    const std::int64_t python = begin("python", "2026-01-08 10:00:00");
    seen = write(python, "python", {posting("https://b", "测试", "", "500-1000"), posting("https://c")},
                 "2026-01-08 10:00:05");
    // The order of `seen` is not relied upon, so it is sorted by address first.
    std::sort(seen.begin(), seen.end(),
              [](const PostingSeen& x, const PostingSeen& y) { return x.pageUrl < y.pageUrl; });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].isNew);
    EXPECT_EQ(seen[0].firstSeen, "2026-01-01 10:00:05");
    EXPECT_EQ(seen[0].lastSeen, "2026-01-08 10:00:05");
    EXPECT_TRUE(seen[1].isNew);
    // Only c is new, and the history now holds a, b and c.
    ASSERT_TRUE(store->endCrawl(python, "2026-01-08 10:01:00", 1, 2, fresh, total).ok);
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(total, 3);

    std::vector<StoredPosting> b;
    PostingQuery byCrawl;
    byCrawl.crawlId = python;
    ASSERT_TRUE(store->loadPostings(byCrawl, b).ok);
    ASSERT_EQ(b.size(), 2u);
    // b's salary from java stays, since python's was empty. python adds the company size.
    EXPECT_EQ(b[0].cells[JobColumn::salary], gbk("8千/月"));
    EXPECT_EQ(b[0].cells[JobColumn::companySize], gbk("500-1000"));
    EXPECT_EQ(b[0].keyword, gbk("java"));  // the keyword of the crawl that found it

    struct Case {
        const char* what;
        PostingQuery query;
        std::vector<std::string> expected;
    };
    // A crawl id of 0 leaves the crawl out of the query. An empty `newSince` sets no time.
    auto q = [](std::int64_t crawl, bool byKeyword, const char* keyword, bool onlyNew, const char* since) {
        PostingQuery p;
        p.crawlId = crawl;
        p.byKeyword = byKeyword;
        p.keyword = gbk(keyword);
        p.onlyNew = onlyNew;
        p.newSince = since;
        return p;
    };
    const std::vector<Case> cases = {
        {"the first crawl's postings", q(java, false, "", false, ""), {"https://a", "https://b"}},
        {"the second crawl's new ones", q(python, false, "", true, ""), {"https://c"}},
        {"a keyword's postings", q(0, true, "python", false, ""), {"https://b", "https://c"}},
        {"new in the keyword's latest crawl", q(0, true, "java", true, ""), {"https://a", "https://b"}},
        {"a keyword's new since a time", q(0, true, "python", false, "2026-01-05 00:00:00"), {"https://c"}},
        {"a keyword never crawled", q(0, true, "rust", true, ""), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(urls(c.query), c.expected) << c.what;

    std::vector<CrawlRecord> crawls;
    ASSERT_TRUE(store->listCrawls(crawls).ok);
    ASSERT_EQ(crawls.size(), 2u);
    // Rows and new rows come from the values passed to and counted by `endCrawl`.
    EXPECT_EQ(crawls[0].keyword, gbk("python"));  // newest first
    EXPECT_EQ(crawls[0].rows, 2);
    EXPECT_EQ(crawls[0].newRows, 1);
    EXPECT_EQ(crawls[1].ended, "2026-01-01 10:01:00");
    EXPECT_EQ(crawls[1].rows, 4);
    EXPECT_EQ(crawls[1].newRows, 2);

    std::vector<PostingSeen> found;
    ASSERT_TRUE(store->lookUp({gbk("https://b"), gbk("https://none")}, found).ok);
    // Unknown addresses are left out of the answer, not returned empty.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].firstSeen, "2026-01-01 10:00:05");
}

TEST_P(HistoryStoreTest, ChineseCellsAndKeywordsComeBackAsTheyWent)
{
    // A keyword with a space and a comma, cells with Chinese and quotes. The whole cell set must
    // come back equal, untouched cells included.
    const std::int64_t id = begin("软件 工程师,测试", "2026-02-01 00:00:00");
    PostingCells cells;
    cells[JobColumn::pageUrl] = gbk("https://jobs.51job.com/济南/1.html");
    cells[JobColumn::jobTitle] = gbk("Java开发工程师（急聘）");
    cells[JobColumn::salary] = gbk("1.5-2万/月");
    cells[JobColumn::workCity] = gbk("济南-历下区");
    cells[JobColumn::companyName] = gbk("山东某某科技有限公司 'x' \"y\"");
    cells[JobColumn::experience] = gbk("3-4年经验");
    write(id, "软件 工程师,测试", {PostingRow::of(cells)}, "2026-02-01 00:00:01");
    std::vector<StoredPosting> back;
    PostingQuery q;
    q.crawlId = id;
    ASSERT_TRUE(store->loadPostings(q, back).ok);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].cells, cells);
    EXPECT_EQ(back[0].keyword, gbk("软件 工程师,测试"));
}

TEST_P(HistoryStoreTest, ABatchWrittenInSeveralStatementsTellsEachPostingOnce)
{
    // Three postings a statement: a batch of known and new postings, Chinese addresses among
    // them and an address given twice, spans several statements and one shorter last one.
    where.rowsPerStatement = 3;
    // Reopened so the smaller statement size takes effect.
    ASSERT_TRUE(openHistoryStore(where, store).ok);
    const std::int64_t first = begin("java", "2026-04-01 10:00:00");
    write(first, "java", {posting("https://k/1"), posting("https://k/济南/2"), posting("https://k/3")},
          "2026-04-01 10:00:01");
    const std::int64_t second = begin("java", "2026-04-08 10:00:00");
    // Eight rows go as statements of 3, 3 and 2. n/1 sits in the first and second statements, yet
    // it must be reported once, as new. The three k addresses keep the first crawl's sighting.
    const std::vector<std::string> batch = {"https://n/1", "https://k/3",   "https://n/济南/2", "https://k/济南/2",
                                            "https://n/3", "https://n/1",   "https://k/1",      "https://n/4"};
    std::vector<PostingRow> rows;
    for (const std::string& url : batch) rows.push_back(posting(url));
    const std::vector<PostingSeen> seen = write(second, "java", rows, "2026-04-08 10:00:01");
    std::vector<std::string> told;
    for (const PostingSeen& s : seen)
        told.push_back(text::toUtf8(s.pageUrl) + (s.isNew ? " new " : " known ") + s.firstSeen);
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{
                        "https://k/1 known 2026-04-01 10:00:01", "https://k/3 known 2026-04-01 10:00:01",
                        "https://k/济南/2 known 2026-04-01 10:00:01", "https://n/1 new 2026-04-08 10:00:01",
                        "https://n/3 new 2026-04-08 10:00:01", "https://n/4 new 2026-04-08 10:00:01",
                        "https://n/济南/2 new 2026-04-08 10:00:01"}));
    std::int64_t fresh = 0;
    ASSERT_TRUE(store->newPostingCount(second, fresh).ok);
    // Four distinct new addresses. The seven distinct postings are all linked to the crawl.
    EXPECT_EQ(fresh, 4);
    PostingQuery q;
    q.crawlId = second;
    EXPECT_EQ(urls(q).size(), 7u);
}

TEST_P(HistoryStoreTest, TwoWritersAtOnceLoseNothingAndKeepTheEarlierFirstSeen)
{
    // Two programs crawl overlapping postings at the same moment, each through its own
    // connection; the one that saw a posting first may be the one that writes it last.
    constexpr int kBatches = 20;
    constexpr int kPerBatch = 50;
    std::unique_ptr<HistoryStore> other;
    ASSERT_TRUE(openHistoryStore(where, other).ok);
    auto crawl = [&](HistoryStore& s, const char* keyword, const char* seenAt, int offset, std::int64_t& id,
                     std::string& failure) {
        // The sighting time doubles as the crawl's start.
        s.beginCrawl(gbk(keyword), "120000", seenAt, id);
        for (int b = 0; b < kBatches; ++b) {
            std::vector<PostingRow> rows;
            for (int i = 0; i < kPerBatch; ++i)
                rows.push_back(posting("https://p/" + std::to_string(offset + b * kPerBatch + i)));
            std::vector<PostingSeen> seen;
            HistoryStatus st = s.writePostings(id, gbk(keyword), "120000", rows, seenAt, seen);
            // Only the last failure's reason is kept. An empty string means every batch succeeded.
            if (!st.ok) failure = st.reason;
        }
    };
    std::int64_t idA = 0, idB = 0;
    std::string failA, failB;
    // A sees 0 to 999 at the later time, and B sees 500 to 1499 at the earlier one.
    std::thread a([&] { crawl(*store, "java", "2026-03-01 08:00:02", 0, idA, failA); });
    std::thread b([&] { crawl(*other, "java", "2026-03-01 08:00:01", 500, idB, failB); });
    a.join();
    b.join();
    EXPECT_EQ(failA, "");
    EXPECT_EQ(failB, "");

    const int all = 500 + kBatches * kPerBatch;  // 0 .. 1499, 500 .. 999 seen by both
    EXPECT_EQ(query("SELECT count(*) FROM postings"), std::vector<std::string>{std::to_string(all)});
    // B's 1000 postings, the overlap included, keep B's earlier time whichever thread wrote first.
    EXPECT_EQ(query("SELECT count(*) FROM postings WHERE first_seen = '2026-03-01 08:00:01'"),
              std::vector<std::string>{"1000"});
    // The overlap's ends are checked: first seen by B, last seen by A.
    EXPECT_EQ(query("SELECT count(*) FROM postings WHERE page_url IN ('https://p/500', "
                    "'https://p/999') AND first_seen = '2026-03-01 08:00:01' AND last_seen = "
                    "'2026-03-01 08:00:02'"),
              std::vector<std::string>{"2"});
    // Each posting is new for exactly one of the two crawls.
    std::int64_t newA = 0, newB = 0;
    ASSERT_TRUE(store->newPostingCount(idA, newA).ok);
    ASSERT_TRUE(store->newPostingCount(idB, newB).ok);
    EXPECT_EQ(newA + newB, all);
    // B, with the earlier sightings, owns all 1000 of its postings as new, which leaves 0 to 499
    // as A's 500.
    EXPECT_EQ(newB, 1000);
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
