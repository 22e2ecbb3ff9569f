// The recorder: what a crawl's events write, what the log is told, and how a failing history
// leaves the crawl alone.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <fstream>

#include "data/job_table.h"
#include "history/history_recorder.h"
#include "tests/history/history_test_support.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// Appends rows for the addresses to the table, as a result page does.
void appendPage(JobTable& table, const std::vector<std::string>& urls)
{
    // Each address becomes one new row at the end of the table with the same job title, so a
    // page's rows always run from the row count before the call to the row count after it.
    for (const std::string& url : urls) {
        const int r = table.insertRow();
        table.setCellText(r, JobColumn::pageUrl, gbk(url));
        table.setCellText(r, JobColumn::jobTitle, gbk("开发"));
    }
}

// What `take` gathers from the recorder's events: log lines turned into UTF-8 so they can be
// compared with the literals here, and the keys of postings reported as new, in event order.
struct Heard {
    std::vector<std::string> log;  // UTF-8
    std::vector<std::uint64_t> fresh;
};

Heard take(HistoryRecorder& recorder)
{
    // The expectations on summaries and new keys rely on this wait. Without it, a crawl's events
    // might not yet be queued when they are taken.
    recorder.waitUntilWritten();
    Heard heard;
    // Events of any other kind are dropped here. The first test expects only the second crawl's
    // line from its second call, so each take sees only events queued since the previous one.
    for (HistoryEvent& e : recorder.takeEvents()) {
        if (e.kind == HistoryEvent::Kind::Log)
            heard.log.push_back(text::toUtf8(e.logLine));
        else if (e.kind == HistoryEvent::Kind::NewRows)
            heard.fresh.insert(heard.fresh.end(), e.newPostings.begin(), e.newPostings.end());
    }
    return heard;
}

// One crawl of one keyword over pages of addresses.
void crawl(HistoryRecorder& recorder, JobTable& table, const std::vector<std::vector<std::string>>& pages)
{
    // Keyword and region are fixed, so every crawl these tests run lands under "java", which
    // `postingsOfJava` reads back.
    recorder.crawlBegun(gbk("java"), "120000");
    for (const auto& page : pages) {
        // The table keeps the rows of earlier crawls, so a page starts at the current row count.
        // For example, the second crawl of the first test starts at row 5 with 4 rows.
        const int first = table.rowCount();
        appendPage(table, page);
        recorder.rowsCollected(table, first, static_cast<int>(page.size()));
    }
    recorder.crawlEnded(static_cast<int>(pages.size()));
}

// The postings the history holds for the keyword "java", in the order they were first written.
std::vector<StoredPosting> postingsOfJava(const HistoryLocation& where)
{
    // The history is read through a store of its own, apart from the recorder, so the test sees
    // only what actually reached it.
    std::unique_ptr<HistoryStore> store;
    std::vector<StoredPosting> postings;
    if (!openHistoryStore(where, store).ok) {
        ADD_FAILURE() << "the history does not open";
        return postings;
    }
    PostingQuery q;
    q.byKeyword = true;
    q.keyword = gbk("java");
    EXPECT_TRUE(store->loadPostings(q, postings).ok);
    return postings;
}

HistoryRecorder::Options optionsFor(const HistoryLocation& where)
{
    HistoryRecorder::Options o;
    o.where = where;
    // Kept small so that crawls of four, five or seven rows exceed it.
    o.rowsPerTransaction = 3;
    return o;
}

class RecorderTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // Checked before `freshLocation`, which uses the cluster for PostgreSQL without testing
        // for its absence. SQLite instances always run.
        if (GetParam() == Backend::Postgres && !testCluster()) GTEST_SKIP() << "PostgreSQL server not available";
        where = freshLocation(GetParam());
    }
    HistoryLocation where;
    JobTable table;
};

TEST_P(RecorderTest, AfterACrawlTheLogSaysHowManyRowsWereNew)
{
    HistoryRecorder recorder(optionsFor(where), nullptr);
    // Five addresses over two pages, all unknown, so all five are new and the history holds five.
    crawl(recorder, table, {{"https://a", "https://b", "https://c", "https://d"}, {"https://e"}});
    Heard first = take(recorder);
    EXPECT_EQ(first.log, std::vector<std::string>{"本次5条，其中新职位5条（历史库共5条）"});
    EXPECT_EQ(first.fresh.size(), 5u);

    // Another crawl: one posting known, one new, one twice on its page, one without address.
    crawl(recorder, table, {{"https://b", "https://f", "https://f", ""}});
    // Of the four rows, b is known, f counts once as new and the empty address is stored nowhere.
    // The summary still counts 4 rows, and the total goes from 5 to 6.
    Heard second = take(recorder);
    EXPECT_EQ(second.log, std::vector<std::string>{"本次4条，其中新职位1条（历史库共6条）"});
    EXPECT_EQ(second.fresh, std::vector<std::uint64_t>{postingKey(gbk("https://f"))});
}

TEST_P(RecorderTest, DetailCellsReachTheHistoryWithoutACrawlOfTheirOwn)
{
    HistoryRecorder recorder(optionsFor(where), nullptr);
    crawl(recorder, table, {{"https://a", "https://b"}});
    table.setCellText(1, JobColumn::companySize, gbk("150-500"));
    recorder.rowCompleted(table, 1);
    EXPECT_EQ(take(recorder).log.size(), 1u);  // only the crawl's summary

    const std::vector<StoredPosting> postings = postingsOfJava(where);
    ASSERT_EQ(postings.size(), 2u);
    // Postings come back in first-written order, so index 1 is b, now carrying the cell written by
    // `rowCompleted`.
    EXPECT_EQ(postings[1].cells[JobColumn::companySize], gbk("150-500"));
}

// A detail crawl completes rows one at a time; they are gathered into few transactions. Rows
// still gathering when the window closes are written at once, not after the gathering time.
TEST_P(RecorderTest, RowsCompletedOneByOneAreWrittenWhenTheRecorderGoes)
{
    const std::vector<std::string> urls{"https://a", "https://b", "https://c", "https://d", "https://e"};
    {
        HistoryRecorder recorder(optionsFor(where), nullptr);
        crawl(recorder, table, {urls});
        // The crawl's postings are in the history before the second recorder writes their details.
        recorder.waitUntilWritten();
        HistoryRecorder::Options slow = optionsFor(where);
        // Neither an hour nor 1000 rows is reached by five rows, so the details reach the history
        // only when `details` is destroyed.
        slow.completedGathering = std::chrono::hours(1);
        slow.rowsPerTransaction = 1000;
        auto details = std::make_unique<HistoryRecorder>(slow, nullptr);
        for (int row = 0; row < table.rowCount(); ++row) {
            table.setCellText(row, JobColumn::education, gbk("本科 " + std::to_string(row)));
            details->rowCompleted(table, row);
        }
        const auto began = std::chrono::steady_clock::now();
        details.reset();
        // Destruction must write what was gathered without waiting out the hour.
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::minutes(1));
    }
    const std::vector<StoredPosting> postings = postingsOfJava(where);
    ASSERT_EQ(postings.size(), urls.size());
    for (std::size_t i = 0; i < postings.size(); ++i)
        EXPECT_EQ(postings[i].cells[JobColumn::education], gbk("本科 " + std::to_string(i)));
}

TEST_P(RecorderTest, AStoppedCrawlsRowsReachTheHistory)
{
    {
        HistoryRecorder recorder(optionsFor(where), nullptr);
        recorder.crawlBegun(gbk("java"), "120000");
        appendPage(table, {"https://a", "https://b", "https://c", "https://d", "https://e", "https://f", "https://g"});
        // Seven rows exceed `rowsPerTransaction` of 3. The scope ends right after this call, with
        // nothing awaited.
        recorder.rowsCollected(table, 0, 7);
        // The window closes while the crawl runs: no crawlEnded, the recorder goes at once.
    }
    std::unique_ptr<HistoryStore> store;
    ASSERT_TRUE(openHistoryStore(where, store).ok);
    std::vector<CrawlRecord> crawls;
    // A crawl record exists even though `crawlEnded` was never called, and all seven postings are
    // linked to it.
    ASSERT_TRUE(store->listCrawls(crawls).ok);
    ASSERT_EQ(crawls.size(), 1u);
    std::vector<StoredPosting> postings;
    PostingQuery q;
    q.crawlId = crawls[0].id;
    ASSERT_TRUE(store->loadPostings(q, postings).ok);
    EXPECT_EQ(postings.size(), 7u);
}

TEST_P(RecorderTest, AskedWhenAPostingWasSeenItAnswers)
{
    HistoryRecorder recorder(optionsFor(where), nullptr);
    crawl(recorder, table, {{"https://a"}});
    recorder.lookUp(gbk("https://a"));
    recorder.lookUp(gbk("https://unknown"));
    // Answers arrive as `LookedUp` events, in the order asked.
    recorder.waitUntilWritten();
    std::vector<HistoryEvent> answers;
    for (HistoryEvent& e : recorder.takeEvents()) {
        if (e.kind == HistoryEvent::Kind::LookedUp) answers.push_back(e);
    }
    ASSERT_EQ(answers.size(), 2u);
    // A known posting gets a timestamp of 19 characters, the length of those the store tests
    // write. It was seen once, so its first and last sightings are equal.
    EXPECT_EQ(answers[0].firstSeen.size(), 19u);
    EXPECT_EQ(answers[0].firstSeen, answers[0].lastSeen);
    // An unknown address is answered with an empty first sighting.
    EXPECT_EQ(answers[1].firstSeen, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return backendName(info.param); });

TEST(RecorderFailures, ACorruptHistoryIsSaidOnceAndTheCrawlsGoOn)
{
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    // Four kilobytes of one repeated byte, which is not a history file.
    const std::string garbage(4096, '\x5a');
    std::ofstream(where.sqlitePath, std::ios::binary) << garbage;
    HistoryRecorder recorder(optionsFor(where), nullptr);
    JobTable table;
    crawl(recorder, table, {{"https://a", "https://b"}, {"https://c"}});
    crawl(recorder, table, {{"https://d"}});
    const Heard heard = take(recorder);
    // Two crawls, yet a single line: the failure is reported once, and no summaries follow it.
    ASSERT_EQ(heard.log.size(), 1u);
    // `rfind` from position 0 returning 0 means the line starts with this text. Details may follow
    // it.
    EXPECT_EQ(heard.log[0].rfind("历史库没有写入（采集照常进行）：历史库文件已损坏或不是历史库", 0), 0u)
        << heard.log[0];
    // The crawls still fill the table with all four rows.
    EXPECT_EQ(table.rowCount(), 4);
    std::ifstream in(where.sqlitePath, std::ios::binary);
    // The recorder leaves the unreadable file byte for byte as it was.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST(RecorderFailures, ADroppedConnectionIsSaidOnceAndTheNextCrawlWritesAgain)
{
    if (!testCluster()) GTEST_SKIP() << "PostgreSQL server not available";
    const HistoryLocation where = freshLocation(Backend::Postgres);
    HistoryRecorder recorder(optionsFor(where), nullptr);
    JobTable table;
    crawl(recorder, table, {{"https://a", "https://b"}});
    // One summary shows the recorder's connection worked before being cut.
    ASSERT_EQ(take(recorder).log.size(), 1u);

    // The server ends every other connection to the database (as a restart or a network drop
    // would), then the crawl goes on.
    PGconn* admin = PQconnectdb(where.server.c_str());
    PQclear(PQexec(admin,
                   "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname "
                   "= current_database() AND pid <> pg_backend_pid()"));
    PQfinish(admin);
    recorder.crawlBegun(gbk("java"), "120000");
    appendPage(table, {"https://c", "https://d"});
    // The first crawl left rows 0 and 1, so c and d are rows 2 and 3, and e is row 4.
    recorder.rowsCollected(table, 2, 2);
    appendPage(table, {"https://e"});
    recorder.rowsCollected(table, 4, 1);
    recorder.crawlEnded(2);
    Heard heard = take(recorder);
    ASSERT_EQ(heard.log.size(), 1u);
    // The line for this crawl reports the lost connection in place of a summary.
    EXPECT_NE(heard.log[0].find("连接已断开"), std::string::npos) << heard.log[0];

    crawl(recorder, table, {{"https://f"}});
    heard = take(recorder);
    ASSERT_EQ(heard.log.size(), 1u);
    // The next crawl reconnects. Its summary counts only f, as one row and one new.
    EXPECT_EQ(heard.log[0].rfind("本次1条，其中新职位1条", 0), 0u) << heard.log[0];
}

TEST(RecorderFailures, AServerThatRefusesIsSaidOnce)
{
    HistoryLocation where;
    where.server = "host=/nonexistent-jc-socket-dir port=5999 user=jc dbname=x";
    HistoryRecorder recorder(optionsFor(where), nullptr);
    JobTable table;
    crawl(recorder, table, {{"https://a"}});
    crawl(recorder, table, {{"https://b"}});
    const Heard heard = take(recorder);
    // Two crawls, one line: the refusal is not repeated per crawl.
    ASSERT_EQ(heard.log.size(), 1u);
    EXPECT_NE(heard.log[0].find("无法连接历史库服务器"), std::string::npos) << heard.log[0];
}

}  // namespace
