// Reading result pages of every shape the site has served, held in memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crawler/list_crawl.h"
#include "crawler/result_page.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// One posting block of the older markup; eol between lines, the title link's attributes and
// what stands in the title cell as given (UTF-8).
struct Block {
    // CRLF by default; the LineFeeds and TabsAndLineFeeds cases swap it out to check that reading
    // does not hang on the line ending.
    std::string eol = "\r\n";
    // The default gives the exact link form, including the double blank before onmousedown and its
    // empty handler; withLink swaps in other forms the exact pattern may miss.
    std::string linkAttributes = "target=\"_blank\" title=\"Java开发\" href=\"https://jobs.51job.com/jinan/1.html\"  "
                                 "onmousedown=\"\"";
    // Empty by default; ImageInTheTitleCell puts an img tag here, between the closing span and the
    // closing p.
    std::string titleCellEnd;  // after the link's span, before "</p>"
    std::string company = "山东公司";
    std::string city = "济南-历下区";
};

// Lays out one div.el block: the title cell t1 holding the link, the company link in t2, the city
// in t3, the salary in t4 and the date in t5. Every line ends with b.eol. Salary and date are
// fixed text, so kBlockCells holds for any Block whose company, city and link are left as they
// are.
std::string blockMarkup(const Block& b)
{
    const std::string& n = b.eol;
    return "    <div class=\"el\">" + n + "        <p class=\"t1 \">" + n +
           "            <em class=\"check\" name=\"delivery_em\"></em>" + n + "            <span>" + n +
           "                <a " + b.linkAttributes + ">" + n + "                    Java开发                </a>" + n +
           "            </span>" + b.titleCellEnd + n +
           "                                                                    </p>" + n +
           "        <span class=\"t2\"><a target=\"_blank\" title=\"" + b.company +
           "\" href=\"https://jobs.51job.com/all/co1.html\">" + b.company + "</a></span>" + n +
           "        <span class=\"t3\">" + b.city + "</span>" + n + "        <span class=\"t4\">1-1.5万/月</span>" + n +
           "        <span class=\"t5\">11-20</span>" + n + "    </div>" + n;
}

// The page's own eol is separate from each block's, so a case can mix line endings inside one
// page. The page-count span "共5页" follows the list. With no blocks the resultList div is empty,
// which AnEmptyResultListIsAPageWithoutPostings relies on.
std::string resultPage(const std::vector<Block>& blocks, const std::string& eol = "\r\n")
{
    std::string page = "<html>" + eol + "<body>" + eol + "<div class=\"dw_table\" id=\"resultList\">" + eol;
    for (const Block& b : blocks) page += blockMarkup(b);
    return page + "</div>" + eol + "<div class=\"p_in\"><span class=\"td\">共5页，到第</span></div>" + eol + "</body></html>";
}

// The seven cells the result pages give, UTF-8, in the order date, salary, company, city,
// address, company address, title.
struct ListCells {
    std::string date, salary, company, city, url, companyUrl, title;
};

// Only the seven cells a list page gives are pulled out, each as UTF-8, so failures print readable
// text and the other columns stay out of the comparison.
ListCells listCells(const PostingCells& p)
{
    auto u = [](const Text& t) { return text::toUtf8(t); };
    return {u(p[JobColumn::publishDate]), u(p[JobColumn::salary]),  u(p[JobColumn::companyName]),
            u(p[JobColumn::workCity]),    u(p[JobColumn::pageUrl]), u(p[JobColumn::companyUrl]),
            u(p[JobColumn::jobTitle])};
}

// EXPECT_EQ on ListCells needs this equality: all seven strings must match.
bool operator==(const ListCells& a, const ListCells& b)
{
    return a.date == b.date && a.salary == b.salary && a.company == b.company && a.city == b.city && a.url == b.url &&
           a.companyUrl == b.companyUrl && a.title == b.title;
}

// gtest calls this PrintTo to show both sides of a failed ListCells comparison, with the cells
// joined by "|".
void PrintTo(const ListCells& c, std::ostream* os)
{
    *os << c.date << "|" << c.salary << "|" << c.company << "|" << c.city << "|" << c.url << "|" << c.companyUrl << "|"
        << c.title;
}

// Company and city come from the Block defaults, salary and date from the fixed markup in
// blockMarkup, and both addresses from the link attributes.
const ListCells kBlockCells{"11-20", "1-1.5万/月", "山东公司", "济南-历下区", "https://jobs.51job.com/jinan/1.html",
                            "https://jobs.51job.com/all/co1.html", "Java开发"};

// The page is encoded as GBK before it is read, as the reader takes GBK text. Each call uses a
// fresh matcher.
ResultPageRead read(const std::string& utf8Page)
{
    RegexMatcher matcher;
    return readResultPostings(matcher, RegexSubject(gbk(utf8Page)));
}

struct MarkupCase {
    const char* name;
    std::vector<Block> blocks;
    std::string eol;
    ListCells first;
};

// Printing only the name lets a failing parameter be recognised in gtest's output.
void PrintTo(const MarkupCase& c, std::ostream* os)
{
    *os << c.name;
}

class OlderMarkupTest : public testing::TestWithParam<MarkupCase> {};

// For every markup case the shape must be markup, there must be one posting per block, and the
// first block's cells must match. The older markup carries no company size, so that cell must be
// empty in every posting.
TEST_P(OlderMarkupTest, EveryBlockGivesItsCells)
{
    const ResultPageRead r = read(resultPage(GetParam().blocks, GetParam().eol));
    EXPECT_EQ(r.shape, ResultPageRead::Shape::markup);
    ASSERT_EQ(r.postings.size(), GetParam().blocks.size());
    EXPECT_EQ(listCells(r.postings[0]), GetParam().first);
    for (const PostingCells& p : r.postings) EXPECT_EQ(p[JobColumn::companySize], "");
}

Block withEol(const std::string& eol)
{
    Block b;
    b.eol = eol;
    return b;
}

Block withLink(const std::string& attributes)
{
    Block b;
    b.linkAttributes = attributes;
    return b;
}

Block withTitleCellEnd(const std::string& end)
{
    Block b;
    b.titleCellEnd = end;
    return b;
}

Block withCompanyAndCity(const std::string& company, const std::string& city)
{
    Block b;
    b.company = company;
    b.city = city;
    return b;
}

// The lambda turns each case's name into its test name, e.g.
// OlderMarkupTest.EveryBlockGivesItsCells/Exact.
INSTANTIATE_TEST_SUITE_P(
    Crawler, OlderMarkupTest,
    testing::Values(
        MarkupCase{"Exact", {Block(), Block()}, "\r\n", kBlockCells},
        MarkupCase{"LineFeeds", {withEol("\n"), withEol("\n")}, "\n", kBlockCells},
        MarkupCase{"TabsAndLineFeeds", {withEol("\n\t\t"), withEol("\n")}, "\n", kBlockCells},
        // One exact block, one the exact pattern misses: both are read.
        MarkupCase{"JobviewLink",
                   {Block(), withLink("target=\"_blank\" title=\"Java开发\" href=\"https://jobs.51job.com/jinan/1.html\" "
                                      "onmousedown=\"jobview('118834790');\"")},
                   "\r\n",
                   kBlockCells},
        MarkupCase{"AttributesInAnotherOrder",
                   {withLink("href=\"https://jobs.51job.com/jinan/1.html\" class=\"x\" title=\"Java开发\"")},
                   "\r\n",
                   kBlockCells},
        MarkupCase{"ImageInTheTitleCell",
                   {withTitleCellEnd("<img src=\"//img.51jobcdn.com/jiaji.gif\" title=\"急聘\" alt=\"\" />"), Block()},
                   "\r\n",
                   kBlockCells},
        MarkupCase{"ReferencesAndAMiddleDot",
                   {withCompanyAndCity("&quot;泰山&quot;&amp;科技", "深圳·罗湖区"), Block()},
                   "\r\n",
                   {"11-20", "1-1.5万/月", "\"泰山\"&科技", "深圳-罗湖区", "https://jobs.51job.com/jinan/1.html",
                    "https://jobs.51job.com/all/co1.html", "Java开发"}}),
    [](const testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST(ResultPageTest, ExactMarkupKeepsWhatThePatternCaptures)
{
    // Blanks inside the spans stay as the posting pattern captures them.
    Block b;
    // The padding would be lost if the exact-pattern path trimmed its captures; comparing Text
    // directly keeps the blanks in the check.
    b.city = " 济南 ";
    const ResultPageRead r = read(resultPage({b}));
    ASSERT_EQ(r.postings.size(), 1u);
    EXPECT_EQ(r.postings[0][JobColumn::workCity], gbk(" 济南 "));
}

TEST(ResultPageTest, AnEmptyResultListIsAPageWithoutPostings)
{
    // The shape tells an empty result list apart from a page that could not be read, even though
    // both give no postings.
    const ResultPageRead r = read(resultPage({}));
    EXPECT_EQ(r.shape, ResultPageRead::Shape::markup);
    EXPECT_TRUE(r.postings.empty());
}

TEST(ResultPageTest, PagesOfNeitherShapeAreUnrecognised)
{
    // Three pages cover the ways a read can fail: a page with no result list at all, blocks none
    // of which can be read, and a script object that does not parse. Each must come back
    // unrecognised with no postings.
    for (const std::string& page :
         {std::string("<html><body><div id=\"app\"></div><script src=\"/search.js\"></script></body></html>"),
          // Blocks none of which reads: the company cell is cut off.
          std::string("<div class=\"el\"><span><a title=\"x\" href=\"y\">x</a></span></p>"
                      "<span class=\"t2\"><a title=\"c\"></div>"),
          // An object that is not JSON.
          std::string("<script>window.__SEARCH_RESULT__ = {engine_jds: [}</script>")}) {
        SCOPED_TRACE(page);
        const ResultPageRead r = read(page);
        EXPECT_EQ(r.shape, ResultPageRead::Shape::unrecognised);
        EXPECT_TRUE(r.postings.empty());
    }
}

// A result page of 2020 with its postings in the JSON object.
const std::string kSearchResultPage =
    "<html><body><script type=\"text/javascript\">\r\nwindow.__SEARCH_RESULT__ = "
    "{\"engine_search_result\":[{\"job_href\":\"https:\\/\\/jobs.51job.com\\/shenzhen\\/9.html?s=01\","
    "\"job_name\":\"\\u524d\\u7aef &amp; Node\",\"company_href\":\"https:\\/\\/jobs.51job.com\\/all\\/co9.html\","
    "\"company_name\":\"深圳某科技\",\"providesalary_text\":\"1.5-2万\\/月\",\"workarea_text\":\"深圳·罗湖区\","
    "\"updatedate\":\"07-31\",\"companytype_text\":\"民营公司\",\"attribute_text\":[\"深圳-罗湖区\",\"招3人\","
    "\"3-4年经验\",\"本科\"],\"companysize_text\":\"10000人以上\",\"companyind_text\":\"互联网\\/电子商务\"},"
    "{\"job_name\":\"空\",\"job_href\":null,\"attribute_text\":null}],"
    "\"total_page\":\"37\",\"jobwelf\":\"共3页\"}\r\n</script></body></html>";

TEST(ResultPageTest, SearchResultObjectGivesWholeRows)
{
    const ResultPageRead r = read(kSearchResultPage);
    EXPECT_EQ(r.shape, ResultPageRead::Shape::searchResult);
    ASSERT_EQ(r.postings.size(), 2u);
    const PostingCells& p = r.postings[0];
    EXPECT_EQ(listCells(p), (ListCells{"07-31", "1.5-2万/月", "深圳某科技", "深圳-罗湖区",
                                       "https://jobs.51job.com/shenzhen/9.html?s=01",
                                       "https://jobs.51job.com/all/co9.html", "前端 & Node"}));
    EXPECT_EQ(p[JobColumn::companySize], gbk("10000以上"));
    EXPECT_EQ(p[JobColumn::companyType], gbk("民营公司"));
    EXPECT_EQ(p[JobColumn::headcount], gbk("招3人"));
    EXPECT_EQ(p[JobColumn::education], gbk("本科"));
    EXPECT_EQ(p[JobColumn::experience], gbk("3-4年经验"));
    EXPECT_EQ(p[JobColumn::industry], gbk("互联网/电子商务"));
    // Null and missing fields: empty cells.
    EXPECT_EQ(r.postings[1][JobColumn::jobTitle], gbk("空"));
    EXPECT_EQ(r.postings[1][JobColumn::pageUrl], "");
    EXPECT_EQ(r.postings[1][JobColumn::education], "");
}

// The page count is taken from a 共N页 span, with the number bare or with plain or &nbsp; blanks
// around it, or from the JSON's total_page. kSearchResultPage must give 37 from total_page even
// though its jobwelf text says 共3页. When nothing is found, found is false and pages is 0.
TEST(ResultPageTest, PageCountOfEveryShape)
{
    struct Case {
        std::string page;
        bool found;
        int pages;
    };
    for (const Case& c : {Case{"<span class=\"td\">共12页，到第</span>", true, 12},
                          Case{"<span>共 3 页</span>", true, 3},
                          Case{"<span>共&nbsp;4&nbsp;页</span>", true, 4},
                          Case{kSearchResultPage, true, 37},
                          Case{"<html>nothing</html>", false, 0}}) {
        SCOPED_TRACE(c.page);
        RegexMatcher matcher;
        const PageCountRead r = readPageCount(matcher, RegexSubject(gbk(c.page)));
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.pages, c.pages);
    }
}

// readListPage still returns true on a page of unknown shape, but it first logs a line saying the
// postings could not be read and that this is not an empty result. The usual data line follows,
// with a count and total of 0.
TEST(ResultPageTest, ListPageLogsAnUnrecognisedShapeBeforeItsDataLine)
{
    FakeHost host;
    JobTable table;
    ASSERT_TRUE(readListPage(host, table, "4", RegexSubject(gbk("<html><div id=\"app\"></div></html>"))));
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"第4页的页面格式无法识别，未能读取其中的职位（并非没有结果）",
                                                         "第4页 数据：0 合计：0"}));
    // A failed request's empty page has its own line already.
    host.log.clear();
    // An empty Text stands for a failed request's page, which is already logged elsewhere, so only
    // the data line may follow.
    ASSERT_TRUE(readListPage(host, table, "5", RegexSubject(Text())));
    EXPECT_EQ(host.logUtf8(), std::vector<std::string>{"第5页 数据：0 合计：0"});
}

}  // namespace
