// 导入网页: saved result pages, search answers and archives into the table.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "crawler/import_files.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

namespace fs = std::filesystem;

// A host that also records what it hears of the import as a crawl.
class RecordingHost : public FakeHost {
public:
    // Each callback appends one line, so the vector holds the begin, row and end notices in the
    // order the import sends them.
    std::vector<std::string> events;
    void crawlBegun(const Text& keyword, const std::string& region) override
    {
        // The brackets make empty values visible: an import with no keyword or region is recorded
        // as "begun[][]".
        events.push_back("begun[" + keyword + "][" + region + "]");
    }
    void rowsCollected(int firstRow, int count) override
    {
        // The first row and the count are joined as "first+count". For example, two rows appended
        // after five existing rows are recorded as "rows 5+2".
        events.push_back("rows " + std::to_string(firstRow) + "+" + std::to_string(count));
    }
    void crawlEnded(int pages) override { events.push_back("ended " + std::to_string(pages)); }
};

// A result page of the older markup with one block per (title, address) (UTF-8).
std::string olderPage(const std::vector<std::pair<std::string, std::string>>& postings, const std::string& eol,
                      const std::string& charset)
{
    // The charset argument only sets the meta declaration. The bytes stay UTF-8 unless the caller
    // passes the page through gbk().
    std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset +
                       "\"></head><body>" + eol + "<div class=\"dw_table\" id=\"resultList\">" + eol;
    for (const auto& [title, address] : postings) {
        // The eol argument separates every line of the block, so one template can produce both LF
        // and CRLF pages. The company title holds "&amp;", which the import is expected to decode
        // to "&".
        page += "<div class=\"el\">" + eol + "<p class=\"t1 \">" + eol + " <span>" + eol +
                "                <a target=\"_blank\" title=\"" + title + "\" href=\"" + address +
                "\"  onmousedown=\"jobview('1');\">" + eol + title + "</a>" + eol + "</span>" + eol + "</p>" + eol +
                "<span class=\"t2\"><a target=\"_blank\" title=\"公司&amp;伙伴\" href=\"https://c/1\">公司</a></span>" + eol +
                "<span class=\"t3\">济南</span>" + eol + "<span class=\"t4\">6-8千/月</span>" + eol +
                "<span class=\"t5\">11-20</span>" + eol + "</div>" + eol;
    }
    return page + "</div></body></html>";
}

// The second item has null and absent fields, which exercises the empty-cell and
// short-company-name cases checked on row 4.
const std::string kApiAnswer =
    R"({"status":"1","resultbody":{"job":{"items":[)"
    R"({"jobName":"后端开发","jobHref":"https://jobs.51job.com/qd/1.html","fullCompanyName":"青岛某某科技有限公司",)"
    R"("companyName":"某某科技","companyHref":"https://c/2","provideSalaryString":"1.5-2.5万","workYearString":"3-4年",)"
    R"("degreeString":"本科","jobNumString":"若干","companyTypeString":"民营","companySizeString":"150-500人",)"
    R"("companyIndustryType1Str":"计算机软件","jobAreaString":"青岛·市南区","issueDateString":"2024-04-28 16:34:48"},)"
    R"({"jobName":"测试","jobHref":"https://jobs.51job.com/qd/2.html","fullCompanyName":null,"companyName":"小公司",)"
    R"("jobNumString":"3","degreeString":null}],"totalCount":2}}})";

// An archive with an image, the answer above base64-encoded once more (another posting), and a
// result page as text.
const std::string kArchive =
    R"({"log":{"version":"1.2","entries":[)"
    R"({"request":{"url":"https://img/x.png"},"response":{"status":200,"content":{"mimeType":"image/png","text":"iVBORw0KGgo=","encoding":"base64"}}},)"
    R"({"request":{"url":"https://we.51job.com/api/job/search-pc"},"response":{"status":200,"content":{"mimeType":"application/json","encoding":"base64","text":"eyJzdGF0dXMiOiAiMSIsICJyZXN1bHRib2R5IjogeyJqb2IiOiB7Iml0ZW1zIjogW3siam9iTmFtZSI6ICLlvZLmoaPogYzkvY0iLCAiam9iSHJlZiI6ICJodHRwczovL2pvYnMuNTFqb2IuY29tL3gvNy5odG1sIiwgImNvbXBhbnlOYW1lIjogIuaho+ahiOWFrOWPuCIsICJmdWxsQ29tcGFueU5hbWUiOiBudWxsLCAicHJvdmlkZVNhbGFyeVN0cmluZyI6ICIxLTLkuIciLCAid29ya1llYXJTdHJpbmciOiAiMeW5tCIsICJkZWdyZWVTdHJpbmciOiAi5aSn5LiTIiwgImpvYk51bVN0cmluZyI6ICIxIiwgImNvbXBhbnlUeXBlU3RyaW5nIjogIuW3suS4iuW4giIsICJjb21wYW55U2l6ZVN0cmluZyI6ICLlsJHkuo41MOS6uiIsICJjb21wYW55SW5kdXN0cnlUeXBlMVN0ciI6ICLmlZnogrIiLCAiam9iQXJlYVN0cmluZyI6ICLng5/lj7DCt+iKnee9mOWMuiIsICJpc3N1ZURhdGVTdHJpbmciOiAiMjAyNC0wNS0wMSAwODowMDowMCJ9XSwgInRvdGFsQ291bnQiOiAxfX19"}}},)"
    R"({"request":{"url":"https://search.51job.com/list/x.html"},"response":{"status":200,"content":{"mimeType":"text/html","text":"<div class=\"dw_table\" id=\"resultList\"><div class=\"el\"><p class=\"t1\"><span><a title=\"档案页\" href=\"https://jobs.51job.com/x/8.html\">档案页</a></span></p><span class=\"t2\"><a title=\"C\" href=\"https://c/8\">C</a></span><span class=\"t3\">威海</span><span class=\"t4\"></span><span class=\"t5\">05-02</span></div></div>"}}}]}})";

class ImportFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and separate tests from sharing a
        // folder.
        dir_ = fs::temp_directory_path() / ("jc_import_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing first clears anything left behind by an interrupted earlier run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = dir_ / name;
        // Binary mode writes the bytes as given, so CRLF line ends and the BOM reach the file
        // unchanged. The temporary stream is closed at the end of this statement, before the path
        // is returned for reading.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Cells are converted to UTF-8 so they can be compared with the UTF-8 literals in these tests.
    std::string cell(int row, int column) const { return text::toUtf8(table.cellText(row, column)); }

    fs::path dir_;
    RecordingHost host;
    JobTable table;
};

TEST_F(ImportFilesTest, EveryKindOfFileInTheOrderChosen)
{
    // A row already in the table with the address of the first posting of page a.
    table.appendRow({"", "", "", "", "", "", "", "", "https://jobs.51job.com/a/1.html"});
    // Files are imported in this order, and both the unreadable lines and the row numbers below
    // follow it.
    const std::vector<std::string> paths = {
        // GBK with LF line ends: two postings, the first a duplicate of the table's row.
        write("a.html", gbk(olderPage({{"职位一", "https://jobs.51job.com/a/1.html"},
                                      {"职位二", "https://jobs.51job.com/a/2.html"}},
                                     "\n", "gbk"))),
        // UTF-8 that declares gbk, as browsers save pages; one posting of page a again.
        write("b.htm", "\xEF\xBB\xBF" + olderPage({{"职位二", "https://jobs.51job.com/a/2.html"},
                                                   {"职位三", "https://jobs.51job.com/a/3.html"}},
                                                  "\r\n", "gbk")),
        write("c.json", kApiAnswer),
        write("d.har", kArchive),
        write("e.json", "{\"resultbody\": {\"job\": {\"items\": [}}}"),
        write("f.json", kApiAnswer.substr(0, 100)),
        write("g.html", "<html><body>请登录</body></html>"),
        (dir_ / "missing.html").string(),
    };
    // Expected trace: a.html adds 1 row and skips 1 duplicate. b.htm adds 1 row and skips 1
    // duplicate. c.json adds 2 rows and d.har adds 2 rows. The remaining four files are
    // unreadable, giving 6 added and 2 duplicates.
    const ImportCounts counts = importFiles(host, table, paths);
    EXPECT_EQ(counts.files, 8);
    EXPECT_EQ(counts.added, 6);
    EXPECT_EQ(counts.duplicates, 2);
    EXPECT_EQ(counts.unreadable, 4);
    const std::vector<std::string> log = host.logUtf8();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "无法读取：e.json（JSON格式错误）");
    EXPECT_EQ(log[1], "无法读取：f.json（文件不完整（内容被截断））");
    EXPECT_EQ(log[2], "无法读取：g.html（不是该网站的结果页面或搜索结果）");
    // The file was never written. Only the prefix is checked, leaving the reason text after it
    // unpinned.
    EXPECT_EQ(log[3].rfind("无法读取：missing.html（", 0), 0u) << log[3];
    EXPECT_EQ(log[4], "导入：文件8个，新增6条，跳过2条重复，无法读取4个");
    // Rows are reported per file at their first row index, starting at 1 because row 0 already
    // existed. "ended 4" equals the number of files that gave rows here, and "ended 0" in the
    // archive test.
    EXPECT_EQ(host.events, (std::vector<std::string>{"begun[][]", "rows 1+1", "rows 2+1", "rows 3+2", "rows 5+2",
                                                     "ended 4"}));

    // The total is seven rows: the pre-existing row plus the six added.
    ASSERT_EQ(table.rowCount(), 7);
    // The older markup: the title attribute, references decoded.
    EXPECT_EQ(cell(1, JobColumn::jobTitle), "职位二");
    EXPECT_EQ(cell(1, JobColumn::companyName), "公司&伙伴");
    EXPECT_EQ(cell(2, JobColumn::jobTitle), "职位三");
    // The search API's answer, every field in the form the posting pages give it.
    const std::vector<std::string> api = {"04-28",        "1.5-2.5万", "青岛某某科技有限公司", "150-500", "民营公司",
                                          "招若干人",     "本科",      "青岛-市南区",
                                          "https://jobs.51job.com/qd/1.html", "https://c/2", "后端开发", "计算机软件",
                                          "3-4年经验"};
    // The api vector is indexed by column number, so it must hold at least kColumnCount entries.
    for (int c = 0; c < JobTable::kColumnCount; ++c) EXPECT_EQ(cell(3, c), api[c]) << c;
    // Null and missing fields: empty; the short company name stands in for the full one.
    EXPECT_EQ(cell(4, JobColumn::companyName), "小公司");
    EXPECT_EQ(cell(4, JobColumn::headcount), "招3人");
    EXPECT_EQ(cell(4, JobColumn::education), "");
    EXPECT_EQ(cell(4, JobColumn::publishDate), "");
    // The archive: its base64 answer, then its page.
    EXPECT_EQ(cell(5, JobColumn::jobTitle), "归档职位");
    EXPECT_EQ(cell(5, JobColumn::companyName), "档案公司");
    EXPECT_EQ(cell(5, JobColumn::companyType), "上市公司");
    EXPECT_EQ(cell(5, JobColumn::workCity), "烟台-芝罘区");
    EXPECT_EQ(cell(5, JobColumn::experience), "1年经验");
    EXPECT_EQ(cell(6, JobColumn::jobTitle), "档案页");
    EXPECT_EQ(cell(6, JobColumn::workCity), "威海");
}

TEST_F(ImportFilesTest, AFolderGivesItsPagesByName)
{
    write("2.json", kApiAnswer);
    // The gb2312 declaration is also expected to be read as GBK text.
    write("1.html", gbk(olderPage({{"甲", "https://j/1"}}, "\r\n", "gb2312")));
    write("notes.txt", "不是网页");
    fs::create_directories(dir_ / "sub");
    write("sub/3.html", gbk(olderPage({{"乙", "https://j/2"}}, "\r\n", "gbk")));
    // Passing a folder path takes the pages directly inside it in name order. notes.txt is
    // ignored, and sub/3.html is not reached, as the row count of 3 shows.
    const ImportCounts counts = importFiles(host, table, {dir_.string()});
    // Only the two pages count as files. The text file and the subfolder are not counted, readable
    // or not.
    EXPECT_EQ(counts.files, 2);
    EXPECT_EQ(host.logUtf8(), std::vector<std::string>{"导入：文件2个，新增3条，跳过0条重复，无法读取0个"});
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(cell(0, JobColumn::jobTitle), "甲");
    // 1.html sorts before 2.json, so its single row comes first and the API rows follow.
    EXPECT_EQ(cell(1, JobColumn::jobTitle), "后端开发");
}

TEST_F(ImportFilesTest, AnArchiveWithoutPagesOfTheSiteAndAnEmptyFileAreUnreadable)
{
    // The only entry is base64 image data with no request address, so nothing in the archive
    // matches the site.
    const std::string archive =
        R"({"log":{"entries":[{"response":{"content":{"text":"iVBORw0KGgo=","encoding":"base64"}}}]}})";
    importFiles(host, table, {write("x.har", archive), write("y.html", "")});
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"无法读取：x.har（HAR文件中没有该网站的结果页面或搜索结果）",
                                                        "无法读取：y.html（文件为空）",
                                                        "导入：文件2个，新增0条，跳过0条重复，无法读取2个"}));
    // With no readable file there are no row notices, but the begin and end notices are still
    // sent.
    EXPECT_EQ(host.events, (std::vector<std::string>{"begun[][]", "ended 0"}));
}

TEST_F(ImportFilesTest, AStopBeforeTheFirstFileAppendsNothing)
{
    // The stop flag is set before the call, so the first check inside the import ends it.
    host.stop = true;
    const ImportCounts counts = importFiles(host, table, {write("0.json", kApiAnswer)});
    EXPECT_EQ(counts.added, 0);
    EXPECT_EQ(table.rowCount(), 0);
    // The summary line still goes out with all counts at zero, followed by the stop notice.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"导入：文件0个，新增0条，跳过0条重复，无法读取0个", "已停止"}));
}

}  // namespace
