// jobcollector-cli end to end: the real program against the local job site, its files compared
// with what the same jobs write for the window (the very writers, under a window-less host).

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "crawler/detail_crawl.h"
#include "crawler/import_files.h"
#include "crawler/list_crawl.h"
#include "data/csv_export.h"
#include "data/data_cleaning.h"
#include "data/data_file.h"
#include "data/dedupe.h"
#include "data/file_io.h"
#include "history/history_store.h"
#include "stats/job_statistics.h"
#include "stats/statistics_table.h"
#include "tests/crawler/local_site.h"
#include "tests/data/xlsx_reader.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

extern char** environ;

namespace {

// Opens in binary so the bytes come back unchanged; a file that does not exist yields an empty
// string, which the SIGINT test relies on while it polls a stdout file that may not be there yet.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the whole file is on disk
    // before the program under test is started.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The data-file bytes of the table, as saving writes them.
std::string dataFileBytes(const JobTable& table)
{
    // Appends each piece to one string and empties it, never failing, so the table's serialized
    // bytes can be compared with the file the program wrote.
    struct StringSink : ByteSink {
        bool write(Bytes& piece) override
        {
            bytes += piece;
            piece.clear();
            return true;
        }
        int error() const override { return 0; }
        std::string bytes;
    } sink;
    serializeJobTable(table, sink);
    return sink.bytes;
}

void fillFromBytes(JobTable& table, const std::string& bytes)
{
    // Hands over the whole string as a single piece on the first read and reports the end after
    // that; an empty string gives no piece at all.
    struct StringSource : ByteSource {
        explicit StringSource(const std::string& b) : bytes(b) {}
        bool read(std::string_view& piece) override
        {
            if (done || bytes.empty()) return false;
            done = true;
            piece = bytes;
            return true;
        }
        int error() const override { return 0; }
        // A reference, so the string passed in must outlive the source; here it is the caller's
        // argument, alive until fillJobTable returns.
        const std::string& bytes;
        bool done = false;
    } source(bytes);
    fillJobTable(table, source);
}

// status is the exit code, or 128 plus the signal number when the program was killed by a signal
// (see finish).
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliTest : public testing::Test {
protected:
    // One local site serves every test in the suite; each test only gets its own temporary folder.
    static void SetUpTestSuite() { site_ = new LocalSite(); }
    static void TearDownTestSuite()
    {
        delete site_;
        site_ = nullptr;
    }

    void SetUp() override
    {
        // Every test talks to this site, so a site that failed to start stops each test here.
        ASSERT_TRUE(site_->running());
        // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not
        // a literal pointer.
        char pattern[] = "/tmp/cli_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ::mkdir((dir_ + "/data").c_str(), 0755);
    }
    // Quoting the path keeps the shell from splitting it; the folder name comes from mkdtemp and
    // holds no quote.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Starts the program with the local site, its own data and settings folders and no pauses;
    // standard output and error go to files.
    pid_t start(const std::vector<std::string>& args)
    {
        // argv[0] is the program path, and the shared flags come before the test's own arguments,
        // so a test can still add global options such as --force ahead of its subcommand.
        std::vector<std::string> all{JC_CLI_PROGRAM, "--site", site_->hostPort(), "--max-pause-ms", "0",
                                     "--data-dir", path("data")};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The argv pointers point into the strings of all, which stays alive until posix_spawn has
        // returned.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Only these variables are passed, so the settings file is looked for under the test's own
        // config folder (the clean test writes one there) and nothing from the user's real home is
        // read.
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + path("config"), "XDG_DATA_HOME=" + path("xdg"),
                                     "HOME=" + dir_, "PATH=/usr/bin:/bin"};
        // The local site's certificate is trusted the way the test binary trusts it.
        if (const char* certificates = std::getenv("SSL_CERT_FILE"))
            env.push_back(std::string("SSL_CERT_FILE=") + certificates);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Standard input is /dev/null, so a program that tried to read input would get end of file
        // at once.
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        // Truncated on every start, so readFile sees only this run's output.
        posix_spawn_file_actions_addopen(&files, 1, path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        // EXPECT rather than ASSERT because this function returns a value; on a failed spawn pid
        // stays -1.
        EXPECT_EQ(posix_spawn(&pid, JC_CLI_PROGRAM, &files, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
        return pid;
    }

    CliRun finish(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A program killed by SIGINT therefore reports 128 + 2 = 130, the same status it would
        // give by exiting with 130 itself.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(path("stdout")),
                readFile(path("stderr"))};
    }

    // Starts the program and blocks until it ends, for tests that do not need to act while it
    // runs.
    CliRun cli(const std::vector<std::string>& args) { return finish(start(args)); }

    // The table the list crawl (and the detail crawl) makes of keyword under a window-less host.
    void crawlAsTheWindowDoes(JobTable& table, const std::string& keyword, bool details)
    {
        FakeHost host;
        // The window's keyword box holds GBK text, so the UTF-8 keyword is converted before the
        // crawl reads it.
        host.keywordText = gbk(keyword);
        // The same host and port the program gets through --site, so both crawls see the same
        // pages.
        crawlList(host, table, site_->hostPort());
        if (details) crawlDetails(host, table);
    }

    static LocalSite* site_;
    std::string dir_;
};

LocalSite* CliTest::site_ = nullptr;

TEST_F(CliTest, CrawlWritesTheRowsTheWindowWouldSaveAndLogsItsLines)
{
    const CliRun run = cli({"crawl", "java", "--details", "-o", path("java.txt")});
    ASSERT_EQ(run.status, 0) << run.err;
    JobTable expected;
    crawlAsTheWindowDoes(expected, "java", true);
    ASSERT_GT(expected.rowCount(), 0);
    // Compared byte for byte with what saving the window's table would write.
    EXPECT_EQ(readFile(path("java.txt")), dataFileBytes(expected));
    // The window's log lines, as UTF-8 lines.
    EXPECT_EQ(run.out.rfind("该关键词在山东省可爬取：3页\n第1页 数据：2 合计：2\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("详情爬取完成："), std::string::npos) << run.out;
}

TEST_F(CliTest, ABareNameIsADataFileInTheDataFolder)
{
    // A bare name with no folder and no extension is written as data/<name>.txt inside --data-dir.
    ASSERT_EQ(cli({"crawl", "java", "-o", "本周"}).status, 0);
    EXPECT_FALSE(readFile(path("data/本周.txt")).empty());
    const CliRun stats = cli({"stats", "本周"});
    EXPECT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(stats.out.rfind("维度", 0), 0u) << stats.out;
}

TEST_F(CliTest, AnExistingFileIsReplacedOnlyWithForceAndAppendSkipsKnownAddresses)
{
    // Arbitrary bytes stand in for a file the user already has; the refused run must leave them
    // exactly as they are.
    writeFile(path("kept.txt"), "x<?nr.#p><?h.#p>");
    const CliRun refused = cli({"crawl", "java", "-o", path("kept.txt")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(path("kept.txt")), "x<?nr.#p><?h.#p>");

    ASSERT_EQ(cli({"crawl", "java", "-o", path("kept.txt"), "--force"}).status, 0);
    const std::string once = readFile(path("kept.txt"));
    // The same postings again: every one is already there by its address.
    const CliRun again = cli({"crawl", "java", "-o", path("kept.txt"), "--append"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readFile(path("kept.txt")), once);
    EXPECT_NE(again.out.find("跳过已有的5条"), std::string::npos) << again.out;
}

TEST_F(CliTest, DetailsCleanDedupeExportAndStatsWriteWhatTheWindowWrites)
{
    JobTable crawled;
    // List cells only, so the program's details command has the detail cells left to fill.
    crawlAsTheWindowDoes(crawled, "java", false);
    const std::string listOnly = dataFileBytes(crawled);
    writeFile(path("t.txt"), listOnly);

    // Without -o the details are written back into t.txt itself.
    ASSERT_EQ(cli({"details", path("t.txt")}).status, 0);
    {
        FakeHost host;
        crawlDetails(host, crawled);
    }
    EXPECT_EQ(readFile(path("t.txt")), dataFileBytes(crawled));

    const CliRun exported = cli({"export", path("t.txt"), "--csv", path("t.csv")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    {
        FakeHost host;
        // The window asks for a file name through a dialog; this answer is the path exportCsv
        // writes to.
        host.dialogAnswers.push_back(path("window.csv"));
        exportCsv(host, crawled);
    }
    EXPECT_EQ(readFile(path("t.csv")), readFile(path("window.csv")));

    ASSERT_EQ(cli({"export", path("t.txt"), "--xlsx", path("t.xlsx")}).status, 0);
    XlsxFile workbook;
    std::string unreadable;
    ASSERT_TRUE(readXlsx(path("t.xlsx"), workbook, unreadable)) << unreadable;
    ASSERT_EQ(workbook.sheets.size(), 1u);
    // One header row plus one row per table row, so five rows give a sheet of six.
    EXPECT_EQ(workbook.sheets[0].rows.size(), static_cast<std::size_t>(crawled.rowCount()) + 1);
    // Row 1 is the first data row; the workbook holds UTF-8 while the table holds GBK, hence the
    // conversion.
    EXPECT_EQ(workbook.sheets[0].rows[1][2].text, text::toUtf8(crawled.cellText(0, 2)));

    const CliRun stats = cli({"stats", path("t.txt"), "--csv", path("stats.csv")});
    ASSERT_EQ(stats.status, 0) << stats.err;
    FakeHost host;
    EXPECT_EQ(readFile(path("stats.csv")), csvText(statisticsTable(*computeJobStatistics(crawled, host))));

    ASSERT_EQ(cli({"clean", path("t.txt"), "-o", path("clean.txt")}).status, 0);
    // This cleans crawled in place, so from here on crawled is the cleaned table.
    cleanJobTable(host, crawled);
    EXPECT_EQ(readFile(path("clean.txt")), dataFileBytes(crawled));
    // With -o the cleaned rows go to the new file and t.txt keeps its uncleaned rows.
    EXPECT_NE(readFile(path("t.txt")), readFile(path("clean.txt")));  // the input stays as it was

    // The same five rows twice give ten, and dedupe in place must bring the file back to the five
    // of listOnly.
    writeFile(path("twice.txt"), listOnly + listOnly);
    const CliRun deduped = cli({"dedupe", path("twice.txt")});
    ASSERT_EQ(deduped.status, 0) << deduped.err;
    EXPECT_EQ(readFile(path("twice.txt")), listOnly);
    EXPECT_NE(deduped.out.find("去重：删除5条重复，剩余5条"), std::string::npos) << deduped.out;
}

TEST_F(CliTest, CleanTakesTheRulesChosenInTheWindowOrOnTheCommandLine)
{
    JobTable raw;
    for (const char* salary : {"面议", "6-8千"}) {
        const int row = raw.insertRow();
        const char* cells[] = {"03-15", salary, "公司", "", "民营公司", "招3人", "本科", "济南-历下区", "u", "c", "销售代表", "", "1年经验"};
        // Thirteen cells per row, one for each column of the table, written as GBK.
        for (int c = 0; c < 13; ++c) raw.setCellText(row, c, gbk(cells[c]));
    }
    writeFile(path("t.txt"), dataFileBytes(raw));
    // Copies raw into a fresh table for each choice, so every expected result starts from the same
    // uncleaned rows.
    auto cleanedWith = [&raw](const CleaningChoice& choice) {
        JobTable table;
        for (int r = 0; r < raw.rowCount(); ++r) {
            const int row = table.insertRow();
            for (int c = 0; c < 13; ++c) table.setCellText(row, c, raw.cellView(r, c));
        }
        FakeHost host;
        cleanJobTable(host, table, choice);
        return dataFileBytes(table);
    };

    // Two rules switched off; every other rule keeps its default.
    CleaningChoice some;
    some.set(CleaningRule::unreadableSalary, false);
    some.set(CleaningRule::defaultIndustry, false);
    // The rule list names rules with a leading minus to switch them off, separated by a comma and
    // a space.
    const CliRun given = cli({"clean", path("t.txt"), "-o", path("a.txt"), "--rules", "-unreadable-salary, -default-industry"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(readFile(path("a.txt")), cleanedWith(some));

    // The window's choice, from the settings file.
    std::filesystem::create_directories(path("config/jobcollector"));
    // XDG_CONFIG_HOME points at path("config"), so the program reads this file as the window's
    // saved choice.
    writeFile(path("config/jobcollector/jobcollector.conf"), "[clean]\nunreadable-salary=false\ndefault-industry=false\n");
    ASSERT_EQ(cli({"clean", path("t.txt"), "-o", path("b.txt")}).status, 0);
    EXPECT_EQ(readFile(path("b.txt")), cleanedWith(some));
    // --rules all overrides the settings file and gives what a default CleaningChoice gives.
    ASSERT_EQ(cli({"clean", path("t.txt"), "-o", path("c.txt"), "--rules", "all"}).status, 0);
    EXPECT_EQ(readFile(path("c.txt")), cleanedWith(CleaningChoice()));

    const CliRun unknown = cli({"clean", path("t.txt"), "--rules", "-nonsense"});
    // An unknown rule name is a usage error (status 2), and the message names it.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("nonsense"), std::string::npos) << unknown.err;
}

TEST_F(CliTest, FailuresAndBadUsageHaveTheirOwnStatus)
{
    // Status 1 marks a failure of the work itself, status 2 a bad command line; each case also
    // names a piece of text the error output must contain.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"stats", path("missing.txt")}, 1, "文件不存在"},
        {{"export", path("missing.txt")}, 2, "--csv"},
        {{"crawl"}, 2, "用法错误"},
        {{"crawl", "java", "--region", "火星"}, 2, "火星"},
        {{"frobnicate"}, 2, "用法错误"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.front() << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(cli({"--help"}).status, 0);
}

TEST_F(CliTest, ImportWritesWhatTheWindowImportsAndFailsOnAnUnreadableFile)
{
    // One saved search answer holding two postings, each with its own page address.
    const std::string answer =
        R"({"resultbody":{"job":{"items":[{"jobName":"导入","jobHref":"https://jobs.51job.com/a/1.html",)"
        R"("jobNumString":"若干","companyTypeString":"民营"},{"jobName":"二","jobHref":"https://jobs.51job.com/a/2.html"}]}}})";
    ::mkdir(path("saved").c_str(), 0755);
    writeFile(path("saved/1.json"), answer);
    JobTable expected;
    FakeHost host;
    // Importing a folder reads the files inside it, here the single saved answer.
    importFiles(host, expected, {path("saved")});

    CliRun run = cli({"import", path("saved"), "-o", "imported"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("导入：文件1个，新增2条，跳过0条重复，无法读取0个"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(path("data/imported.txt")), dataFileBytes(expected));

    // Appending the same answer adds nothing; a page of no known shape makes the status 1.
    writeFile(path("other.html"), "<html>请登录</html>");
    // The saved answer's two postings are already in the file, so both are skipped; the page of no
    // known shape is counted as unreadable and makes the status 1, yet the file keeps its rows.
    run = cli({"import", path("saved/1.json"), path("other.html"), "-o", "imported", "--append"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("无法读取：other.html"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("导入：文件2个，新增0条，跳过2条重复，无法读取1个"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(path("data/imported.txt")), dataFileBytes(expected));
    // Without --append or --force an existing file stays.
    EXPECT_EQ(cli({"import", path("saved"), "-o", "imported"}).status, 1);
    // An import with no input file or folder is a usage error.
    EXPECT_EQ(cli({"import", "-o", "x"}).status, 2);
}

TEST_F(CliTest, AStopBySigintKeepsTheRowsCollected)
{
    // Page 2 of "slow" takes seconds: the stop comes while it is awaited.
    const pid_t pid = start({"crawl", "slow", "-o", path("slow.txt")});
    // The ten-second limit keeps a program that never logs from hanging the test; the signal is
    // sent once the limit passes either way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The program is stopped only after it has logged the start of page 1, so at least one page of
    // rows has been collected by then.
    while (readFile(path("stdout")).find("开始爬取：第1页") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGINT);
    const CliRun run = finish(pid);
    // 130 is 128 + SIGINT, whether the program exits with it or dies of the signal.
    EXPECT_EQ(run.status, 130) << run.out << run.err;
    JobTable kept;
    // The file the program left behind is parsed back into a table to count the rows it kept.
    fillFromBytes(kept, readFile(path("slow.txt")));
    EXPECT_GT(kept.rowCount(), 0) << run.out;
    EXPECT_NE(run.out.find("已停止"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// A history in the data folder: java crawled twice (a, b; then b, d), python once (c).
void seedHistory(const std::string& dataDirectory)
{
    // The history file goes into the data folder the program is given through --data-dir.
    HistoryLocation where;
    where.sqlitePath = dataDirectory + "/history.sqlite";
    std::unique_ptr<HistoryStore> store;
    // An ASSERT in a void helper only returns from the helper; the calling test goes on running.
    ASSERT_TRUE(openHistoryStore(where, store).ok);
    struct Crawl {
        const char* keyword;
        const char* when;
        std::vector<const char*> urls;
    };
    // b appears in both java crawls, so the later crawl brings one new posting (d) and the first
    // brings two.
    const Crawl crawls[] = {{"java", "2026-01-05 10:00:00", {"https://a", "https://b"}},
                            {"python", "2026-01-06 10:00:00", {"https://c"}},
                            {"java", "2026-03-05 10:00:00", {"https://b", "https://d"}}};
    for (const Crawl& c : crawls) {
        std::int64_t id = 0;
        ASSERT_TRUE(store->beginCrawl(gbk(c.keyword), "120000", c.when, id).ok);
        std::vector<PostingRow> rows;
        for (const char* url : c.urls) {
            PostingCells cells;
            cells[JobColumn::pageUrl] = url;
            cells[JobColumn::jobTitle] = gbk("开发工程师");
            // Only the address and the title are filled; the other cells stay empty.
            rows.push_back(PostingRow::of(cells));
        }
        std::vector<PostingSeen> seen;
        ASSERT_TRUE(store->writePostings(id, gbk(c.keyword), "120000", rows, c.when, seen).ok);
        int fresh = 0;
        std::int64_t total = 0;
        ASSERT_TRUE(store->endCrawl(id, c.when, 1, static_cast<int>(rows.size()), fresh, total).ok);
    }
}

}  // namespace

TEST_F(CliTest, HistoryListsTheCrawlsAndExportsAKeywordsPostings)
{
    seedHistory(path("data"));
    CliRun run = cli({"history", "list"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // A header line plus one line for each of the three crawls.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0], "时间\t关键词\t地区\t条数\t新职位");
    // Newest first; the times in local time.
    EXPECT_NE(lines[1].find("\tjava\t120000\t2\t1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\tpython\t120000\t1\t1"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\tjava\t120000\t2\t2"), std::string::npos) << lines[3];

    struct Case {
        std::vector<std::string> since;
        std::vector<std::string> urls;
    };
    // With no date the export holds each java address once (a, b, d); from 2026-02-01 only d was
    // first seen later; a date with a time after every crawl gives no rows.
    const Case cases[] = {{{}, {"https://a", "https://b", "https://d"}},
                          {{"--new-since", "2026-02-01"}, {"https://d"}},
                          {{"--new-since", "2026-12-01 08:00"}, {}}};
    for (const Case& c : cases) {
        // --force comes before the subcommand and lets each case overwrite java.csv.
        std::vector<std::string> args{"--force", "history", "export", "--keyword", "java", "--csv", path("java.csv")};
        args.insert(args.end(), c.since.begin(), c.since.end());
        run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The output gives the row count in full-width parentheses, for example "（3条）" for the
        // first case.
        EXPECT_NE(run.out.find("（" + std::to_string(c.urls.size()) + "条）"), std::string::npos) << run.out;
        JobTable expected;
        for (const std::string& url : c.urls) {
            const int r = expected.insertRow();
            expected.setCellText(r, JobColumn::pageUrl, url);
            expected.setCellText(r, JobColumn::jobTitle, gbk("开发工程师"));
        }
        // Collects the CSV bytes of the expected table exactly as they would be written.
        struct StringSink : ByteSink {
            bool write(Bytes& piece) override
            {
                bytes += piece;
                piece.clear();
                return true;
            }
            int error() const override { return 0; }
            std::string bytes;
        } csv;
        buildCsvText(expected, csv);
        EXPECT_EQ(readFile(path("java.csv")), csv.bytes);
    }

    // A date the program cannot parse is a usage error that names the option.
    run = cli({"history", "export", "--keyword", "java", "--new-since", "yesterday", "--csv", path("x.csv")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--new-since"), std::string::npos) << run.err;
    // Overwrites the database with 4096 'x' bytes; the WAL and shared-memory files beside it are
    // deleted too, so only the damaged main file is left to open.
    writeFile(path("data/history.sqlite"), std::string(4096, 'x'));
    ::unlink(path("data/history.sqlite-wal").c_str());
    ::unlink(path("data/history.sqlite-shm").c_str());
    run = cli({"history", "list"});
    // A history file that cannot be read is a failure (status 1), not a usage error.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("历史库读不出：历史库文件已损坏或不是历史库"), std::string::npos) << run.err;
}
