// A history that cannot be written: the failure is a value with a reason the user understands,
// and nothing already in the history is lost.

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "data/job_table.h"
#include "history/history_schema.h"
#include "tests/history/history_test_support.h"
#include "tests/support/fake_host.h"

namespace {

// Reads every byte of the file, or gives an empty string when it cannot be opened, so a test can
// check that a refused open left the file exactly as it was.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Works on the file through its own sqlite3 connection, outside HistoryStore, to set up states the
// store would not write itself. sqlite3_exec's message is shown on failure and then freed; a
// failing ASSERT_EQ here returns only from this helper.
void sqliteExec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// One crawl of n postings named prefix0 .. prefixN-1, ended; false with the reason on failure.
HistoryStatus writeCrawl(HistoryStore& store, const std::string& prefix, int n)
{
    // Each step runs only while the status is still ok, so the returned status is the first
    // failure. For example, when writePostings fails, endCrawl is skipped and its reason comes
    // back.
    std::int64_t id = 0;
    HistoryStatus st = store.beginCrawl(gbk("java"), "120000", historyNow(), id);
    std::vector<PostingRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back(posting(prefix + std::to_string(i), "开发工程师", "1-1.5万/月", "50-150"));
    std::vector<PostingSeen> seen;
    if (st) st = store.writePostings(id, gbk("java"), "120000", rows, historyNow(), seen);
    int fresh = 0;
    std::int64_t total = 0;
    if (st) st = store.endCrawl(id, historyNow(), 1, n, fresh, total);
    return st;
}

// Opens a second store on the same location and counts its crawls. It gives -1 when the open
// fails, which no expected count matches.
std::int64_t crawlCount(const HistoryLocation& where)
{
    std::unique_ptr<HistoryStore> store;
    if (!openHistoryStore(where, store).ok) return -1;
    std::vector<CrawlRecord> crawls;
    store->listCrawls(crawls);
    return static_cast<std::int64_t>(crawls.size());
}

TEST(HistoryFailures, ACorruptFileIsRefusedAndLeftAsItWas)
{
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    std::string garbage;
    // 8192 bytes made by a fixed formula, so they are no SQLite database and can be compared after
    // the refusal.
    for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919) % 251);
    std::ofstream(where.sqlitePath, std::ios::binary) << garbage;
    std::unique_ptr<HistoryStore> store;
    HistoryStatus st = openHistoryStore(where, store);
    EXPECT_FALSE(st.ok);
    // The reason must carry both the expected phrase and the file's own path, so the user knows
    // which file is meant.
    EXPECT_NE(st.reason.find("已损坏"), std::string::npos) << st.reason;
    EXPECT_NE(st.reason.find(where.sqlitePath), std::string::npos) << st.reason;
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(fileBytes(where.sqlitePath), garbage);
}

TEST(HistoryFailures, AFileLockedByAnotherProgramFailsAfterTheWaitAndKeepsItsCrawls)
{
    HistoryLocation where = freshLocation(Backend::Sqlite);
    where.busyTimeoutMs = 100;
    std::unique_ptr<HistoryStore> store;
    ASSERT_TRUE(openHistoryStore(where, store).ok);
    ASSERT_TRUE(writeCrawl(*store, "https://kept/", 10).ok);

    // A second connection holds an exclusive lock. The store's next write then waits busyTimeoutMs
    // (100 here) and fails instead of hanging.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(where.sqlitePath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryStatus st = writeCrawl(*store, "https://blocked/", 10);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("锁定"), std::string::npos) << st.reason;
    // The lock is released before the next crawl. 10 kept plus 10 written after gives the 20
    // postings below, so the blocked crawl added none.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(writeCrawl(*store, "https://after/", 10).ok);
    std::vector<StoredPosting> postings;
    PostingQuery q;
    q.byKeyword = true;
    q.keyword = gbk("java");
    ASSERT_TRUE(store->loadPostings(q, postings).ok);
    EXPECT_EQ(postings.size(), 20u);
}

TEST(HistoryFailures, AFullDiskFailsTheWriteAndKeepsTheCommittedCrawls)
{
    HistoryLocation where = freshLocation(Backend::Sqlite);
    where.maxPageCount = 40;
    std::unique_ptr<HistoryStore> store;
    ASSERT_TRUE(openHistoryStore(where, store).ok);
    ASSERT_TRUE(writeCrawl(*store, "https://small/", 5).ok);
    // With the file limited to 40 pages, 5000 postings cannot fit, while the 5 before did.
    HistoryStatus st = writeCrawl(*store, "https://large/", 5000);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("磁盘已满"), std::string::npos) << st.reason;
    // The store is closed before reopening with no page limit, so the count below is what was
    // committed to the file.
    store.reset();
    where.maxPageCount = 0;
    std::unique_ptr<HistoryStore> again;
    ASSERT_TRUE(openHistoryStore(where, again).ok);
    std::vector<StoredPosting> postings;
    PostingQuery q;
    q.byKeyword = true;
    q.keyword = gbk("java");
    ASSERT_TRUE(again->loadPostings(q, postings).ok);
    EXPECT_EQ(postings.size(), 5u);  // the first crawl whole, nothing of the failed one
}

TEST(HistoryFailures, AReadOnlyFileIsSaidToBeReadOnly)
{
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    {
        std::unique_ptr<HistoryStore> store;
        ASSERT_TRUE(openHistoryStore(where, store).ok);
        ASSERT_TRUE(writeCrawl(*store, "https://ro/", 3).ok);
    }
    // A TRUNCATE checkpoint moves the write-ahead log into the main file. The bytes saved next
    // then hold the whole history.
    sqliteExec(where.sqlitePath, "PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string before = fileBytes(where.sqlitePath);
    ASSERT_EQ(chmod(where.sqlitePath.c_str(), 0444), 0);
    // Root may write any file: the check runs as an ordinary user in a child process.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The child reports the store's reason through the pipe. Exit codes 2 and 3 mark failures of
    // its own setup, which the parent's exit-status check rejects.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        // As root, the child becomes the nobody user. The folder is first given to that user, so
        // only the file's 0444 mode stands in the way. setgid comes before setuid because after
        // setuid the group can no longer be changed.
        if (geteuid() == 0) {
            const passwd* pw = getpwnam("nobody");
            const std::string folder = where.sqlitePath.substr(0, where.sqlitePath.rfind('/'));
            if (!pw || chown(folder.c_str(), pw->pw_uid, pw->pw_gid) != 0 || setgid(pw->pw_gid) != 0 ||
                setuid(pw->pw_uid) != 0)
                _exit(2);
        }
        std::unique_ptr<HistoryStore> store;
        HistoryStatus st = openHistoryStore(where, store);
        if (st.ok) st = writeCrawl(*store, "https://no/", 1);
        // "written" means the write went through, which fails the parent's check for the read-only
        // phrase.
        const std::string reason = st.ok ? "written" : st.reason;
        if (write(pipeFds[1], reason.data(), reason.size()) < 0) _exit(3);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string reason;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) reason.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(reason.find("只读"), std::string::npos) << reason;
    // The failed attempt must not have changed the file.
    EXPECT_EQ(fileBytes(where.sqlitePath), before);
}

TEST(HistoryFailures, ANewerSchemaIsRefusedWithoutTouchingIt)
{
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    {
        std::unique_ptr<HistoryStore> store;
        ASSERT_TRUE(openHistoryStore(where, store).ok);
    }
    // One above the schema this program knows, so the store must refuse it.
    const std::string newer = std::to_string(kHistorySchemaVersion + 1);
    sqliteExec(where.sqlitePath, "PRAGMA user_version = " + newer);
    // Checkpointed so the new user_version is in the main file before its bytes are saved.
    sqliteExec(where.sqlitePath, "PRAGMA wal_checkpoint(TRUNCATE)");
    const std::string before = fileBytes(where.sqlitePath);
    std::unique_ptr<HistoryStore> store;
    HistoryStatus st = openHistoryStore(where, store);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("版本为" + newer), std::string::npos) << st.reason;
    EXPECT_NE(st.reason.find("新版本的程序"), std::string::npos) << st.reason;
    EXPECT_EQ(fileBytes(where.sqlitePath), before);
}

TEST(HistoryFailures, AnOlderSchemaIsBroughtUpToDateWithItsPostings)
{
    // A history written by the first version: postings and crawls, no record of which crawl saw
    // which posting.
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    std::string v1;
    // Builds the version-1 tables with the SQLite type spellings. It then adds crawl 7 and one
    // posting whose first_crawl is 7, and marks the file as user_version 1.
    for (const std::string& sql : history_schema::migrationTo(1, "INTEGER PRIMARY KEY", "INTEGER", " WITHOUT ROWID"))
        v1 += sql + ";";
    sqliteExec(where.sqlitePath, v1 + "INSERT INTO crawls (id, started, ended, keyword, region, pages, row_count, "
                                      "new_rows) VALUES (7, '2025-12-01 09:00:00', '2025-12-01 09:05:00', 'java', "
                                      "'120000', 2, 1, 1);"
                                      "INSERT INTO postings (page_url, job_title, keyword, region, first_seen, "
                                      "last_seen, first_crawl) VALUES ('https://old/1', '旧职位', 'java', '120000', "
                                      "'2025-12-01 09:01:00', '2025-12-01 09:01:00', 7);"
                                      "PRAGMA user_version = 1;");
    std::unique_ptr<HistoryStore> store;
    HistoryStatus st = openHistoryStore(where, store);
    ASSERT_TRUE(st.ok) << st.reason;
    std::vector<StoredPosting> postings;
    PostingQuery q;
    // A query by crawl 7 finds the old posting only if the upgrade tied it to that crawl.
    q.crawlId = 7;
    ASSERT_TRUE(store->loadPostings(q, postings).ok);
    ASSERT_EQ(postings.size(), 1u);
    EXPECT_EQ(postings[0].cells[JobColumn::jobTitle], gbk("旧职位"));
    // And it goes on from there.
    EXPECT_TRUE(writeCrawl(*store, "https://new/", 2).ok);
    // The crawl written before the upgrade plus the one written after it.
    EXPECT_EQ(crawlCount(where), 2);
}

TEST(HistoryFailures, KilledInsideAWriteTheFileOpensWithEveryCommittedCrawl)
{
    const HistoryLocation where = freshLocation(Backend::Sqlite);
    // The child writes crawls of 500 postings without end. After each crawl has ended it sends one
    // byte, so every byte means one committed crawl.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::unique_ptr<HistoryStore> store;
        if (!openHistoryStore(where, store).ok) _exit(2);
        for (int crawl = 0;; ++crawl) {
            if (!writeCrawl(*store, "https://k/" + std::to_string(crawl) + "/", 500).ok) _exit(3);
            const char done = 1;
            if (write(pipeFds[1], &done, 1) != 1) _exit(4);
        }
    }
    close(pipeFds[1]);
    int committed = 0;
    char done;
    while (committed < 5 && read(pipeFds[0], &done, 1) == 1) ++committed;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    while (read(pipeFds[0], &done, 1) == 1) ++committed;  // commits told before the kill landed
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(committed, 5);

    const std::int64_t crawls = crawlCount(where);
    // Every reported crawl must be there. At most one more may show up, committed but not yet
    // reported when the kill came.
    EXPECT_GE(crawls, committed);
    EXPECT_LE(crawls, committed + 1);  // the one begun when the kill came
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(where.sqlitePath.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // integrity_check gives a single row reading "ok" when the file is sound.
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM postings", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // At least 500 postings for each reported crawl. The interrupted crawl may add its postings or
    // none.
    EXPECT_GE(sqlite3_column_int(s, 0), committed * 500);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST(HistoryFailures, AServerThatRefusesIsSaidToRefuse)
{
    // The socket folder does not exist, so connecting must fail. The string also carries a
    // password.
    HistoryLocation where;
    where.server = "host=/nonexistent-jc-socket-dir port=5999 user=jc password=s3cret dbname=x";
    std::unique_ptr<HistoryStore> store;
    HistoryStatus st = openHistoryStore(where, store);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("无法连接历史库服务器"), std::string::npos) << st.reason;
    // The password from the connection string must not appear in the message shown to the user.
    EXPECT_EQ(st.reason.find("s3cret"), std::string::npos) << st.reason;
}

TEST(HistoryFailures, ANewerSchemaOnTheServerIsRefused)
{
    // Needs a running PostgreSQL cluster; otherwise the test is skipped, not failed.
    if (!testCluster()) GTEST_SKIP() << "PostgreSQL server not available";
    const HistoryLocation where = freshLocation(Backend::Postgres);
    {
        std::unique_ptr<HistoryStore> store;
        ASSERT_TRUE(openHistoryStore(where, store).ok);
    }
    PGconn* conn = PQconnectdb(where.server.c_str());
    // Raises the version row directly on the server. The refusal must then name version 99.
    PQclear(PQexec(conn, "UPDATE schema_version SET version = 99"));
    PQfinish(conn);
    std::unique_ptr<HistoryStore> store;
    HistoryStatus st = openHistoryStore(where, store);
    EXPECT_FALSE(st.ok);
    EXPECT_NE(st.reason.find("版本为99"), std::string::npos) << st.reason;
}

}  // namespace
