/*
 * Tests the Excel export end to end. Each test fills a JobTable, queues an answer for the
 * FakeHost's save dialog, runs exportExcel and reads the workbook back with readXlsx, then checks
 * the sheets, cells, styles and column widths against what the host recorded in its messages, log
 * and progress. The cases cover which cells become numbers, the title row, splitting rows over
 * several sheets, cells cut at Excel's limit, and replacing an existing file. They also cover
 * failures, 停止 and a full disk, where the file on disk must stay as it was and no other file may
 * be left behind.
 */
#include "data/xlsx_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/data/xlsx_reader.h"
#include "tests/support/fake_host.h"
#include "tests/support/file_size_limit.h"
#include "text/gbk_codec.h"

namespace {

// The expected title row: 13 titles, one per column, each ending in its column index. Thirteen
// columns means the last is M, which is why every filter reference below spans A to M.
const std::vector<std::string> kTitles = {"发布时间 0",  "薪资 1",      "公司名称 2", "公司规模 3", "公司类型 4",
                                          "招聘人数 5",  "学历要求 6",  "工作城市 7", "页面url 8",  "公司url 9",
                                          "职位名称 10", "公司行业 11", "工作经验 12"};

// Exports the table to dir/name through the save dialog; the workbook read back.
XlsxFile exportAndRead(FakeHost& host, const JobTable& table, const std::string& path,
                       int rowsPerSheet = kXlsxRowsPerSheet)
{
    // The answer has to be queued before exportExcel asks for a path; with no answer, the dialog
    // counts as cancelled.
    host.dialogAnswers.push_back(path);
    exportExcel(host, table, rowsPerSheet);
    XlsxFile file;
    std::string error;
    EXPECT_TRUE(readXlsx(path, file, error)) << error;
    // gtest builds the streamed text only when the expectation fails, so front() is reached only
    // when there is at least one message.
    EXPECT_TRUE(host.messages.empty()) << text::toUtf8(host.messages.front());
    return file;
}

// Keeps only the text of each cell, so a whole row can be compared with a list of strings.
std::vector<std::string> texts(const std::vector<XlsxCell>& cells)
{
    std::vector<std::string> out;
    for (const XlsxCell& cell : cells) out.push_back(cell.text);
    return out;
}

// Expected data cell read back as inline text: number and styled both false.
XlsxCell textCell(const std::string& t)
{
    return XlsxCell{t, false, false};
}
// Expected data cell read back as a plain value (a `<v>` with no type), so number is true.
XlsxCell numberCell(const std::string& t)
{
    return XlsxCell{t, true, false};
}

// One cell to export: its column (0 to 12), its UTF-8 text, and the cell expected back from the
// sheet.
struct CellCase {
    const char* name;
    int column;
    std::string cell;  // UTF-8
    XlsxCell expected;
};

std::ostream& operator<<(std::ostream& os, const CellCase& c)
{
    return os << c.name;
}

// Each cell in a table row of its own, read back from the sheet.
class XlsxCells : public testing::TestWithParam<CellCase> {};

TEST_P(XlsxCells, ReadBackAsWritten)
{
    JobTable table;
    Utf8Row row(13);
    // Every other column stays empty, so only this cell decides what is written.
    row[static_cast<std::size_t>(GetParam().column)] = GetParam().cell;
    addRow(table, row);
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/out.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    const XlsxSheet& sheet = file.sheets[0];
    EXPECT_EQ(sheet.xml.find("<f>"), std::string::npos);  // never a formula
    // Two rows: the title row and the one data row.
    ASSERT_EQ(sheet.rows.size(), 2u);
    const auto& cells = sheet.rows[1];
    // parseSheet sizes a row only up to its last cell present in the XML. This guard keeps the
    // index valid if the export writes no cells past the tested one.
    ASSERT_GT(cells.size(), static_cast<std::size_t>(GetParam().column));
    EXPECT_EQ(cells[static_cast<std::size_t>(GetParam().column)], GetParam().expected);
}

// The cases pin down the typing rule. Only columns 1, 5 and 12 can hold numbers, and only in the
// forms the cleaning writes, so "1.25e+006" is stored as the value 1250000. "1e+6", "-5", "7000."
// and " 3" stay text. Leading =, +, - and @ never become formulas, and markup, line ends and
// look-alike escapes come back byte for byte. The third argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cells, XlsxCells,
    testing::Values(CellCase{"Text", 0, "03-15", textCell("03-15")},
                    CellCase{"Chinese", 2, "济南某某科技有限公司", textCell("济南某某科技有限公司")},
                    CellCase{"Comma", 10, "测试,工程师", textCell("测试,工程师")},
                    CellCase{"Quotes", 10, "say \"hi\" 'now'", textCell("say \"hi\" 'now'")},
                    CellCase{"CrLf", 10, "a\r\nb", textCell("a\r\nb")}, CellCase{"Lf", 10, "a\nb", textCell("a\nb")},
                    CellCase{"LoneCr", 10, "a\rb", textCell("a\rb")}, CellCase{"Tab", 10, "a\tb", textCell("a\tb")},
                    CellCase{"ControlCharacter", 10,
                             "a\x01"
                             "b",
                             textCell("a\x01"
                                      "b")},
                    CellCase{"Formula", 10, "=SUM(1,2)", textCell("=SUM(1,2)")},
                    CellCase{"PlusStart", 10, "+86 531", textCell("+86 531")},
                    CellCase{"MinusStart", 10, "-1", textCell("-1")}, CellCase{"AtStart", 10, "@cmd", textCell("@cmd")},
                    CellCase{"Markup", 10, "<b>&amp;</b>", textCell("<b>&amp;</b>")},
                    CellCase{"LooksLikeAnEscape", 10, "_x0041_ and _X004a_", textCell("_x0041_ and _X004a_")},
                    CellCase{"Blanks", 10, "  two  ", textCell("  two  ")},
                    CellCase{"Address", 8, "https://jobs.51job.com/jinan/1.html?s=0&t=1",
                             textCell("https://jobs.51job.com/jinan/1.html?s=0&t=1")},
                    // Numbers in the form cleaning writes, in the salary, headcount and experience columns.
                    CellCase{"Salary", 1, "7000", numberCell("7000")},
                    CellCase{"SalaryFraction", 1, "16666.7", numberCell("16666.7")},
                    CellCase{"SalaryExponent", 1, "1.25e+006", numberCell("1250000")},
                    CellCase{"Headcount", 5, "3", numberCell("3")},
                    CellCase{"Experience", 12, "3.5", numberCell("3.5")},
                    CellCase{"ExperienceZero", 12, "0", numberCell("0")},
                    // Anything else stays text, there too.
                    CellCase{"RawSalary", 1, "6-8千/月", textCell("6-8千/月")},
                    CellCase{"NegativeSalary", 1, "-5", textCell("-5")},
                    CellCase{"TrailingPoint", 1, "7000.", textCell("7000.")},
                    CellCase{"ShortExponent", 1, "1e+6", textCell("1e+6")}, CellCase{"Spaced", 5, " 3", textCell(" 3")},
                    CellCase{"RawExperience", 12, "3-4年经验", textCell("3-4年经验")},
                    // Numbers in other columns are text.
                    CellCase{"NumberInOtherColumn", 0, "7000", textCell("7000")},
                    CellCase{"NumberInCompany", 2, "3.5", textCell("3.5")}),
    [](const testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

TEST(XlsxExport, TitleRowIsBoldFrozenAndFiltered)
{
    JobTable table;
    addRow(table, {"03-15", "7000", "公司"});
    addRow(table, {"03-16", "8000", "公司2"});
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/out.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    const XlsxSheet& sheet = file.sheets[0];
    // A single sheet takes the plain name; further sheets get a number added, as the split test
    // shows.
    EXPECT_EQ(sheet.name, "职位");
    ASSERT_EQ(sheet.rows.size(), 3u);
    EXPECT_EQ(texts(sheet.rows[0]), kTitles);
    // Every title cell carries a style attribute and data cells do not; styles.xml must hold a
    // bold font for those titles to use.
    for (const XlsxCell& title : sheet.rows[0]) EXPECT_TRUE(title.styled) << title.text;
    EXPECT_FALSE(sheet.rows[1][0].styled);
    EXPECT_NE(file.entries.at("xl/styles.xml").find("<b/>"), std::string::npos);
    EXPECT_NE(sheet.xml.find("<pane ySplit=\"1\" topLeftCell=\"A2\""), std::string::npos) << sheet.xml;
    EXPECT_NE(sheet.xml.find("state=\"frozen\""), std::string::npos);
    // The filter spans the title and both data rows: 13 columns and 3 rows gives A1:M3.
    EXPECT_NE(sheet.xml.find("<autoFilter ref=\"A1:M3\"/>"), std::string::npos);
    // Only three cells come back, because the empty columns of this row have no cell in the XML.
    EXPECT_EQ(texts(sheet.rows[2]), (std::vector<std::string>{"03-16", "8000", "公司2"}));
    EXPECT_TRUE(sheet.rows[2][1].number);
    // The log counts data rows only, not the title.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已导出：" + dir.path() + "/out.xlsx（2行）"}));
}

TEST(XlsxExport, AsksWhereWithItsOwnTitleAndFilter)
{
    JobTable table;
    FakeHost host;
    // Nothing was queued for the dialog, so the export is cancelled after asking. The dialog's
    // title, filter and extension are still recorded, and nothing is shown or logged.
    exportExcel(host, table);  // cancelled: no answer queued
    ASSERT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_EQ(text::toUtf8(host.saveDialogs[0].title), "导出Excel");
    EXPECT_EQ(text::toUtf8(host.saveDialogs[0].filter), "Excel文件 (*.xlsx)");
    EXPECT_EQ(host.saveDialogs[0].defaultExtension, ".xlsx");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(host.log.empty());
}

// Even with no rows, the export writes a workbook: one sheet, the title row alone, a filter over
// A1:M1, and no file beside it.
TEST(XlsxExport, EmptyTableGivesTheTitleRowAlone)
{
    JobTable table;
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/empty.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    EXPECT_EQ(file.sheets[0].name, "职位");
    ASSERT_EQ(file.sheets[0].rows.size(), 1u);
    EXPECT_EQ(texts(file.sheets[0].rows[0]), kTitles);
    EXPECT_NE(file.sheets[0].xml.find("<autoFilter ref=\"A1:M1\"/>"), std::string::npos);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.xlsx"}));
}

// sheetRows lists the data rows expected on each sheet in order, not counting each sheet's own
// title row.
struct SplitCase {
    int rows;
    int perSheet;
    std::vector<int> sheetRows;
};

std::ostream& operator<<(std::ostream& os, const SplitCase& c)
{
    return os << c.rows << " rows, " << c.perSheet << " a sheet";
}

class XlsxSheetSplit : public testing::TestWithParam<SplitCase> {};

// next runs over all sheets, so data rows must continue in order across sheet boundaries with none
// lost or repeated.
TEST_P(XlsxSheetSplit, RowsBeyondASheetGoOnTheNextWithTheirOwnTitles)
{
    JobTable table;
    for (int i = 0; i < GetParam().rows; ++i) addRow(table, {"r" + std::to_string(i)});
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/split.xlsx", GetParam().perSheet);
    ASSERT_EQ(file.sheets.size(), GetParam().sheetRows.size());
    int next = 0;
    for (std::size_t s = 0; s < file.sheets.size(); ++s) {
        const XlsxSheet& sheet = file.sheets[s];
        // Sheet 1 is 职位, then 职位2, 职位3 and so on.
        EXPECT_EQ(sheet.name, s == 0 ? std::string("职位") : "职位" + std::to_string(s + 1));
        ASSERT_EQ(sheet.rows.size(), static_cast<std::size_t>(GetParam().sheetRows[s]) + 1) << s;
        EXPECT_EQ(texts(sheet.rows[0]), kTitles);
        for (std::size_t r = 1; r < sheet.rows.size(); ++r)
            EXPECT_EQ(sheet.rows[r][0].text, "r" + std::to_string(next++));
        // Each filter covers its own sheet's title and rows: 3 data rows give 4 rows, so A1:M4.
        const std::string filter = "<autoFilter ref=\"A1:M" + std::to_string(sheet.rows.size()) + "\"/>";
        EXPECT_NE(sheet.xml.find(filter), std::string::npos) << filter;
    }
    EXPECT_EQ(next, GetParam().rows);
}

// For example, 7 rows at 3 per sheet give sheets of 3, 3 and 1. An empty table still gives one
// sheet, holding only its title.
INSTANTIATE_TEST_SUITE_P(Splits, XlsxSheetSplit,
                         testing::Values(SplitCase{7, 3, {3, 3, 1}}, SplitCase{6, 3, {3, 3}}, SplitCase{3, 3, {3}},
                                         SplitCase{1, 1, {1}}, SplitCase{2, 1, {1, 1}}, SplitCase{0, 2, {0}}));

// The limit counts characters, not bytes. Each 中 is 3 bytes of UTF-8, so longest holds 32767
// characters in 98301 bytes, and a cut must never split a character.
TEST(XlsxExport, CellsBeyondExcelsLimitAreCutAndCounted)
{
    std::string longest;
    for (int i = 0; i < 32767; ++i) longest += "中";
    JobTable table;
    // Column 0 is two characters over the limit; column 2 is exactly at it.
    addRow(table, {longest + "中中", "x", longest});
    addRow(table, {std::string(40000, 'a')});
    // 32766 characters plus "ab" is 32768, so the cut keeps only the "a".
    addRow(table, {longest.substr(0, 3 * 32766) + "ab"});  // one character over, the last ASCII
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/long.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    const auto& rows = file.sheets[0].rows;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0].text, longest);
    EXPECT_EQ(rows[1][2].text, longest);  // exactly at the limit: whole
    EXPECT_EQ(rows[2][0].text, std::string(32767, 'a'));
    EXPECT_EQ(rows[3][0].text, longest.substr(0, 3 * 32766) + "a");
    // Three cells were cut (row 1 column 0, row 2, row 3), so the count is 3. It is logged before
    // the usual export line.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"导出Excel：3个单元格超过32767个字符，已截断",
                                                         "已导出：" + dir.path() + "/long.xlsx（3行）"}));
}

TEST(XlsxExport, ColumnsFitTheirContentUpToACap)
{
    JobTable table;
    addRow(table, {"a", "7000", std::string(200, 'w'), "五个汉字啊"});
    ScratchDir dir;
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/w.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    const std::string& xml = file.sheets[0].xml;
    // Reads the width written for one column, given 0-based and turned into the 1-based min and
    // max of its `<col>` element; -1.0 when there is none.
    auto width = [&xml](int column) {
        const std::string key =
            "<col min=\"" + std::to_string(column + 1) + "\" max=\"" + std::to_string(column + 1) + "\" width=\"";
        const std::size_t at = xml.find(key);
        return at == std::string::npos ? -1.0 : std::atof(xml.c_str() + at + key.size());
    };
    // Column 0: its title (4 Chinese characters and " 0") and the filter button; column 2: capped.
    EXPECT_GT(width(0), 10);
    EXPECT_LT(width(0), 16);
    // Column 2 holds 200 characters, far past the cap, so it is held at about 60.
    EXPECT_NEAR(width(2), 60, 1);  // libxlsxwriter adds its own fraction
    EXPECT_GT(width(3), 10);
    // Empty columns also get a width above zero; their titles alone give them one.
    for (int c = 0; c < 13; ++c) EXPECT_GT(width(c), 0) << c;
}

TEST(XlsxExport, ReplacesAnExistingFileKeepingItsModeAndNoTemporaryFile)
{
    JobTable table;
    addRow(table, {"new"});
    ScratchDir dir;
    const std::string path = dir.path() + "/out.xlsx";
    // An existing file with content and its own mode, to be replaced by the export.
    writeFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    FakeHost host;
    const XlsxFile file = exportAndRead(host, table, path);
    ASSERT_EQ(file.sheets.size(), 1u);
    EXPECT_EQ(file.sheets[0].rows[1][0].text, "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The replaced file keeps mode 0640 rather than taking a new default.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target is left in the folder, so nothing written on the way remains.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
}

struct FailureCase {
    const char* name;
    // Path relative to the scratch directory; "folder" exists there as a directory.
    std::string target;  // below the scratch directory
    std::string reason;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c)
{
    return os << c.name;
}

class XlsxExportFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(XlsxExportFailure, IsShownWithItsReasonAndLeavesNothing)
{
    JobTable table;
    addRow(table, {"x"});
    ScratchDir dir;
    // Gives the TargetIsADirectory case its directory, and lets every case check that nothing was
    // written inside it.
    ASSERT_EQ(mkdir((dir.path() + "/folder").c_str(), 0755), 0);
    FakeHost host;
    host.dialogAnswers.push_back(dir.path() + "/" + GetParam().target);
    exportExcel(host, table);
    ASSERT_EQ(host.messages.size(), 1u);
    // The shown message is a fixed heading, a line break, then the case's reason.
    EXPECT_EQ(text::toUtf8(host.messages[0]), "导出失败\n" + GetParam().reason);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder"}));
    EXPECT_TRUE(dir.entries("folder").empty());
    EXPECT_TRUE(host.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, XlsxExportFailure,
                         testing::Values(FailureCase{"MissingDirectory", "missing/out.xlsx", "文件夹不存在"},
                                         FailureCase{"TargetIsADirectory", "folder", "已有同名的文件夹"}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(XlsxExport, ReadOnlyDirectoryIsRefusedWithItsReason)
{
    ScratchDir dir;
    const std::string path = dir.path() + "/out.xlsx";
    // The lambda checks the single message itself and returns 0 or 1, so a status of -1 can only
    // come from the helper, and the assert turns that into a failure of its own.
    const int status = exitStatusAsOrdinaryUser([&path] {
        JobTable table;
        addRow(table, {"x"});
        FakeHost host;
        host.dialogAnswers.push_back(path);
        exportExcel(host, table);
        return host.messages.size() == 1 && text::toUtf8(host.messages[0]) == "导出失败\n没有写入权限" ? 0 : 1;
    });
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0);
    // The refused export leaves the directory as empty as it was.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(XlsxExport, LogsWhereItWroteAndHowManyRows)
{
    JobTable table;
    for (int i = 0; i < 5; ++i) addRow(table, {"r" + std::to_string(i)});
    ScratchDir dir;
    FakeHost host;
    const std::string path = dir.path() + "/导出.xlsx";
    // Rows on several sheets count once each.
    exportAndRead(host, table, path, 2);
    // Five rows at two per sheet fill three sheets, yet the log counts 5 rows.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已导出：" + path + "（5行）"}));
}

// Rows enough for the window to get many turns while they are written and packed.
void addManyRows(JobTable& table, int rows)
{
    // Eight filled cells, numeric in the salary and headcount columns, so each row costs real work
    // to write.
    for (int i = 0; i < rows; ++i)
        addRow(table, {"r" + std::to_string(i), "7000", "济南某某科技有限公司", "", "", "3", "本科", "济南"});
}

// Where 停止 comes: before the rows, while they are written, while the workbook is packed (the
// rows take the first 400 of the 1000 progress steps).
struct StopCase {
    const char* name;
    // onPump sets 停止 once the last reported progress step reaches this value.
    int progressAtLeast;  // -1: before anything
};

std::ostream& operator<<(std::ostream& os, const StopCase& c)
{
    return os << c.name;
}

class XlsxExportStop : public testing::TestWithParam<StopCase> {};

TEST_P(XlsxExportStop, LeavesNoFileAndTheOldOneAsItWas)
{
    JobTable table;
    // 100 rows are enough when 停止 is set before anything starts; 60000 give enough window turns
    // for progress to pass 1 or 401 first.
    addManyRows(table, GetParam().progressAtLeast < 0 ? 100 : 60000);
    ScratchDir dir;
    const std::string path = dir.path() + "/out.xlsx";
    writeFile(path, "old");
    FakeHost host;
    host.dialogAnswers.push_back(path);
    const int at = GetParam().progressAtLeast;
    // For -1, 停止 is set before exportExcel runs.
    host.stop = at < 0;
    // Runs at each window turn, reading the step of the latest progress report.
    host.onPump = [at](FakeHost& h) {
        if (!h.progress.empty() && h.progress.back().first >= at) h.stop = true;
    };
    exportExcel(host, table);
    EXPECT_TRUE(host.stop);
    // Progress never reaches 1000, the step that marks a finished export.
    EXPECT_LT(host.progress.empty() ? 0 : host.progress.back().first, 1000);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
    EXPECT_TRUE(host.messages.empty());
    // A stop is logged, not shown as a failure message, and names the path it did not write.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已停止导出：" + path + "（未写入文件）"}));
}

// 1 falls within the 400 steps taken by the rows, and 401 in the packing that follows.
INSTANTIATE_TEST_SUITE_P(Moments, XlsxExportStop,
                         testing::Values(StopCase{"BeforeTheRows", -1}, StopCase{"WhileTheRowsAreWritten", 1},
                                         StopCase{"WhileTheWorkbookIsPacked", 401}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(XlsxExport, DiskThatFillsWhileTheRowsAreWrittenEndsItThen)
{
    JobTable table;
    addManyRows(table, 60000);
    ScratchDir dir;
    const std::string path = dir.path() + "/out.xlsx";
    writeFile(path, "old");
    FakeHost host;
    host.dialogAnswers.push_back(path);
    {
        // The limit applies only inside this block; active() is checked first so the test cannot
        // pass without the limit in force.
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.active());
        exportExcel(host, table);
    }
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("导出失败\n文件超过了允许的大小")}));
    // Neither the rest of the rows nor the packing came after the failure.
    EXPECT_LT(host.progress.empty() ? 0 : host.progress.back().first, 200);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.xlsx"}));
    // A failure is shown as a message and never logged.
    EXPECT_TRUE(host.log.empty());
}

TEST(XlsxExport, LetsTheWindowWorkAndReportsProgressToTheEnd)
{
    // Enough rows for the window to get turns while they are written; progress only grows.
    JobTable table;
    for (int i = 0; i < 30000; ++i) addRow(table, {"r" + std::to_string(i), "7000", "济南某某科技有限公司"});
    ScratchDir dir;
    FakeHost host;
    // Each window turn sleeps 2 ms, so the export spans many turns and must keep handing control
    // to the window.
    host.onPump = [](FakeHost&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    const XlsxFile file = exportAndRead(host, table, dir.path() + "/p.xlsx");
    ASSERT_EQ(file.sheets.size(), 1u);
    // 30000 data rows plus the title row.
    EXPECT_EQ(file.sheets[0].rows.size(), 30001u);
    EXPECT_GE(host.pumped, 1);
    ASSERT_FALSE(host.progress.empty());
    for (std::size_t i = 1; i < host.progress.size(); ++i)
        EXPECT_LE(host.progress[i - 1].first, host.progress[i].first);
    // Each progress report is a (step, total) pair, and the last one must be the full 1000 of
    // 1000.
    EXPECT_EQ(host.progress.back(), std::make_pair(1000, 1000));
}

}  // namespace
