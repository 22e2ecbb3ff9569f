// The detail crawl against the local job site, and the scraping of a posting page.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "crawler/detail_crawl.h"
#include "tests/crawler/site_crawl_test.h"

namespace {

// The six cells the detail crawl writes, in column order.
constexpr int kDetailColumns[] = {JobColumn::companySize, JobColumn::companyType, JobColumn::headcount,
                                  JobColumn::education,   JobColumn::industry,    JobColumn::experience};

struct DetailCells {
    std::string size, type, headcount, education, industry, experience;  // UTF-8
};

std::vector<Text> expectedCells(const DetailCells& d)
{
    return {gbk(d.size), gbk(d.type), gbk(d.headcount), gbk(d.education), gbk(d.industry), gbk(d.experience)};
}

std::vector<Text> detailCells(const JobTable& table, int row)
{
    std::vector<Text> cells;
    for (int c : kDetailColumns) cells.push_back(table.cellText(row, c));
    return cells;
}

// A row as the list crawl leaves it (list cells "old<column>"), with stale detail cells in all
// but the experience cell: it is unfinished, so the crawl requests it and a whole page
// overwrites all six.
int addRow(JobTable& table, const std::string& pageUrl)
{
    const int r = table.insertRow();
    for (int c = 0; c < JobTable::kColumnCount; ++c) table.setCellText(r, c, "old" + std::to_string(c));
    table.setCellText(r, JobColumn::experience, "");
    table.setCellText(r, JobColumn::pageUrl, pageUrl);
    return r;
}

// A row whose six detail cells all hold text.
int addCompleteRow(JobTable& table, const std::string& pageUrl)
{
    const int r = addRow(table, pageUrl);
    table.setCellText(r, JobColumn::experience, "old12");
    return r;
}

std::vector<Text> listCells(const JobTable& table, int row)
{
    std::vector<Text> cells;
    for (int c : {0, 1, 2, 7, 8, 9, 10}) cells.push_back(table.cellText(row, c));
    return cells;
}

const DetailCells kFullPage{"150-500", "民营公司", "招2人", "大专 以上", "计算机软件", "3-4年经验"};
const DetailCells kTrailingPage{"1000-5000", "国企", "招3人", "本科", "通信/电信/网络设备", "5-7年经验"};

Text summary(int filled, int failed, int skipped)
{
    std::string line = "详情爬取完成：成功" + std::to_string(filled) + "条，失败" + std::to_string(failed) +
                       "条，跳过" + std::to_string(skipped) + "条（已完整）";
    if (failed > 0) line += "；再次点击“爬取详情”将重试失败的" + std::to_string(failed) + "条";
    return gbk(line);
}

Text crawlingLine(int row)
{
    return gbk("正在爬取：" + std::to_string(row) + "条详情");
}

class DetailCrawlTest : public SiteCrawlTest {};

struct PostingCase {
    const char* page;
    DetailCells cells;
};
// Test listings name a case by its page.
void PrintTo(const PostingCase& c, std::ostream* os)
{
    *os << c.page;
}

class PostingPageTest : public DetailCrawlTest, public testing::WithParamInterface<PostingCase> {};

TEST_P(PostingPageTest, FillsTheSixCells)
{
    const std::string url = site_->url(std::string("/job/") + GetParam().page + ".html");
    addRow(table, url);
    const std::vector<Text> before = listCells(table, 0);
    crawlDetails(host, table);
    EXPECT_EQ(detailCells(table, 0), expectedCells(GetParam().cells));
    EXPECT_EQ(listCells(table, 0), before);
    EXPECT_EQ(host.log, (std::vector<Text>{crawlingLine(1), summary(1, 0, 0)}));
    EXPECT_EQ(site_->requests(), std::vector<std::string>{std::string("/job/") + GetParam().page + ".html"});
}

INSTANTIATE_TEST_SUITE_P(
    Crawler, PostingPageTest,
    testing::Values(
        // Five parts padded with "&nbsp;": only the entities go, the blank inside a part stays.
        PostingCase{"full", kFullPage},
        // Four parts (no education): the parts are read by what they say, education stays empty.
        PostingCase{"four", {"50-150", "外资（欧美）", "招1人", "", "互联网/电子商务", "1年经验"}},
        // A final "|" adds no part.
        PostingCase{"trailing", kTrailingPage},         // Six parts (a language after the date): the language is not a fact of its own.
        PostingCase{"six", {"少于50", "民营公司", "招3人", "本科", "计算机软件", "无需经验"}},
        // No size and no industry on the page.
        PostingCase{"missing", {"", "民营公司", "招若干人", "硕士", "", "无需经验"}},
        // Tags in capitals: the patterns ignore letter case.
        PostingCase{"capitals", {"少于50", "民营公司", "招2人", "本科", "计算机软件", "1年经验"}},
        // A page in UTF-8 arrives as GBK text.
        PostingCase{"utf8", {"500-1000", "上市公司", "招5人", "中专", "教育/培训/院校", "2年经验"}}),
    [](const testing::TestParamInfo<PostingCase>& info) { return std::string(info.param.page); });

TEST_F(DetailCrawlTest, ThreeRowsThreeRequestsThreeLines)
{
    for (const char* page : {"full", "four", "trailing"})
        addRow(table, site_->url(std::string("/job/") + page + ".html"));
    crawlDetails(host, table);
    EXPECT_EQ(site_->requests(), (std::vector<std::string>{"/job/full.html", "/job/four.html", "/job/trailing.html"}));
    EXPECT_EQ(host.log, (std::vector<Text>{crawlingLine(1), crawlingLine(2), crawlingLine(3), summary(3, 0, 0)}));
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(table.cellText(2, JobColumn::headcount), gbk("招3人"));
}

TEST_F(DetailCrawlTest, EmptyTableMakesNoRequest)
{
    crawlDetails(host, table);
    EXPECT_TRUE(site_->requests().empty());
    EXPECT_TRUE(host.log.empty());
}

// A failed request leaves the row as it was, says why before the row's line, and counts in the
// summary as a row to retry.
struct FailureCase {
    const char* name;
    std::string path;     // on the local site, or an address of its own when it has no "/" first
    std::string failure;  // the numbered failure text, or the status text of the answer
};
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeepOnFailureTest : public DetailCrawlTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(KeepOnFailureTest, LeavesTheCellsAndSaysWhy)
{
    const FailureCase& c = GetParam();
    const std::string url = !c.path.empty() && c.path[0] == '/' ? site_->url(c.path) : c.path;
    const Text reasonLine = requestFailedLine(c.failure, url);
    site_->clearRequests();
    addRow(table, url);
    addRow(table, site_->url("/job/full.html"));
    const std::vector<Text> before = detailCells(table, 0);
    crawlDetails(host, table, quickTiming());
    EXPECT_EQ(detailCells(table, 0), before);
    EXPECT_EQ(table.cellText(0, JobColumn::companyName), "old2");
    EXPECT_EQ(detailCells(table, 1), expectedCells(kFullPage));
    EXPECT_EQ(host.log, (std::vector<Text>{reasonLine, crawlingLine(1), crawlingLine(2), summary(1, 1, 0)}));
}

INSTANTIATE_TEST_SUITE_P(Crawler, KeepOnFailureTest,
                         testing::Values(FailureCase{"SiteDown", "https://127.0.0.1:1/job/full.html",
                                                     "711 发送请求失败!"},
                                         FailureCase{"NotFound", "/job/nosuchpage.html", "404 Not Found"},
                                         FailureCase{"CutBody", "/cut/full.html", "713 读取数据失败!"},
                                         FailureCase{"EmptyAddress", "", "701 解析URL地址失败!"},
                                         FailureCase{"RelativeAddress", "job/full.html", "701 解析URL地址失败!"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(DetailCrawlTest, OnlyThe200RowsOfAMixedSiteAreFilled)
{
    addRow(table, site_->url("/job/full.html"));
    addRow(table, site_->url("/job/gone.html"));
    addRow(table, site_->url("/job/trailing.html"));
    addRow(table, site_->url("/job/lost.html"));
    const std::vector<Text> stale = detailCells(table, 1);
    crawlDetails(host, table);
    EXPECT_EQ(detailCells(table, 0), expectedCells(kFullPage));
    EXPECT_EQ(detailCells(table, 1), stale);
    EXPECT_EQ(detailCells(table, 2), expectedCells(kTrailingPage));
    EXPECT_EQ(detailCells(table, 3), stale);
    EXPECT_EQ(host.log.back(),
              gbk("详情爬取完成：成功2条，失败2条，跳过0条（已完整）；再次点击“爬取详情”将重试失败的2条"));
}

TEST_F(DetailCrawlTest, CompleteRowsAreSkippedWithoutARequest)
{
    addCompleteRow(table, site_->url("/job/four.html"));
    addRow(table, site_->url("/job/full.html"));
    addCompleteRow(table, site_->url("/job/six.html"));
    addRow(table, site_->url("/job/trailing.html"));
    const std::vector<Text> complete = detailCells(table, 0);
    crawlDetails(host, table);
    EXPECT_EQ(site_->requests(), (std::vector<std::string>{"/job/full.html", "/job/trailing.html"}));
    // The lines name the requested rows by their own numbers.
    EXPECT_EQ(host.log, (std::vector<Text>{crawlingLine(2), crawlingLine(4), summary(2, 0, 2)}));
    EXPECT_EQ(detailCells(table, 0), complete);
    EXPECT_EQ(detailCells(table, 2), complete);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{2, 4}, {4, 4}}));

    // Filled from whole pages, every row is complete now: a second click requests nothing.
    site_->clearRequests();
    host.log.clear();
    crawlDetails(host, table);
    EXPECT_TRUE(site_->requests().empty());
    EXPECT_EQ(host.log, std::vector<Text>{summary(0, 0, 4)});
    EXPECT_EQ(detailCells(table, 1), expectedCells(kFullPage));
}

TEST_F(DetailCrawlTest, ClickingAgainRetriesOnlyTheFailedRows)
{
    // The flaky page fails the first time it is asked for, as a site that was briefly down.
    addRow(table, site_->url("/job/full.html"));
    addRow(table, site_->url("/flaky/retry/trailing.html"));
    addRow(table, site_->url("/job/utf8.html"));
    crawlDetails(host, table);
    EXPECT_EQ(host.log.back(), summary(2, 1, 0));
    const std::vector<Text> first = detailCells(table, 0);

    site_->clearRequests();
    host.log.clear();
    crawlDetails(host, table);
    EXPECT_EQ(site_->requests(), std::vector<std::string>{"/flaky/retry/trailing.html"});
    EXPECT_EQ(host.log, (std::vector<Text>{crawlingLine(2), summary(1, 0, 2)}));
    EXPECT_EQ(detailCells(table, 0), first);
    EXPECT_EQ(detailCells(table, 1), expectedCells(kTrailingPage));
}

TEST_F(DetailCrawlTest, TheStatusLineShowsTheRowReachedAndTheTimeLeft)
{
    // Rows come back a batch at a time: the time left is still read from the rows done.
    for (int i = 0; i < 30; ++i) addRow(table, site_->url("/job/full.html"));
    crawlDetails(host, table);
    ASSERT_EQ(host.statuses.size(), 31u);
    EXPECT_EQ(host.statuses.front(), gbk("详情 1/30"));
    EXPECT_EQ(host.statuses.back(), Text());  // cleared when the crawl ends
    const Text left = gbk("，剩余约");
    const Text seconds = gbk("秒");
    for (int i = 1; i < 30; ++i) {
        const Text& status = host.statuses[static_cast<std::size_t>(i)];
        const Text reached = gbk("详情 " + std::to_string(i + 1) + "/30");
        EXPECT_EQ(status.substr(0, reached.size()), reached) << i;
        const std::size_t at = status.find(left);
        // Once rows were done at two different times, the time left follows, in seconds: a
        // local site answers in far less than a second a row.
        if (at == Text::npos) continue;
        const Text time = status.substr(at + left.size());
        ASSERT_GT(time.size(), seconds.size()) << i;
        EXPECT_EQ(time.substr(time.size() - seconds.size()), seconds) << i;
        EXPECT_EQ(time.find_first_not_of("0123456789"), time.size() - seconds.size()) << i;
    }
    EXPECT_NE(host.statuses[29].find(left), Text::npos);
}

TEST_F(DetailCrawlTest, EveryWrittenRowIsAnnouncedToTheTablesListener)
{
    // The window repaints and re-sorts what its listener hears of: a row written without a
    // notice would show its old cells. Notices come a hand-over of pages at a time.
    struct Changes : JobTableListener {
        void rowsAboutToBeAppended(int, int) override { ADD_FAILURE(); }
        void rowsAppended() override { ADD_FAILURE(); }
        void rowsAboutToBeRemoved(int, int) override { ADD_FAILURE(); }
        void rowsRemoved() override { ADD_FAILURE(); }
        void tableAboutToBeReset() override { ADD_FAILURE(); }
        void tableReset() override { ADD_FAILURE(); }
        void cellsChanged(int first, int last) override { ranges.emplace_back(first, last); }
        std::vector<std::pair<int, int>> ranges;
    } changes;
    for (int i = 0; i < 40; ++i) {
        if (i % 7 == 3)
            addCompleteRow(table, site_->url("/job/four.html"));
        else
            addRow(table, site_->url(i % 11 == 5 ? "/job/gone.html" : "/job/full.html"));
    }
    table.setListener(&changes);
    crawlDetails(host, table);
    table.setListener(nullptr);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (row % 11 == 5 || row % 7 == 3) continue;
        ASSERT_EQ(detailCells(table, row), expectedCells(kFullPage)) << row;
        const bool announced = std::any_of(changes.ranges.begin(), changes.ranges.end(),
                                           [&](const auto& r) { return r.first <= row && row <= r.second; });
        EXPECT_TRUE(announced) << row;
    }
}

TEST_F(DetailCrawlTest, StopDuringARequestKeepsThatRowsCells)
{
    addRow(table, site_->url("/job/full.html"));
    addRow(table, site_->url("/slow/full.html"));
    addRow(table, site_->url("/job/four.html"));
    const std::vector<Text> stale = detailCells(table, 1);
    // Stop is pressed while the site holds row 1's request, the moment row 0's cells are written:
    // the row written is logged before the crawl stops.
    struct StopAfterFirstRow : FakeHost {
        void rowCompleted(int) override { stop = true; }
    } host;
    crawlDetails(host, table);
    EXPECT_EQ(host.log, (std::vector<Text>{crawlingLine(1), gbk("已停止")}));
    EXPECT_EQ(table.cellText(0, JobColumn::companySize), "150-500");
    EXPECT_EQ(detailCells(table, 1), stale);
    EXPECT_EQ(detailCells(table, 2), stale);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    // Row 2 is never sent: row 1's request still holds the only connection.
    EXPECT_LE(site_->requests().size(), 2u);
}

// The scraping alone, on pages held in memory.
struct InMemoryCase {
    const char* name;
    std::string page;  // UTF-8
    DetailCells cells;
};
// Test listings name a case by its name.
void PrintTo(const InMemoryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScrapeTest : public testing::TestWithParam<InMemoryCase> {};

TEST_P(ScrapeTest, WritesTheSixCells)
{
    JobTable table;
    FakeHost host;
    addRow(table, "");
    EXPECT_TRUE(writeDetailCells(host, table, 0, RegexSubject(gbk(GetParam().page))));
    EXPECT_EQ(detailCells(table, 0), expectedCells(GetParam().cells));
}

// The crawl converts a page a piece at a time, only as far as the first matches need: pieces of
// any size give the cells the whole page gives.
TEST_P(ScrapeTest, ReadingThePageInPiecesWritesTheSameCells)
{
    const std::string page = "<html><head><title>x</title></head><body>\n" + GetParam().page +
                             "\n<div class=\"job_msg\">描述<p>职位描述</p></div></body></html>";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{40}, std::size_t{100}, kDetailPieceBytes}) {
        SCOPED_TRACE(piece);
        JobTable table;
        FakeHost host;
        addRow(table, "");
        RegexSubject scratch;
        EXPECT_TRUE(writeDetailCellsFromPage(host, table, 0, gbk(page), scratch, piece));
        EXPECT_EQ(detailCells(table, 0), expectedCells(GetParam().cells));
    }
}

const std::string kSummaryOpen = "<p class=\"msg ltype\" title=\"";
const std::string kSummaryClose = "\">x</p>";

INSTANTIATE_TEST_SUITE_P(
    Crawler, ScrapeTest,
    testing::Values(
        InMemoryCase{"EmptyPage", "", {"", "", "", "", "", ""}},
        // Only the first match counts.
        InMemoryCase{"FirstMatch",
                     "<p class=\"at\" title=\"50-150人\"><span class=\"i_people\"></span>50-150人</p>\r\n"
                     "<p class=\"at\" title=\"少于50人\"><span class=\"i_people\"></span>少于50人</p>\r\n",
                     {"50-150", "", "", "", "", ""}},
        // The summary's parts are read by what they say, wherever they stand; "&nbsp;" padding
        // goes, other references are decoded.
        InMemoryCase{"PartsWithEntities",
                     kSummaryOpen + "济南|&nbsp;1年经验&nbsp;|&nbsp;大专&nbsp;|招&#50;人|03-15发布" + kSummaryClose,
                     {"", "", "招2人", "大专", "", "1年经验"}},
        InMemoryCase{"PartsInAnotherOrder", kSummaryOpen + "上海|本科|招2人|05-20发布|英语" + kSummaryClose,
                     {"", "", "招2人", "本科", "", ""}},
        InMemoryCase{"FivePartsFinalSeparator", kSummaryOpen + "济南|无需经验|硕士|招若干人|11-18发布|" + kSummaryClose,
                     {"", "", "招若干人", "硕士", "", "无需经验"}},
        InMemoryCase{"StudentsAndMba", kSummaryOpen + "北京|在校生/应届生|MBA/EMBA|招10人" + kSummaryClose,
                     {"", "", "招10人", "MBA/EMBA", "", "在校生/应届生"}},
        InMemoryCase{"NoFactsAtAll", kSummaryOpen + "a|b|c|d|e" + kSummaryClose, {"", "", "", "", "", ""}},
        // Any line ends, any number of industry links: the paragraph's title is the industry.
        InMemoryCase{"IndustryLineFeeds",
                     "<p class=\"at\" title=\"IT\">\n                <span class=\"i_trade\"></span>\n"
                     "                                    <a href=\"x\">IT</a>\n                            </p>",
                     {"", "", "", "", "IT", ""}},
        InMemoryCase{"TwoIndustries",
                     "<p class=\"at\" title=\"计算机软件,电子技术/半导体/集成电路\">\r\n\t<span class=\"i_trade\"></span>\r\n"
                     "\t<a href=\"a\">计算机软件</a>\r\n\t<a href=\"b\">电子技术/半导体/集成电路</a>\r\n</p>",
                     {"", "", "", "", "计算机软件,电子技术/半导体/集成电路", ""}},
        // A size with "以上", a type with references.
        InMemoryCase{"SizeOrMoreAndEntities",
                     "<p class=\"at\" title=\"外资&amp;合资\"><span class=\"i_flag\"></span>x</p>\n"
                     "<p class=\"at\" title=\"10000人以上\"><span class=\"i_people\"></span>10000人以上</p>",
                     {"10000以上", "外资&合资", "", "", "", ""}},
        // Tags in any case; the first paragraph of the kind fails to match, a later one matches.
        InMemoryCase{"UpperCaseAndAFailedFirstTag",
                     "<P CLASS=\"at\" title=\"broken\"><b>x</b></p>\n<p class=\"msg ltype\" title=\"\n"
                     "<P CLASS=\"AT\" TITLE=\"民营公司\"><SPAN class=\"i_flag\"></span>民营公司</p>\n"
                     "<p class=\"msg ltype\" title=\"深圳|3-4年经验|本科|招1人\">x</p>",
                     {"", "民营公司", "招1人", "本科", "", "3-4年经验"}},
        // A title that holds a tag opening like the others, closed at once by its own quote and
        // ">": the match reaches over it.
        InMemoryCase{"TitleHoldingAnOpeningTag",
                     "<p class=\"at\" title=\"a <p class=\"  >\n<span class=\"i_people\"></span>x</p>\n"
                     "<p class=\"at\" title=\"500-1000人\"><span class=\"i_people\"></span>x</p>",
                     {"a <p class=", "", "", "", "", ""}},
        // Other tags that open with "<p" before the first paragraph of the kind, at every place
        // in a run of sixteen bytes.
        InMemoryCase{"OtherTagsOpeningLikeAParagraph",
                     "<pre>x</pre><param><p>y</p><P>z</P><p  class=\"at\">" + std::string(7, ' ') + "<pre>" +
                         std::string(13, '-') + "<P CLASS=\"AT\" TITLE=\"国企\"><SPAN CLASS=\"I_FLAG\">",
                     {"", "国企", "", "", "", ""}},
        // Paragraphs close together and far apart, the summary before the company.
        InMemoryCase{"SummaryFirstCompanyFarBelow",
                     kSummaryOpen + "广州|5-7年经验|硕士|招3人" + kSummaryClose + "\n" + std::string(300, ' ') +
                         "<p class=\"at\" title=\"国企\"><span class=\"i_flag\"></span>国企</p>"
                         "<p class=\"at\" title=\"150-500人\"><span class=\"i_people\"></span>x</p>",
                     {"150-500", "国企", "招3人", "硕士", "", "5-7年经验"}}),
    [](const testing::TestParamInfo<InMemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
