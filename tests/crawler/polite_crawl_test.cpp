// The crawls through a real network: several keywords and regions, page limits, retries with
// back-off, Retry-After, slowing down, giving up, concurrency and certificate checks, against a
// local site that adds latency, refuses, resets, answers 429/503 and hangs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "crawler/crawl_pace.h"
#include "crawler/detail_crawl.h"
#include "crawler/fetch_page.h"
#include "crawler/list_crawl.h"
#include "tests/crawler/site_crawl_test.h"
#include "text/gbk_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// A FakeHost with crawl choices of its own that records the crawl events.
class CrawlHost : public FakeHost {
public:
    // Returned by crawlSettings(), so a test sets these fields before it starts a crawl.
    CrawlSettings settings;
    // Entries read "begun <keyword> <region>", "rows <first>+<count>", "completed <row>" and
    // "ended <pages>", in the order the crawl called the host.
    std::vector<std::string> events;

    CrawlSettings crawlSettings() const override { return settings; }
    void crawlBegun(const Text& keyword, const std::string& region) override
    {
        events.push_back("begun " + text::toUtf8(keyword) + " " + region);
    }
    void rowsCollected(int firstRow, int count) override
    {
        events.push_back("rows " + std::to_string(firstRow) + "+" + std::to_string(count));
    }
    void rowCompleted(int row) override { events.push_back("completed " + std::to_string(row)); }
    void crawlEnded(int pages) override { events.push_back("ended " + std::to_string(pages)); }
};

class PoliteCrawlTest : public SiteCrawlTest {
protected:
    void SetUp() override
    {
        SiteCrawlTest::SetUp();
        // Every test here starts with a list delay of 1000 ms;
        // ListCrawlOfSeveralKeywordsInSeveralRegions expects exactly this value among its recorded
        // delays.
        crawlHost.settings.listDelayMs = 1000;
    }
    // A row without detail cells whose posting page is path on the local site.
    int addRow(const std::string& path)
    {
        const int r = table.insertRow();
        table.setCellText(r, JobColumn::pageUrl, path.rfind("https://", 0) == 0 ? path : site_->url(path));
        return r;
    }
    // A key no other case uses, for the site's counts.
    static std::string key()
    {
        static int n = 0;
        // The process id and the counter keep a key from repeating in this run or in another test
        // process, so a count the site keeps under one key never carries over into another case.
        return "k" + std::to_string(::getpid()) + "x" + std::to_string(++n);
    }
    // A row counts as filled once the detail crawl has written its company size cell.
    bool filled(int row) const { return !table.cellView(row, JobColumn::companySize).empty(); }
    int count(const std::string& line) const
    {
        int n = 0;
        // count matches whole log lines and countStarting matches their starts; both pass the
        // expected text through gbk, as the log holds Text.
        for (const Text& l : crawlHost.log) n += l == gbk(line);
        return n;
    }
    int countStarting(const std::string& start) const
    {
        int n = 0;
        for (const Text& l : crawlHost.log) n += l.rfind(gbk(start), 0) == 0;
        return n;
    }

    CrawlHost crawlHost;
};

TEST(RetryAfter, SecondsOrADate)
{
    // now is fixed so that the date case is exact: the date written 5 s after now gives 5000 ms,
    // and a date in the past gives 0.
    const std::time_t now = 1'700'000'000;
    char date[64];
    std::tm when{};
    const std::time_t later = now + 5;
    gmtime_r(&later, &when);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &when);
    struct Case {
        std::string headers;
        std::optional<long long> ms;
    };
    // The header name matches in any letter case and blanks around the value are ignored; a value
    // that is neither a number nor a date, or a header with another name, gives no value.
    const Case cases[] = {
        {"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 7\r\n\r\n", 7000},
        {"HTTP/1.1 429 Too Many Requests\r\nretry-after:   3  \r\n\r\n", 3000},
        {"HTTP/1.1 503 x\r\nRetry-After: " + std::string(date) + "\r\n\r\n", 5000},
        {"HTTP/1.1 503 x\r\nRetry-After: Thu, 01 Jan 1970 00:00:00 GMT\r\n\r\n", 0},
        {"HTTP/1.1 503 x\r\nRetry-After: soon\r\n\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\nX-Retry-After: 5\r\n\r\n", std::nullopt},
        {"HTTP/1.1 503 x\r\n\r\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(retryAfterMs(c.headers, now), c.ms) << c.headers;
}

TEST(CrawlPace, BacksOffDoublingWithJitterAndNeverLongerThanTheLongestWait)
{
    CrawlTiming timing;
    timing.backoffBaseMs = 1000;
    timing.longestWaitMs = 120000;
    CrawlPace pace(CrawlSettings(), timing);
    // With a 1000 ms base, try n waits 1000·2^(n-1) ms within ±10% jitter, plus 1 ms for rounding:
    // try 3 must lie between 3599 and 4401 ms.
    for (int tries = 1; tries <= 6; ++tries) {
        const int wait = pace.retryWaitMs(tries, std::nullopt);
        const int expected = 1000 << (tries - 1);
        EXPECT_GE(wait, expected * 0.9 - 1) << tries;
        EXPECT_LE(wait, expected * 1.1 + 1) << tries;
    }
    // Try 12 would be 2,048,000 ms without the limit, so it is held to longestWaitMs.
    EXPECT_LE(pace.retryWaitMs(12, std::nullopt), 120000);
    // A Retry-After value replaces the back-off, but it is held to the same longest wait.
    EXPECT_EQ(pace.retryWaitMs(1, 5000), 5000);
    EXPECT_EQ(pace.retryWaitMs(1, 3'600'000), 120000);  // Retry-After: an hour
}

TEST(CrawlPace, A429Or503SlowsTheRestOfTheCrawlOnce)
{
    CrawlSettings settings;
    settings.detailConcurrency = 4;
    settings.detailDelayMs = 0;
    settings.listDelayMs = 3000;
    CrawlPace pace(settings, CrawlTiming());
    Text line;
    // Only 429 and 503 slow the crawl, and only the first such status does.
    EXPECT_FALSE(pace.slowDown(404, line));
    EXPECT_FALSE(pace.slowDown(500, line));
    ASSERT_TRUE(pace.slowDown(503, line));
    // Here a concurrency of 4 drops to 2, a detail delay of 0 becomes 1000 ms and the list delay
    // doubles from 3000 to 6000 ms.
    EXPECT_EQ(line, gbk("网站要求放慢速度（HTTP 503），此后详情并发数为2，详情请求间隔1000毫秒，列表页间隔6000毫秒"));
    EXPECT_EQ(pace.detailConcurrency(), 2);
    EXPECT_EQ(pace.detailDelayMs(), 1000);
    EXPECT_EQ(pace.listDelayMs(), 6000);
    // A second slow-down status returns false and leaves every value as the first one set it.
    EXPECT_FALSE(pace.slowDown(429, line));
    EXPECT_EQ(pace.detailConcurrency(), 2);
}

// One row through the detail crawl against an unreliable page.
struct UnreliableCase {
    const char* name;
    // The fresh key is what keeps one case's requests apart from another's on the site.
    std::string path;  // "{K}" becomes a fresh key
    // Retries chosen in the settings; the page is asked for at most 1 + retries times.
    int retries;
    bool filled;
    // -1 skips the check, for the case whose address is not on the local site.
    int requests;           // requests of the page the site received
    const char* failure;    // the start of the one failure line, or "" for none
    bool slowsDown;         // the slow-down line was written
};

void PrintTo(const UnreliableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreliablePageTest : public PoliteCrawlTest, public testing::WithParamInterface<UnreliableCase> {};

TEST_P(UnreliablePageTest, TriedAgainWhileTheFailureMayPass)
{
    const UnreliableCase& c = GetParam();
    std::string path = c.path;
    if (const std::size_t at = path.find("{K}"); at != std::string::npos) path.replace(at, 3, key());
    crawlHost.settings.retries = c.retries;
    addRow(path);
    crawlDetails(crawlHost, table, quickTiming());
    EXPECT_EQ(filled(0), c.filled);
    int requests = 0;
    // requests() returns decoded targets, so the path is decoded the same way before comparing.
    for (const std::string& r : site_->requests()) requests += r == percentDecode(path);
    if (c.requests >= 0) {
        EXPECT_EQ(requests, c.requests);
    }
    // A row that fails writes exactly one failure line, whose start after the prefix is the given
    // code, such as "502"; a row that arrives writes none.
    EXPECT_EQ(countStarting("请求失败："), *c.failure ? 1 : 0);
    if (*c.failure) {
        EXPECT_EQ(countStarting(std::string("请求失败：") + c.failure), 1) << crawlHost.logUtf8().front();
    }
    EXPECT_EQ(countStarting("网站要求放慢速度"), c.slowsDown ? 1 : 0);
    // The crawl's last line is its summary; a failed row adds the advice that another click on the
    // detail crawl button retries it.
    EXPECT_EQ(crawlHost.log.back(), c.filled ? gbk("详情爬取完成：成功1条，失败0条，跳过0条（已完整）")
                                             : gbk("详情爬取完成：成功0条，失败1条，跳过0条（已完整）；再次点击“爬取详情”将重试失败的1条"));
}

INSTANTIATE_TEST_SUITE_P(
    Crawler, UnreliablePageTest,
    testing::Values(UnreliableCase{"ServerErrorPasses", "/status/500/{K}/2/full.html", 3, true, 3, "", false},
                    UnreliableCase{"ServerErrorLasts", "/status/502/{K}/9/full.html", 2, false, 3, "502", false},
                    UnreliableCase{"NoRetriesChosen", "/status/500/{K}/1/full.html", 0, false, 1, "500", false},
                    UnreliableCase{"NotFoundIsNotRetried", "/status/404/{K}/1/full.html", 3, false, 1, "404", false},
                    UnreliableCase{"ForbiddenIsNotRetried", "/status/403/{K}/1/full.html", 3, false, 1, "403", false},
                    UnreliableCase{"UnavailableSlowsDown", "/status/503/{K}/1/full.html", 3, true, 2, "", true},
                    UnreliableCase{"TooManySlowsDown", "/status/429/{K}/2/full.html", 3, true, 3, "", true},
                    UnreliableCase{"ResetPasses", "/reset/{K}/2/full.html", 3, true, 3, "", false},
                    UnreliableCase{"RefusedLasts", "https://127.0.0.1:1/job/full.html", 2, false, -1, "711", false}),
    [](const testing::TestParamInfo<UnreliableCase>& info) { return std::string(info.param.name); });

TEST_F(PoliteCrawlTest, RetryAfterIsWaitedInSecondsOrUntilTheDate)
{
    // The two queries ask the site for Retry-After as seconds and as a date.
    for (const std::string query : {"?retry-after=1", "?retry-after=date+2"}) {
        SCOPED_TRACE(query);
        table.deleteAllRows();
        addRow("/status/503/" + key() + "/1/full.html" + query);
        const auto start = Clock::now();
        crawlDetails(crawlHost, table, quickTiming());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_TRUE(filled(0));
        // A date is whole seconds: "2 s ahead" may be a little over 1 s away.
        EXPECT_GE(seconds, 0.9);
        EXPECT_LT(seconds, 3.5);
    }
}

TEST_F(PoliteCrawlTest, AHangingSiteTimesOutWithALineAndTheCrawlGoesOn)
{
    // With no retries and a 1 s timeout, the hanging page fails after one wait and the next row is
    // still crawled.
    crawlHost.settings.retries = 0;
    CrawlTiming timing = quickTiming();
    timing.requestTimeoutSeconds = 1;
    addRow("/hang/full.html");
    addRow("/job/full.html");
    crawlDetails(crawlHost, table, timing);
    EXPECT_FALSE(filled(0));
    EXPECT_TRUE(filled(1));
    EXPECT_EQ(countStarting("请求失败：712 服务器未响应!；原因：1秒内没有响应"), 1) << crawlHost.logUtf8().front();
}

TEST_F(PoliteCrawlTest, RowsThatAllFailInARowEndTheDetailCrawl)
{
    crawlHost.settings.retries = 1;
    CrawlTiming timing = quickTiming();
    timing.detailGiveUpRows = 3;
    addRow("/job/full.html");
    for (int i = 0; i < 5; ++i) addRow("https://127.0.0.1:1/job/" + std::to_string(i) + ".html");
    crawlDetails(crawlHost, table, timing);
    const std::vector<std::string> log = crawlHost.logUtf8();
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0], "正在爬取：1条详情");
    EXPECT_EQ(log[6], "正在爬取：4条详情");
    EXPECT_EQ(log[7], "连续3条详情请求失败，网站没有响应，已停止；再次点击“爬取详情”将从未完成的行继续");
    EXPECT_EQ(count("正在爬取：5条详情"), 0);
}

TEST_F(PoliteCrawlTest, PagesInFlightAtOnceAreTheChosenConcurrencyAndLinesStayInRowOrder)
{
    for (int concurrency : {1, 3}) {
        SCOPED_TRACE(concurrency);
        table.deleteAllRows();
        crawlHost.log.clear();
        crawlHost.events.clear();
        crawlHost.settings.detailConcurrency = concurrency;
        // Row 0 is slower than the rest, so with several in flight later rows arrive first.
        addRow("/latency/400/full.html");
        for (int i = 0; i < 5; ++i) addRow("/latency/100/trailing.html");
        crawlDetails(crawlHost, table, quickTiming());
        std::vector<std::string> expected;
        for (int i = 1; i <= 6; ++i) expected.push_back("正在爬取：" + std::to_string(i) + "条详情");
        expected.push_back("详情爬取完成：成功6条，失败0条，跳过0条（已完整）");
        // Log lines stay in row order even when pages arrive out of order.
        EXPECT_EQ(crawlHost.logUtf8(), expected);
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(filled(i)) << i;
        // The site's /peak answer must equal the chosen concurrency, which proves that that many
        // requests were in flight together and never more.
        EXPECT_EQ(httpRequest(site_->url("/peak")), Text(std::to_string(concurrency)));
        EXPECT_EQ(crawlHost.events.size(), 6u);
        if (concurrency > 1) {
            // Events are written as pages arrive, so with several in flight row 0 is not the first
            // completed.
            EXPECT_NE(crawlHost.events.front(), "completed 0");  // written as pages arrive
        }
    }
}

TEST_F(PoliteCrawlTest, ThePauseBetweenDetailRequestsIsKept)
{
    crawlHost.settings.detailDelayMs = 150;
    for (int i = 0; i < 4; ++i) addRow("/job/full.html");
    const auto start = Clock::now();
    crawlDetails(crawlHost, table, quickTiming());
    // Four requests leave three pauses of 150 ms between them, hence at least 450 ms.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
    EXPECT_EQ(crawlHost.log.back(), gbk("详情爬取完成：成功4条，失败0条，跳过0条（已完整）"));
}

TEST_F(PoliteCrawlTest, StopEndsAConcurrentCrawlAtOnce)
{
    crawlHost.settings.detailConcurrency = 4;
    for (int i = 0; i < 12; ++i) addRow("/latency/300/full.html");
    // Stop is asked for as soon as the crawl has logged anything, which is after the first
    // finished row.
    crawlHost.onPump = [](FakeHost& h) {
        if (!h.log.empty()) h.stop = true;
    };
    const auto start = Clock::now();
    crawlDetails(crawlHost, table, quickTiming());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(crawlHost.log.back(), gbk("已停止"));
    int filledRows = 0;
    for (int i = 0; i < 12; ++i) filledRows += filled(i);
    // With 4 in flight, at most the first batch of four rows gets filled, and the site sees at
    // most 8 requests.
    EXPECT_LE(filledRows, 4);
    EXPECT_LE(site_->requests().size(), 8u);
}

TEST_F(PoliteCrawlTest, ListCrawlOfSeveralKeywordsInSeveralRegions)
{
    crawlHost.settings.regions = {"010000", "120000"};
    // The fullwidth comma and the ';' split the box into "none" and "default"; the trailing blank
    // and ';' add no keyword.
    crawlHost.keywordText = gbk("none，default ;");
    crawlList(crawlHost, table, site_->hostPort(), quickTiming());
    EXPECT_EQ(crawlHost.logUtf8(), (std::vector<std::string>{
                                       "关键词：none 地区：北京",
                                       "该关键词在北京可爬取：0页",
                                       "关键词：none 地区：山东省",
                                       "该关键词在山东省可爬取：0页",
                                       "关键词：default 地区：北京",
                                       "该关键词在北京可爬取：1页",
                                       "第1页 数据：1 合计：1",
                                       "开始爬取：第1页 剩余：0秒",
                                       "关键词：default 地区：山东省",
                                       "该关键词在山东省可爬取：1页",
                                       "第1页 数据：1 合计：2",
                                       "开始爬取：第1页 剩余：0秒",
                                   }));
    const std::vector<std::string> requests = site_->requests();
    // Keywords form the outer loop and regions the inner one; each (keyword, region) pair asks for
    // its page count, and only "default" has a page to fetch, giving 1 + 1 + 2 + 2 = 6 requests,
    // the fifth being default's first in 120000.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].rfind("/list/010000,000000,0000,00,9,99,none,2,1.html?", 0), 0u) << requests[0];
    EXPECT_EQ(requests[4].rfind("/list/120000,000000,0000,00,9,99,default,2,1.html?", 0), 0u) << requests[4];
    EXPECT_EQ(crawlHost.events, (std::vector<std::string>{"begun none 010000", "ended 0", "begun none 120000", "ended 0",
                                                          "begun default 010000", "rows 0+1", "ended 1",
                                                          "begun default 120000", "rows 1+1", "ended 1"}));
    // One list pause is recorded for each result page fetched.
    EXPECT_EQ(crawlHost.delays, (std::vector<int>{1000, 1000}));
}

TEST_F(PoliteCrawlTest, TheKeywordAndChoicesAreThoseTheCrawlStartedWith)
{
    crawlHost.keywordText = "java";
    // onPump runs during the crawl and changes the keyword box and the regions; the requests must
    // still use "java" and region 120000, which were read at the start.
    crawlHost.onPump = [](FakeHost& h) {
        h.keywordText = "python";
        static_cast<CrawlHost&>(h).settings.regions = {"010000"};
    };
    crawlList(crawlHost, table, site_->hostPort(), quickTiming());
    for (const std::string& r : site_->requests()) EXPECT_EQ(r.find("python"), std::string::npos) << r;
    for (const std::string& r : site_->requests()) EXPECT_EQ(r.rfind("/list/120000,", 0), 0u) << r;
    EXPECT_EQ(site_->requests().size(), 4u);
}

TEST_F(PoliteCrawlTest, TheChosenPageLimitAndPause)
{
    crawlHost.settings.maxPages = 2;
    crawlHost.settings.listDelayMs = 2000;
    crawlHost.keywordText = "java";
    crawlList(crawlHost, table, site_->hostPort(), quickTiming());
    // The site has 3 pages, but maxPages stops the crawl after 2 and the log says so first.
    EXPECT_EQ(crawlHost.logUtf8(), (std::vector<std::string>{"按设置最多爬取2页", "该关键词在山东省可爬取：3页",
                                                             "第1页 数据：2 合计：2", "开始爬取：第1页 剩余：4秒",
                                                             "第2页 数据：2 合计：4", "开始爬取：第2页 剩余：0秒"}));
    EXPECT_EQ(crawlHost.delays, (std::vector<int>{2000, 2000}));
}

TEST_F(PoliteCrawlTest, AFailedPageCountRequestIsTriedAgain)
{
    crawlHost.keywordText = gbk("flaky" + key());
    crawlList(crawlHost, table, site_->hostPort(), quickTiming());
    const std::vector<std::string> log = crawlHost.logUtf8();
    ASSERT_FALSE(log.empty());
    // Only the first 503 writes the slow-down line; because every failed request passed when tried
    // again, no failure line follows.
    EXPECT_EQ(log[0], "网站要求放慢速度（HTTP 503），此后详情并发数为1，详情请求间隔20毫秒，列表页间隔2000毫秒");
    EXPECT_EQ(log[1], "该关键词在山东省可爬取：3页");
    EXPECT_EQ(countStarting("请求失败："), 0);
    // Each page failed once and was asked for again after the back-off (page 1 only for the
    // page count: the second time it was asked for, it came).
    EXPECT_EQ(site_->requests().size(), 7u);
}

TEST_F(PoliteCrawlTest, AnUnavailableSiteIsWaitedForAsItAsksThenGivenUp)
{
    crawlHost.keywordText = "unavailable";
    crawlHost.settings.retries = 2;
    crawlList(crawlHost, table, site_->hostPort(), quickTiming());
    // Retry-After: 7 s, held to the longest wait of 2 s.
    EXPECT_EQ(crawlHost.delays, (std::vector<int>{2000, 2000}));
    EXPECT_EQ(countStarting("请求失败：503"), 1);
    EXPECT_EQ(crawlHost.logUtf8().back(), "该关键词在山东省可爬取：0页");
    // The log says the page count could not be read, so 0 pages is not taken to mean no results.
    EXPECT_EQ(count("因请求失败未能读取页数（并非没有结果）"), 1);
}

TEST_F(PoliteCrawlTest, ResultPagesThatAllFailInARowEndTheListCrawl)
{
    crawlHost.keywordText = gbk("dying" + key() + ",default");
    crawlHost.settings.retries = 0;
    CrawlTiming timing = quickTiming();
    // With no retries, two failed result pages in a row end the whole list crawl.
    timing.listGiveUpPages = 2;
    crawlList(crawlHost, table, site_->hostPort(), timing);
    const std::vector<std::string> log = crawlHost.logUtf8();
    EXPECT_EQ(log.back(), "连续2页请求失败，网站没有响应，列表爬取已停止");
    EXPECT_EQ(countStarting("请求失败："), 2);
    EXPECT_EQ(countStarting("关键词：default"), 0);  // the crawl ended, not just this keyword
}

TEST(SplitKeywords, SeparatorsBlanksAndTheTextAsItIs)
{
    struct Case {
        const char* box;
        std::vector<std::string> keywords;
    };
    // ASCII and fullwidth commas and semicolons separate keywords, and blanks, fullwidth ones
    // included, are trimmed around each piece; empty pieces are dropped, yet a box with nothing
    // left still gives one empty keyword.
    const Case cases[] = {
        {"java", {"java"}},
        {" java ", {" java "}},  // one keyword goes as typed
        {"java,python", {"java", "python"}},
        {"java， python；c++; go", {"java", "python", "c++", "go"}},
        {"数据分析 ，　前端　,,", {"数据分析", "前端"}},
        {",;", {""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        std::vector<Text> expected;
        for (const std::string& k : c.keywords) expected.push_back(gbk(k));
        EXPECT_EQ(splitKeywords(gbk(c.box)), expected) << c.box;
    }
}

// A site of its own with the certificate given, and the check against it.
class CertificateTest : public testing::Test {
protected:
    // The three sites are started once for the suite, because each one starts a server process.
    static void SetUpTestSuite()
    {
        selfSigned_ = new LocalSite;
        caSigned_ = new LocalSite("ca_signed");
        otherHost_ = new LocalSite("other_host");
    }
    static void TearDownTestSuite()
    {
        delete selfSigned_;
        delete caSigned_;
        delete otherHost_;
    }
    void SetUp() override
    {
        // trust() changes SSL_CERT_FILE for the whole process, so SetUp saves the value and
        // TearDown restores or unsets it for the tests that run later.
        const char* saved = std::getenv("SSL_CERT_FILE");
        saved_ = saved ? saved : "";
        hadSaved_ = saved != nullptr;
    }
    void TearDown() override
    {
        if (hadSaved_)
            ::setenv("SSL_CERT_FILE", saved_.c_str(), 1);
        else
            ::unsetenv("SSL_CERT_FILE");
    }
    static void trust(const std::string& file)
    {
        // An empty name unsets SSL_CERT_FILE, leaving the system's trust store as the only one.
        if (file.empty())
            ::unsetenv("SSL_CERT_FILE");
        else
            ::setenv("SSL_CERT_FILE", (testSourceDir() + "/fixtures/tls/" + file).c_str(), 1);
    }

    static inline LocalSite* selfSigned_ = nullptr;
    static inline LocalSite* caSigned_ = nullptr;
    static inline LocalSite* otherHost_ = nullptr;
    std::string saved_;
    bool hadSaved_ = false;
};

TEST_F(CertificateTest, CheckedAgainstTheSystemAndTheExtraFileUnlessIgnored)
{
    struct Case {
        const char* name;
        LocalSite* site;
        const char* trusted;  // file under fixtures/tls for SSL_CERT_FILE, "" for none
        bool ignore;
        const char* reason;   // "" when the page arrives
    };
    // With test_ca.pem trusted only the CA-signed site passes; the self-signed site and the site
    // whose certificate is for another host fail with their own reason, and ignoring errors lets
    // both through with no extra file trusted.
    const Case cases[] = {
        {"CaSignedTrusted", caSigned_, "test_ca.pem", false, ""},
        {"CaSignedUntrusted", caSigned_, "", false, "证书无效：签发机构不受信任"},
        {"SelfSigned", selfSigned_, "test_ca.pem", false, "证书无效：自签名证书，不受信任"},
        {"OtherHost", otherHost_, "test_ca.pem", false, "证书无效：证书不属于该主机"},
        {"SelfSignedIgnored", selfSigned_, "", true, ""},
        {"OtherHostIgnored", otherHost_, "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.site->running());
        trust(c.trusted);
        FetchOptions options;
        options.verifyCertificates = !c.ignore;
        const FetchedPage page = fetchOnce(c.site->url("/job/full.html"), options, nullptr);
        EXPECT_EQ(page.whole, *c.reason == '\0') << text::toUtf8(page.failureLine);
        if (*c.reason) {
            EXPECT_NE(page.failureLine.find(gbk(std::string("原因：") + c.reason + "；")), Text::npos)
                << text::toUtf8(page.failureLine);
            // A certificate failure would fail again the same way, so it is never marked as one
            // that may pass when tried again.
            EXPECT_FALSE(page.mayPass);
        }
    }
}

TEST_F(CertificateTest, TheCrawlTakesTheChoiceFromTheSettings)
{
    // Only the system's trust store is used, so the self-signed site fails unless errors are
    // ignored.
    trust("");
    for (bool ignore : {false, true}) {
        CrawlHost host;
        host.settings.ignoreCertificateErrors = ignore;
        JobTable table;
        table.insertRow();
        table.setCellText(0, JobColumn::pageUrl, selfSigned_->url("/job/full.html"));
        crawlDetails(host, table, quickTiming());
        // The row fills only when ignoreCertificateErrors is set, which shows that the crawl
        // passes the setting on to each fetch.
        EXPECT_EQ(!table.cellView(0, JobColumn::companySize).empty(), ignore);
    }
}

}  // namespace
