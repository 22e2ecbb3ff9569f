/*
 * Checks the CSV writer and the export around it. csvBytes turns a JobTable into a header line of
 * the 13 column titles followed by rows joined by CRLF, with no break after the last row. Fields
 * are quoted as RFC 4180 wants, and a cell that begins like a formula gets a leading apostrophe.
 * exportCsv asks FakeHost for a save path, writes the file, and logs the full path and row count.
 * A cancel, a stop, a missing or read-only folder or a filled disk leaves any old file untouched,
 * and failures are shown as messages rather than logged. buildCsvText writes into a sink and stops
 * at the first write that fails.
 */
#include "data/csv_export.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/memory_bytes.h"
#include "text/gbk_codec.h"

namespace {

// Each title carries its column index, and the CRLF ends the header even when the table has no
// rows.
const std::string kHeader =
    "发布时间 0,薪资 1,公司名称 2,公司规模 3,公司类型 4,招聘人数 5,学历要求 6,工作城市 7,页面url 8,"
    "公司url 9,职位名称 10,公司行业 11,工作经验 12\r\n";

std::string csvUtf8(const JobTable& table)
{
    return text::toUtf8(csvBytes(table));
}

TEST(CsvText, EmptyTableIsTheHeaderLine)
{
    JobTable table;
    EXPECT_EQ(csvUtf8(table), kHeader);
}

TEST(CsvText, OneRowHasNoLineBreakAfterIt)
{
    JobTable table;
    addRow(table, {"03-15", "7000", "济南公司", "", "", "3", "本科", "济南", "https://a/b", "", "工程师", "教育", "1"});
    EXPECT_EQ(csvUtf8(table), kHeader + "03-15,7000,济南公司,,,3,本科,济南,https://a/b,,工程师,教育,1");
}

// insertRow adds an empty row between the two. Rows given fewer cells are padded to all 13 fields,
// so every line carries 12 commas.
TEST(CsvText, RowsAreSeparatedByCrLf)
{
    JobTable table;
    addRow(table, {"a"});
    table.insertRow();
    addRow(table, {"", "", "", "", "", "", "", "", "", "", "", "", "z"});
    EXPECT_EQ(csvUtf8(table), kHeader + "a,,,,,,,,,,,,\r\n,,,,,,,,,,,,\r\n,,,,,,,,,,,,z");
}

struct FieldCase {
    std::string cell;
    std::string field;
};

std::ostream& operator<<(std::ostream& os, const FieldCase& c)
{
    return os << c.cell << " -> " << c.field;
}

class CsvField : public testing::TestWithParam<FieldCase> {};

// The cell goes in column 0, with "next" after it so the end of the written field is visible.
TEST_P(CsvField, IsWrittenAsRfc4180Wants)
{
    JobTable table;
    addRow(table, {GetParam().cell, "next"});
    EXPECT_EQ(csvUtf8(table), kHeader + GetParam().field + ",next,,,,,,,,,,,");
}

// Comma, quote, CR and LF each force quoting, and inner quotes are doubled; full-width quotes are
// not special. A leading = + @ - or tab gets an apostrophe. "-5" and "-5.25" stay as numbers, but
// "-5." and "+5" are guarded. When a field needs both, the apostrophe goes inside the quotes, as
// in the HYPERLINK case.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvField,
    testing::Values(FieldCase{"", ""}, FieldCase{"plain", "plain"}, FieldCase{"济南", "济南"},
                    FieldCase{"3,000", "\"3,000\""}, FieldCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                    FieldCase{"\"", "\"\"\"\""}, FieldCase{"A\r\nB", "\"A\r\nB\""}, FieldCase{"A\nB", "\"A\nB\""},
                    FieldCase{"A\rB", "\"A\rB\""}, FieldCase{"1,2\r\n3", "\"1,2\r\n3\""}, FieldCase{"“全角”", "“全角”"},
                    FieldCase{"(括号)", "(括号)"},
                    // Formula-like cells are defused; numbers stay numbers.
                    FieldCase{"=1+1", "'=1+1"}, FieldCase{"+86 531", "'+86 531"}, FieldCase{"@SUM(A1)", "'@SUM(A1)"},
                    FieldCase{"-", "'-"}, FieldCase{"-x", "'-x"},
                    FieldCase{"=HYPERLINK(\"a\",\"b\")", "\"'=HYPERLINK(\"\"a\"\",\"\"b\"\")\""}, FieldCase{"-5", "-5"},
                    FieldCase{"-5.25", "-5.25"}, FieldCase{"-5.", "'-5."}, FieldCase{"+5", "'+5"},
                    FieldCase{"5-8", "5-8"}, FieldCase{"1.25e+006", "1.25e+006"}, FieldCase{"a=b", "a=b"},
                    FieldCase{" =1", " =1"},
                    // Tab, CR and LF in front are guarded too, then quoted as any line break is.
                    FieldCase{"\tx", "'\tx"}, FieldCase{"\t", "'\t"}, FieldCase{"\t5", "'\t5"},
                    FieldCase{"\rx", "\"'\rx\""}, FieldCase{"\nx", "\"'\nx\""}, FieldCase{"\r\n=1", "\"'\r\n=1\""},
                    FieldCase{"=", "'="}, FieldCase{"+", "'+"}, FieldCase{"@", "'@"}, FieldCase{"x\ty", "x\ty"}));

// Tries each non-zero byte in front of "x". The guarded set gets the apostrophe; comma, CR and LF
// also force quotes. A lone quote becomes the field """x". Any other byte, high bytes included, is
// written as it is.
TEST(CsvText, EveryLeadingByteIsGuardedExactlyWhenItMustBe)
{
    const std::string guarded = "=+-@\t\r\n";
    for (int b = 1; b < 256; ++b) {
        const std::string cell = std::string(1, static_cast<char>(b)) + "x";
        std::string field = (guarded.find(static_cast<char>(b)) != std::string::npos ? "'" : "") + cell;
        if (b == ',' || b == '\r' || b == '\n') field = "\"" + field + "\"";
        if (b == '"') field = "\"\"\"x\"";
        JobTable table;
        table.appendRow({cell});
        const std::string csv = csvBytes(table);
        // Everything up to the header's CRLF is cut off, so only the first row's field is
        // compared.
        EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), field + ",,,,,,,,,,,,") << "byte " << b;
    }
}

TEST(CsvText, TitlesAreWrittenAsTheyAre)
{
    JobTable table;
    const std::string csv = csvBytes(table);
    std::string expected;
    // The titles come from JobTable::columnTitle unchanged, with no quoting or guarding.
    for (int c = 0; c < 13; ++c) expected += (c ? "," : "") + JobTable::columnTitle(c);
    EXPECT_EQ(csv, expected + "\r\n");
}

// The queued dialog answer plays the user's choice. The file must hold exactly csvBytes, with the
// "3,000" cell quoted, and must be the only entry in the folder.
TEST(CsvExport, SetsUpTheDialogAndWritesTheChosenFile)
{
    ScratchDir dir;
    JobTable table;
    addRow(table, {"03-15", "3,000"});
    FakeHost host;
    const std::string path = dir.path() + "/导出.csv";
    host.dialogAnswers.push_back(path);
    exportCsv(host, table);
    ASSERT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_EQ(host.saveDialogs[0].defaultExtension, ".csv");
    EXPECT_EQ(host.saveDialogs[0].filter, gbk("csv文件 (*.csv)"));
    EXPECT_EQ(readFile(path), csvBytes(table));
    EXPECT_TRUE(host.messages.empty());
    // The log says where the file went and how many rows it holds.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已导出：" + path + "（1行）"}));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"导出.csv"}));

    // Choosing the same file again replaces it.
    table.deleteAllRows();
    host.dialogAnswers.push_back(path);
    exportCsv(host, table);
    EXPECT_EQ(readFile(path), csvBytes(table));
}

TEST(CsvExport, LargeTableIsWrittenAsBuilt)
{
    ScratchDir dir;
    JobTable table;
    std::string longCell;
    while (longCell.size() < 3 * 1024 * 1024) longCell += gbk("描述,\"引用\"\r\n");
    addRow(table, {longCell, "=x"});
    for (int r = 0; r < 20000; ++r) addRow(table, {std::to_string(r), "a,b", "-5"});
    FakeHost host;
    host.dialogAnswers.push_back(dir.path() + "/big.csv");
    exportCsv(host, table);
    EXPECT_EQ(readFile(dir.path() + "/big.csv"), csvBytes(table));
}

TEST(CsvExport, CancelWritesNothing)
{
    ScratchDir dir;
    JobTable table;
    FakeHost host;
    // No answer is queued, which the dialog treats as a cancel: one dialog is opened and the
    // folder stays empty.
    exportCsv(host, table);
    EXPECT_EQ(host.saveDialogs.size(), 1u);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CsvExport, FailedWriteShowsItsReasonAndKeepsTheTable)
{
    ScratchDir dir;
    JobTable table;
    addRow(table, {"a"});
    FakeHost host;
    // The folder does not exist, so the write fails before any file is made.
    host.dialogAnswers.push_back(dir.path() + "/missing/out.csv");
    exportCsv(host, table);
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("导出失败\n文件夹不存在")}));
    // A failed export shows its reason as a message and logs nothing.
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(CsvExport, ReadOnlyFolderShowsItsReasonAndKeepsTheOldFile)
{
    // As an ordinary user (root may write anything).
    ScratchDir dir;
    writeFile(dir.path() + "/old.csv", "old");
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    JobTable table;
    addRow(table, {"a"});
    // The lambda runs as an ordinary user and its return value becomes the exit status, 0 when the
    // expected message was shown.
    const int status = exitStatusAsOrdinaryUser([&] {
        FakeHost host;
        host.dialogAnswers.push_back(dir.path() + "/new.csv");
        exportCsv(host, table);
        return host.messages == std::vector<Text>{gbk("导出失败\n没有写入权限")} ? 0 : 1;
    });
    // Write permission is given back before the checks, whatever the status was.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"old.csv"}));
    EXPECT_EQ(readFile(dir.path() + "/old.csv"), "old");
}

TEST(CsvExport, RelativePathIsLoggedInFull)
{
    ScratchDir dir;
    JobTable table;
    addRow(table, {"a"});
    addRow(table, {"b"});
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FakeHost host;
    // The answer is queued before sub exists; mkdir makes it before exportCsv runs, so
    // ./sub/../out.csv can be resolved.
    host.dialogAnswers.push_back("./sub/../out.csv");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    exportCsv(host, table);
    // The working directory is restored before the check. The log must show the path resolved
    // against the scratch folder, with sub/.. folded away.
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已导出：" + dir.path() + "/out.csv（2行）"}));
}

// A table of many rows, so that the export takes many pieces and turns of the window.
void addManyRows(JobTable& table, int rows)
{
    // The company cell holds a comma, so every row also goes through quoting.
    for (int r = 0; r < rows; ++r) addRow(table, {"03-15", std::to_string(r), "济南公司,山东", "工程师"});
}

TEST(CsvExport, StopEndsItLeavingNoFileAndTheOldOneAsItWas)
{
    JobTable table;
    addManyRows(table, 200000);
    ScratchDir dir;
    const std::string path = dir.path() + "/out.csv";
    writeFile(path, "old");
    FakeHost host;
    host.dialogAnswers.push_back(path);
    // 停止 comes while the rows are being written.
    host.onPump = [](FakeHost& h) {
        if (!h.progress.empty() && h.progress.back().first > 0) h.stop = true;
    };
    exportCsv(host, table);
    ASSERT_TRUE(host.stop);
    // The last progress count must be below the row count, so the stop came before the end.
    EXPECT_LT(host.progress.back().first, table.rowCount());
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"已停止导出：" + path + "（未写入文件）"}));
}

TEST(CsvExport, DiskThatFillsEndsItWhenItHappens)
{
    JobTable table;
    addManyRows(table, 200000);
    ScratchDir dir;
    const std::string path = dir.path() + "/out.csv";
    writeFile(path, "old");
    FakeHost host;
    host.dialogAnswers.push_back(path);
    {
        // The limit holds only inside this block, so the reads of the file after it are not bound
        // by 64 KiB.
        FileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.active());
        exportCsv(host, table);
    }
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("导出失败\n文件超过了允许的大小")}));
    // The rows after the failure were never turned into text.
    const int reached = host.progress.empty() ? 0 : host.progress.back().first;
    // Reaching less than half the rows shows that the export stops when a write fails rather than
    // building the whole text first.
    EXPECT_LT(reached, table.rowCount() / 2);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.csv"}));
    EXPECT_TRUE(host.log.empty());
}

TEST(CsvExport, SinkThatFailsStopsTheWritingWithItsReason)
{
    JobTable table;
    for (int r = 0; r < 60000; ++r) addRow(table, {"03-15", std::to_string(r), "济南公司,山东"});
    // The sink takes 1536 KiB and then fails with ENOSPC. The export must stop after one write
    // call and keep the error, and the bytes the sink took must be the start of the full CSV text.
    MemorySink full(1536 * 1024, ENOSPC);
    EXPECT_FALSE(buildCsvText(table, full));
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_EQ(full.writes, 1);
    EXPECT_EQ(full.bytes, csvBytes(table).substr(0, full.bytes.size()));
}

}  // namespace
