/*
 * Tests the job-table data file: writing a table as bytes with cell and row terminators, splitting
 * any byte text back into rows of 13 cells, and the save and load flows that talk to the user and
 * touch the data folder. Byte-level tests go through helpers such as dataFileBytes, fillFromBytes
 * and tableBytes, some with a piece size so that reading in chunks is exercised, and fake sinks
 * and sources inject write and read errors. The DataFileJobs fixture gives a FakeHost a scratch
 * folder with a data subfolder and a two-row table. Each save test queues typed names and yes/no
 * answers on the host, then checks its prompts, questions, messages, log and the folder contents.
 * Tests that need another user or a nearly full disk run the work in a child process and judge its
 * exit status.
 */
#include "data/data_file.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "tests/support/memory_bytes.h"
#include "text/gbk_codec.h"
#include "text/text.h"

namespace {

// Written after every cell, including an empty last cell. Tests build expected texts from these
// copies so that each expectation spells out the format's bytes.
const std::string kCell = "<?nr.#p>";
// Written once after the 13 cell terminators of each row.
const std::string kRow = "<?h.#p>";

// Concatenates n copies of s; n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A row of 13 cells as a data-file text.
std::string rowText(const std::vector<std::string>& cells)
{
    // Each given cell gets its own cell terminator, so the number of cells is whatever the caller
    // passes, not always 13.
    std::string out;
    for (const std::string& c : cells) out += c + kCell;
    return out + kRow;
}

// Pads with empty strings or truncates to exactly 13 cells, the width every row read from a data
// file has.
std::vector<std::string> cells13(std::vector<std::string> cells)
{
    cells.resize(13);
    return cells;
}

// Pins the exported terminator constants to the literal bytes the rest of this file builds
// expectations from.
TEST(DataFile, TerminatorsAreTheFormatsBytes)
{
    EXPECT_EQ(std::string(CellTerminator), "<?nr.#p>");
    EXPECT_EQ(std::string(RowTerminator), "<?h.#p>");
}

// A table with no rows writes nothing at all, not even a row terminator.
TEST(DataFile, EmptyTableIsZeroBytes)
{
    JobTable table;
    EXPECT_EQ(dataFileBytes(table), "");
}

// Each inserted row still writes all 13 cell terminators, so two empty rows give 2 × (13 × 8 + 7)
// = 222 bytes.
TEST(DataFile, RowsOfEmptyCells)
{
    JobTable table;
    table.insertRow();
    table.insertRow();
    EXPECT_EQ(dataFileBytes(table), repeat(kCell, 13) + kRow + repeat(kCell, 13) + kRow);
}

// The empty 13th cell shows up only as a cell terminator right after the 12th cell's terminator.
// Reading relies on counting these, so an empty last cell must not be dropped.
TEST(DataFile, EmptyLastCellEndsInTwoCellTerminators)
{
    JobTable table;
    addRow(table, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", ""});
    const std::string saved = dataFileBytes(table);
    EXPECT_EQ(saved.substr(saved.size() - 2 * kCell.size() - kRow.size()), kCell + kCell + kRow);
    EXPECT_EQ(saved, "a" + kCell + "b" + kCell + "c" + kCell + "d" + kCell + "e" + kCell + "f" + kCell + "g" + kCell +
                         "h" + kCell + "i" + kCell + "j" + kCell + "k" + kCell + "l" + kCell + kCell + kRow);
}

// The fixture file is written by hand, so this test checks both directions against bytes that no
// writer in this code produced.
TEST(DataFile, HandWrittenFixtureReadsAndWritesByteForByte)
{
    const std::string fixture = readFile(std::string(JC_DATA_FIXTURES) + "/two_rows.txt");
    ASSERT_EQ(fixture.size(), 244u);
    JobTable table;
    fillFromBytes(table, fixture);
    ASSERT_EQ(table.rowCount(), 2);
    // Row 0 has values only in cells 0, 1, 2 and 12. Row 1 has a CRLF line break inside cell 7,
    // which must survive untouched.
    EXPECT_EQ(rowUtf8(table, 0), cells13({"03-15", "7000", "济南公司", "", "", "", "", "", "", "", "", "", "1"}));
    EXPECT_EQ(rowUtf8(table, 1), cells13({"", "", "", "", "", "", "", "A\r\nB"}));
    EXPECT_EQ(dataFileBytes(table), fixture);
}

// Cells mix GBK text, CRLF, an empty middle row, quotes and commas, so any escaping or line-based
// reading would change a cell.
TEST(DataFile, RoundTripKeepsEveryCell)
{
    JobTable table;
    addRow(table, {"03-15", "6-8千/月", "公司\r\n第二行", "", "民营公司", "招3人", "本科", "济南-历下区",
                   "https://jobs.51job.com/jinan/1.html?s=01&t=0", "", "Java开发工程师（济南）", "计算机软件", ""});
    table.insertRow();
    addRow(table, {"", "", "", "", "", "", "", "", "", "", "", "", "last \"quoted\", with comma"});
    // Row 2 is the row added on the line above, after row 0 and the inserted empty row 1. The
    // trailing bytes of these pairs must not be taken as an escape or as the start of a
    // terminator.
    table.setCellText(2, 4, std::string("\x81\x5c\xfe\xfe", 4));  // GBK pairs ending in "\\" or 0xFE
    const std::string saved = dataFileBytes(table);
    JobTable loaded;
    // The target starts with a stale row, so the comparison also shows that filling replaces old
    // rows instead of appending to them.
    addRow(loaded, {"old row"});
    fillFromBytes(loaded, saved);
    EXPECT_EQ(tableBytes(loaded), tableBytes(table));
}

// 20000 rows are enough that the writer hands the sink more than one write. The expected bytes are
// rebuilt cell by cell from the table itself.
TEST(DataFile, ManyRowsGoOutInSeveralPiecesAndReadBackInSmallOnes)
{
    JobTable table;
    for (int r = 0; r < 20000; ++r) addRow(table, {"03-15", "6-8千/月", std::to_string(r), "", "民营公司\r\n"});
    MemorySink sink;
    ASSERT_TRUE(serializeJobTable(table, sink));
    EXPECT_GT(sink.writes, 1);
    EXPECT_EQ(sink.error(), 0);
    std::string expected;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < 13; ++c) expected += table.cellText(r, c) + kCell;
        expected += kRow;
    }
    EXPECT_EQ(sink.bytes, expected);
    JobTable loaded;
    // Reads back in 999-byte pieces, so terminators and two-byte characters fall across piece
    // boundaries.
    fillFromBytes(loaded, sink.bytes, 999);
    EXPECT_EQ(tableBytes(loaded), tableBytes(table));
}

// One parameterised fill case: the input text and the expected rows, each padded to 13 cells when
// compared.
struct FillCase {
    const char* name;
    std::string text;
    std::vector<std::vector<std::string>> rows;  // leading cells; the rest empty
};
// Test listings name a case by its name.
void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

// Parameter suite for kFillCases; each case is named by its name field.
class FillJobTable : public testing::TestWithParam<FillCase> {};

TEST_P(FillJobTable, ReadsTheTextByTheSplitRules)
{
    // Two stale rows are loaded first; each case expects them to be gone afterwards, including the
    // Empty case, which must leave zero rows.
    JobTable table;
    addRow(table, {"stale"});
    addRow(table, {"stale"});
    fillFromBytes(table, GetParam().text);
    std::vector<std::vector<std::string>> expected;
    for (const auto& row : GetParam().rows) expected.push_back(cells13(row));
    EXPECT_EQ(tableBytes(table), expected);
}

// Inclusive on both ends: numbered(0, 12) gives the 13 strings "p0" through "p12".
std::vector<std::string> numbered(int from, int to)
{
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back("p" + std::to_string(i));
    return v;
}

// Builds one row of count cells "p0" … "p(count-1)", each with its terminator, followed by a row
// terminator.
std::string joinedParts(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) s += "p" + std::to_string(i) + kCell;
    return s + kRow;
}

// Covers the split rules: no row for empty text, text without terminators as one row, text after
// the last row terminator as an extra row, empty rows, kept empty leading cells, and cells past
// the 13th dropped. Terminator bytes inside a cell are split on like real terminators, so the
// cells shift or the row breaks in two; only bytes swallowed by a GBK lead byte don't count.
const FillCase kFillCases[] = {
    {"Empty", "", {}},
    {"OneCellNoTerminators", "abc", {{"abc"}}},
    {"CellsWithoutRowTerminator", "a" + kCell + "b", {{"a", "b"}}},
    {"TextAfterLastRowIsARow", rowText({"a"}) + "tail", {{"a"}, {"tail"}}},
    {"LoneRowTerminator", kRow, {{}}},
    {"TwoRowTerminators", kRow + kRow, {{}, {}}},
    {"EmptyLeadingCellsKept", kCell + kCell + "c" + kCell + kRow, {{"", "", "c"}}},
    {"OnePart", "x" + kRow, {{"x"}}},
    {"FortyPartsKeepThirteen", joinedParts(40), {numbered(0, 12)}},
    {"CellTerminatorInsideACellShifts",
     rowText({"a", "b" + kCell + "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}),
     {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"}}},
    {"RowTerminatorInsideACellSplitsTheRow", rowText({"a", "b" + kRow + "c", "d"}), {{"a", "b"}, {"c", "d"}}},
    {"LineBreaksStay", rowText({"x\r\ny", "\n", "\r"}), {{"x\r\ny", "\n", "\r"}}},
    {"TerminatorBytesInsideAGbkCharacterDoNotCount",
     // 0x81 starts a two-byte character that swallows the "<" of the would-be terminator.
     std::string("a\x81") + kCell + "b",
     {{std::string("a\x81") + kCell + "b"}}},
};

// The name generator makes each case's name field its test name, so the names must be unique and
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(Texts, FillJobTable, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

// What reading a data-file text must give: split by the row terminator, each row by the cell
// terminator, missing cells empty and extra ones dropped.
std::vector<std::vector<std::string>> splitRows(const std::string& t)
{
    // Reference model for the fill tests: the same text::split used twice, then padded or
    // truncated to 13 cells.
    std::vector<std::vector<std::string>> rows;
    for (const Text& rowPart : text::split(t, kRow)) {
        std::vector<std::string> cells = text::split(rowPart, kCell);
        cells.resize(13);
        rows.push_back(cells);
    }
    return rows;
}

// A fixed seed makes every round reproducible, and the failure message names the round.
TEST(DataFile, FillAgreesWithSplittingTwiceOnArbitraryBytes)
{
    std::mt19937 random(11);
    // Pieces include whole terminators, their prefixes and suffixes, a lone GBK lead byte, a full
    // GBK pair, a run of 0xFF and the empty string, so random joins create terminators that are
    // split apart or swallowed.
    const std::vector<std::string> pieces = {kCell,  kRow, "a", "\x81",         "\xb0\xa1", "<",     "<?",
                                             "\r\n", "",   "x", "\xff\xff\xff", "<?h.#",    "nr.#p>"};
    // Each round concatenates 0 to 29 random pieces.
    for (int round = 0; round < 3000; ++round) {
        std::string t;
        const int n = static_cast<int>(random() % 30);
        for (int i = 0; i < n; ++i) t += pieces[random() % pieces.size()];
        JobTable table;
        // Handed to the reader in pieces of 1 to 40 bytes, or whole.
        fillFromBytes(table, t, round % 5 == 0 ? t.size() + 1 : random() % 40 + 1);
        EXPECT_EQ(tableBytes(table), splitRows(t)) << "round " << round;
    }
}

// Each text is read at every piece size from 1 byte to its whole length and must match the
// one-shot reference.
TEST(DataFile, TextReadsTheSameInPiecesOfEverySize)
{
    // Terminators, two-byte characters and a lead byte before "<" fall across the seams between
    // pieces at every offset, and a long run of high bytes spans several pieces.
    const std::vector<std::string> texts = {
        "aaaa" + kCell + "b" + kCell + kRow + "c" + kRow + rowText({"x", "y"}),
        "aaa\xb0\xa1" + kCell + kRow + "d" + rowText({"x"}),
        "aa\x81" + kCell + "e" + kRow + "\x81\x81" + kRow + "f" + kCell,
        "a" + kCell + std::string(41, '\xb0') + kCell + "z" + kRow + "q",
        "a" + kCell + std::string(42, '\xb0') + kCell + "z" + kRow + "q",
    };
    // The last two texts differ only in 41 against 42 bytes of 0xB0, which changes whether the run
    // pairs up evenly before the following cell terminator.
    for (const std::string& t : texts) {
        for (std::size_t piece = 1; piece <= t.size(); ++piece) {
            JobTable table;
            fillFromBytes(table, t, piece);
            ASSERT_EQ(tableBytes(table), splitRows(t)) << text::toUtf8(t) << " in pieces of " << piece;
        }
    }
}

// Text after the first zero byte is ignored at every piece size, so the "d" cell and the final row
// terminator never appear.
TEST(DataFile, FirstZeroByteEndsTheTextInAnyPiece)
{
    const std::string t = rowText({"a", "b"}) + "c" + std::string(1, '\0') + "d" + kCell + kRow;
    for (std::size_t piece = 1; piece <= t.size(); ++piece) {
        JobTable table;
        fillFromBytes(table, t, piece);
        EXPECT_EQ(tableBytes(table), (std::vector<std::vector<std::string>>{cells13({"a", "b"}), cells13({"c"})}))
            << piece;
    }
}

// Expects the writer to stop after the sink's first failing write, return false and leave the
// sink's ENOSPC in place. What did reach the sink must be an exact prefix of the full data-file
// bytes.
TEST(DataFile, SinkThatFailsStopsTheWritingWithItsReason)
{
    JobTable table;
    for (int r = 0; r < 30000; ++r) addRow(table, {"03-15", std::to_string(r), "济南公司"});
    MemorySink full(1536 * 1024, ENOSPC);
    EXPECT_FALSE(serializeJobTable(table, full));
    EXPECT_EQ(full.error(), ENOSPC);
    EXPECT_EQ(full.writes, 1);
    EXPECT_LE(full.bytes.size(), 1536u * 1024u);
    EXPECT_EQ(full.bytes, dataFileBytes(table).substr(0, full.bytes.size()));
}

// A read error part-way through leaves no rows, not the stale row and not the rows read before the
// failure. The second read from a fresh source refills the same table with all three rows.
TEST(DataFile, SourceThatFailsLeavesTheTableEmpty)
{
    JobTable table;
    addRow(table, {"stale"});
    const std::string t = rowText({"a"}) + rowText({"b"}) + rowText({"c"});
    MemorySource failing(t, 8, 3, EIO);
    EXPECT_FALSE(fillJobTable(table, failing));
    EXPECT_EQ(failing.error(), EIO);
    EXPECT_EQ(table.rowCount(), 0);

    MemorySource whole(t, 8);
    EXPECT_TRUE(fillJobTable(table, whole));
    EXPECT_EQ(table.rowCount(), 3);
}

class DataFileJobs : public testing::Test {
protected:
    // The data folder is created here because the tests treat it as existing; the two rows cover a
    // full row and a row whose only cell holds a CRLF.
    DataFileJobs()
    {
        host.runDir = dir.path();
        host.dataDir = dir.path() + "/data";
        mkdir(host.dataDir.c_str(), 0755);
        addRow(table, {"03-15", "7000", "济南公司", "", "", "3", "本科", "济南", "u1", "u2", "工程师", "教育", "1"});
        addRow(table, {"a\r\nb"});
    }

    // Path of a name inside the data folder; nothing is created.
    std::string dataPath(const std::string& name) const { return host.dataDir + "/" + name; }

    ScratchDir dir;
    FakeHost host;
    JobTable table;
};

// The typed name gets ".txt" appended. Saving asks only for the name and reports success, and the
// data folder ends up with that one file.
TEST_F(DataFileJobs, SaveWritesTheTypedNameWithTxt)
{
    host.inputAnswers.push_back("abc");
    EXPECT_TRUE(saveDataFile(host, table));
    EXPECT_EQ(host.inputPrompts, (std::vector<Text>{gbk("请输入文件名")}));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(readFile(dataPath("abc.txt")), dataFileBytes(table));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"abc.txt"}));
}

// The name is typed as GBK but stored on disk as UTF-8, spaces kept.
TEST_F(DataFileJobs, ChineseNameBecomesUtf8OnDisk)
{
    host.inputAnswers.push_back(gbk("岗位 数据"));
    saveDataFile(host, table);
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"岗位 数据.txt"}));
}

TEST_F(DataFileJobs, NameEndingInTxtGetsASecondOne)
{
    host.inputAnswers.push_back("x.txt");
    saveDataFile(host, table);
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"x.txt.txt"}));
}

// No answer is queued, which the test treats as a cancelled name prompt: false, no message and no
// file.
TEST_F(DataFileJobs, CancelWritesNothingAndSaysNothing)
{
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.inputPrompts.size(), 1u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(dir.entries("data").empty());
}

// An empty table still creates a zero-byte file, and loading it leaves the target table without
// rows.
TEST_F(DataFileJobs, EmptyTableSavesZeroBytesAndLoadsEmpty)
{
    JobTable empty;
    host.inputAnswers.push_back("empty");
    saveDataFile(host, empty);
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_TRUE(exists(dataPath("empty.txt")));
    EXPECT_EQ(readFile(dataPath("empty.txt")), "");
    loadChosenDataFile(host, table, host.dataDir, "empty.txt");
    EXPECT_EQ(table.rowCount(), 0);
}

// One refused name: the text typed at the prompt and the expected reason shown after the failure
// line.
struct FailedNameCase {
    const char* name;
    std::string typed;
    const char* reason;  // UTF-8
};
// Test listings name a case by its name.
void PrintTo(const FailedNameCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveRefused : public DataFileJobs, public testing::WithParamInterface<FailedNameCase> {};

// The subfolders let the names that pass through "sub" reach their own check; after a refusal the
// whole scratch tree must still be exactly data/sub/deeper.
TEST_P(SaveRefused, ReportsTheReasonAndWritesNothing)
{
    mkdir(dataPath("sub").c_str(), 0755);
    mkdir(dataPath("sub/deeper").c_str(), 0755);
    host.inputAnswers.push_back(GetParam().typed);
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk(std::string("保存失败\n") + GetParam().reason)}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"data"}));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(dir.entries("data/sub"), (std::vector<std::string>{"deeper"}));
    EXPECT_TRUE(dir.entries("data/sub/deeper").empty());
}

// In "TooLongInGbk" each character is 2 bytes in GBK but 3 in UTF-8, so 100 characters become 300
// bytes on disk, which with ".txt" is past the 255-byte limit exercised in
// LongestNameThatFitsIsSaved.
INSTANTIATE_TEST_SUITE_P(Names, SaveRefused,
                         testing::Values(FailedNameCase{"Empty", "", "没有输入文件名"},
                                         FailedNameCase{"EndsInSlash", "sub/", "没有输入文件名"},
                                         FailedNameCase{"EmptyPartBetweenSlashes", "sub//x", "没有输入文件名"},
                                         FailedNameCase{"MissingFolder", "missing/abc", "文件夹不存在"},
                                         FailedNameCase{"ThreeHundredCharacters", std::string(300, 'n'), "文件名太长"},
                                         FailedNameCase{"TooLongInGbk", repeat(gbk("岗"), 100), "文件名太长"},
                                         FailedNameCase{"ParentFolder", "../x", "文件名不能含有“..”"},
                                         FailedNameCase{"ParentFolderInside", "sub/../../x", "文件名不能含有“..”"},
                                         FailedNameCase{"TwoDotsInAName", "a..b", "文件名不能含有“..”"},
                                         FailedNameCase{"AbsolutePath", "/tmp/x", "文件名指向数据文件夹以外"},
                                         FailedNameCase{"LeadingDot", ".hidden", "文件名不能以“.”开头"},
                                         FailedNameCase{"LeadingDotInASubfolder", "sub/.hidden", "文件名不能以“.”开头"},
                                         FailedNameCase{"LoneDot", ".", "文件名不能以“.”开头"},
                                         FailedNameCase{"ZeroByte", std::string("sub\0x", 5),
                                                        "文件名不能含有控制字符或换行"},
                                         FailedNameCase{"LineFeed", "a\nb", "文件名不能含有控制字符或换行"},
                                         FailedNameCase{"CarriageReturn", "a\rb", "文件名不能含有控制字符或换行"},
                                         FailedNameCase{"Tab", "a\tb", "文件名不能含有控制字符或换行"},
                                         FailedNameCase{"Escape", "a\x1b[31m", "文件名不能含有控制字符或换行"},
                                         FailedNameCase{"Delete", "a\x7f", "文件名不能含有控制字符或换行"}),
                         [](const testing::TestParamInfo<FailedNameCase>& info) { return info.param.name; });

TEST_F(DataFileJobs, DotsInsideANameAreKept)
{
    host.inputAnswers.push_back("a.b.c");
    EXPECT_TRUE(saveDataFile(host, table));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"a.b.c.txt"}));
}

// The subfolder name resolves through a symbolic link to a folder outside the data folder, so the
// save is refused with the outside-the-data-folder reason, and the link target stays empty.
TEST_F(DataFileJobs, SubfolderLinkedOutsideTheDataFolderIsRefused)
{
    mkdir((dir.path() + "/elsewhere").c_str(), 0755);
    ASSERT_EQ(symlink((dir.path() + "/elsewhere").c_str(), dataPath("out").c_str()), 0);
    host.inputAnswers.push_back("out/x");
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存失败\n文件名指向数据文件夹以外")}));
    EXPECT_TRUE(dir.entries("elsewhere").empty());
}

// An existing folder that already has the final name, including ".txt", makes the save fail
// without touching the folder.
TEST_F(DataFileJobs, NameOfAFolderFailsAndLeavesIt)
{
    mkdir(dataPath("dir.txt").c_str(), 0755);
    host.inputAnswers.push_back("dir");
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存失败\n已有同名的文件夹")}));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"dir.txt"}));
    EXPECT_TRUE(dir.entries("data/dir.txt").empty());
}

TEST_F(DataFileJobs, NameWithSlashSavesIntoAnExistingSubfolder)
{
    mkdir(dataPath("sub").c_str(), 0755);
    host.inputAnswers.push_back("sub/abc");
    EXPECT_TRUE(saveDataFile(host, table));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_EQ(readFile(dataPath("sub/abc.txt")), dataFileBytes(table));
}

TEST_F(DataFileJobs, LongestNameThatFitsIsSaved)
{
    // 251 + 4 = 255 bytes.
    const std::string name(251, 'n');  // 255 bytes with ".txt"
    host.inputAnswers.push_back(name);
    saveDataFile(host, table);
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{name + ".txt"}));
}

TEST_F(DataFileJobs, DataFolderDeletedSinceStartIsCreatedAgain)
{
    // The first pass saves into the same data path after removing that folder. The second switches
    // to a path whose parents don't exist, so saving must create every missing level.
    for (const std::string& dataDir : {host.dataDir, dir.path() + "/gone/deeper/data"}) {
        rmdir(host.dataDir.c_str());
        host.dataDir = dataDir;
        host.messages.clear();
        host.inputAnswers.push_back("abc");
        EXPECT_TRUE(saveDataFile(host, table)) << dataDir;
        EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")})) << dataDir;
        EXPECT_EQ(readFile(dataDir + "/abc.txt"), dataFileBytes(table)) << dataDir;
    }
}

// Here the data path is an ordinary file, so the save fails with the not-a-folder reason and the
// file's content is unchanged.
TEST_F(DataFileJobs, DataFolderThatIsAFileFails)
{
    writeFile(dir.path() + "/plain", "not a folder");
    host.dataDir = dir.path() + "/plain";
    host.inputAnswers.push_back("abc");
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存失败\n路径中有一部分不是文件夹")}));
    EXPECT_EQ(readFile(dir.path() + "/plain"), "not a folder");
}

TEST_F(DataFileJobs, ReadOnlyDataDirectoryOrFileFailsWithItsReason)
{
    // As an ordinary user (root may write anything): a data directory that may not be written,
    // and a data file that may not be written, each fail and stay as they were.
    writeFile(dataPath("locked.txt"), "old");
    // A read-only existing file, for the case where the folder can be written but the file cannot.
    chmod(dataPath("locked.txt").c_str(), 0444);
    // Lets the other user pass through the scratch folder to reach the data folder.
    chmod(dir.path().c_str(), 0755);
    // First case: a data folder that can't be written, with a new name. Second case: a writable
    // folder with the read-only file, where the replace question is answered yes.
    const std::pair<mode_t, const char*> cases[] = {{0555, "new"}, {0777, "locked"}};
    for (const auto& [dataMode, name] : cases) {
        chmod(host.dataDir.c_str(), dataMode);
        // Inside the child, exit code 1 means the save wrongly succeeded and 2 means a different
        // message; only 0 passes.
        const int status = exitStatusAsOrdinaryUser([this, name = name] {
            host.inputAnswers.push_back(name);
            host.yesNoAnswers.push_back(true);
            if (saveDataFile(host, table)) return 1;
            return host.messages == std::vector<Text>{gbk("保存失败\n没有写入权限")} ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << name;
    }
    // Neither case leaves a new or temporary file behind, and the locked file keeps its old
    // content.
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"locked.txt"}));
    EXPECT_EQ(readFile(dataPath("locked.txt")), "old");
}

// Runs work in a child process whose directory is a tmpfs of a few KiB (a disk about to be
// full) and returns its exit status; 77 when no such file system can be mounted here.
int exitStatusOnTinyDisk(const std::string& directory, const std::function<int()>& work)
{
    // The child works on the parent's copied fixture state, so only its exit status reports the
    // outcome.
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // A mount namespace of the child's own: the tmpfs goes away with it.
        if (unshare(CLONE_NEWNS) != 0) _exit(77);
        // Makes the mounts in the child's namespace private, so the tmpfs mounted next doesn't
        // propagate back to the parent's view.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        // The 64 KiB tmpfs hides the real data folder for the child only, so the test's writes
        // land on the tiny disk.
        if (mount("jc-test", directory.c_str(), "tmpfs", 0, "size=64k") != 0) _exit(77);
        _exit(work());
    }
    int status = 0;
    // A child killed by a signal counts as -1, the same as a failed fork.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(DataFileJobs, FullDiskFailsWithItsReasonAndKeepsTheOldFile)
{
    JobTable big;
    // 2000 rows are far more than the 64 KiB tmpfs holds, so the write runs out of space.
    for (int r = 0; r < 2000; ++r) addRow(big, {"03-15", "7000", std::to_string(r), "济南公司", "本科"});
    // The old file is written on the tmpfs itself. Codes 1 to 4 each name a different failed
    // expectation: the save succeeded, the message differs, the old file changed, or extra files
    // are left.
    const int status = exitStatusOnTinyDisk(host.dataDir, [&] {
        writeFile(dataPath("full.txt"), "old");
        host.inputAnswers.push_back("full");
        host.yesNoAnswers.push_back(true);
        if (saveDataFile(host, big)) return 1;
        if (host.messages != std::vector<Text>{gbk("保存失败\n磁盘空间不足")}) return 2;
        if (readFile(dataPath("full.txt")) != "old") return 3;
        return dir.entries("data") == std::vector<std::string>{"full.txt"} ? 0 : 4;
    });
    if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
}

// Replacing with an empty table shows the old content is fully overwritten, not kept past the new
// end.
TEST_F(DataFileJobs, ReplacingAnOldFileIsAskedAndYesReplacesIt)
{
    writeFile(dataPath("abc.txt"), "old content that is longer than nothing");
    JobTable empty;
    host.inputAnswers.push_back("abc");
    host.yesNoAnswers.push_back(true);
    EXPECT_TRUE(saveDataFile(host, empty));
    EXPECT_EQ(host.questions, (std::vector<Text>{gbk("文件已存在，是否替换？")}));
    EXPECT_EQ(host.messages, (std::vector<Text>{gbk("保存成功")}));
    EXPECT_EQ(readFile(dataPath("abc.txt")), "");
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"abc.txt"}));
}

TEST_F(DataFileJobs, ReplacingAnOldFileAnsweredNoWritesNothing)
{
    // The content includes a zero byte and GBK bytes, so the comparison below works on raw bytes,
    // not on text up to the first zero.
    const std::string old("old\0bytes\r\n\xb0\xa1", 14);
    writeFile(dataPath("abc.txt"), old);
    // An unusual mode, so the comparison after a "no" answer would notice a file recreated with
    // default permissions.
    chmod(dataPath("abc.txt").c_str(), 0640);
    struct stat before;
    ASSERT_EQ(stat(dataPath("abc.txt").c_str(), &before), 0);
    host.inputAnswers.push_back("abc");
    host.yesNoAnswers.push_back(false);
    EXPECT_FALSE(saveDataFile(host, table));
    EXPECT_EQ(host.questions, (std::vector<Text>{gbk("文件已存在，是否替换？")}));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(readFile(dataPath("abc.txt")), old);
    struct stat after;
    ASSERT_EQ(stat(dataPath("abc.txt").c_str(), &after), 0);
    // The same inode shows the file was not replaced by a new one, even with identical bytes.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(dir.entries("data"), (std::vector<std::string>{"abc.txt"}));
}

// The full save path, then the full load path, must reproduce every cell, including the CRLF cell.
TEST_F(DataFileJobs, SaveAndLoadRoundTrip)
{
    host.inputAnswers.push_back("round");
    saveDataFile(host, table);
    JobTable loaded;
    loadChosenDataFile(host, loaded, host.dataDir, "round.txt");
    EXPECT_EQ(tableBytes(loaded), tableBytes(table));
}

TEST_F(DataFileJobs, WritingAndReadingSayWhyTheyFailed)
{
    JobPacer pacer;
    // The lower-level write and read return a Result instead of talking to the host.
    ASSERT_TRUE(writeDataFile(dataPath("ok.txt"), table, pacer).ok());
    JobTable loaded;
    ASSERT_TRUE(readDataFile(dataPath("ok.txt"), loaded, pacer).ok());
    EXPECT_EQ(tableBytes(loaded), tableBytes(table));

    mkdir(dataPath("folder").c_str(), 0755);
    struct Case {
        const char* what;
        std::string path;
        bool write;
        int error;
    };
    // Each case pairs a failing operation with the errno it must report; the reason text must
    // equal fileErrorText for that errno.
    const Case cases[] = {
        {"writing into a missing folder", dataPath("none/x.txt"), true, ENOENT},
        {"writing over a folder", dataPath("folder"), true, EISDIR},
        {"reading a missing file", dataPath("missing.txt"), false, ENOENT},
        {"an empty path", "", false, EINVAL},
    };
    for (const Case& c : cases) {
        JobTable t;
        addRow(t, {"stale"});
        const Result result = c.write ? writeDataFile(c.path, t, pacer) : readDataFile(c.path, t, pacer);
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error(), c.error) << c.what;
        EXPECT_EQ(result.reason(), fileErrorText(c.error)) << c.what;
        // Only a failed read must empty the target table; failed writes leave the table unchecked.
        if (!c.write) {
            EXPECT_EQ(t.rowCount(), 0) << c.what;
        }
    }
}

TEST_F(DataFileJobs, LoadStopsAtTheFirstZeroByte)
{
    writeFile(dataPath("zero.txt"), rowText({"a", "b"}) + "c" + std::string(1, '\0') + "d" + kCell + kRow);
    const std::string before = readFile(dataPath("zero.txt"));
    loadChosenDataFile(host, table, host.dataDir, "zero.txt");
    EXPECT_EQ(tableBytes(table), (std::vector<std::vector<std::string>>{cells13({"a", "b"}), cells13({"c"})}));
    // What was read is kept, and the log says where the reading stopped; the file stays as it is.
    const std::size_t zeroAt = rowText({"a", "b"}).size() + 1;
    EXPECT_EQ(host.logUtf8(), std::vector<std::string>{"文件在偏移" + std::to_string(zeroAt) +
                                                       "字节处有空字节，其后内容未读取，文件保持原样"});
    EXPECT_EQ(readFile(dataPath("zero.txt")), before);
}

// A missing file, a zero-byte file and a folder all end with a table that has no rows, stale rows
// included.
TEST_F(DataFileJobs, UnreadableFilesEmptyTheTable)
{
    writeFile(dataPath("zero-bytes.txt"), "");
    mkdir(dataPath("folder").c_str(), 0755);
    for (const char* name : {"missing.txt", "zero-bytes.txt", "folder"}) {
        JobTable t;
        addRow(t, {"stale"});
        loadChosenDataFile(host, t, host.dataDir, name);
        EXPECT_EQ(t.rowCount(), 0) << name;
    }
}

TEST_F(DataFileJobs, BinaryFileLoadsAsText)
{
    std::mt19937 random(3);
    std::string bytes(64 * 1024, '\0');
    // % 255 + 1 gives values 1 to 255, so no zero byte stops the read early.
    for (char& b : bytes) b = static_cast<char>(random() % 255 + 1);  // no zero byte
    bytes.insert(1000, kRow);
    // Inserted after the row terminator at 1000, so that terminator moves to 1008 and both stay
    // whole.
    bytes.insert(500, kCell);
    writeFile(dataPath("binary.bin"), bytes);
    loadChosenDataFile(host, table, host.dataDir, "binary.bin");
    JobTable expected;
    // The expected table comes from reading the same bytes in one piece, so this compares file
    // loading with in-memory filling.
    fillFromBytes(expected, bytes);
    EXPECT_GE(table.rowCount(), 1);
    EXPECT_EQ(tableBytes(table), tableBytes(expected));
}

TEST_F(DataFileJobs, ZeroByteInALaterPieceEndsTheText)
{
    // The 5 MiB first cell pushes the zero byte past the start of the file, so it is found in a
    // later piece of the read; the log must still report its offset from the start of the file.
    const std::string text = std::string(5u << 20, 'a') + kCell + "b" + kRow + "c" + std::string(1, '\0') + "d" + kRow;
    writeFile(dataPath("late-zero.txt"), text);
    loadChosenDataFile(host, table, host.dataDir, "late-zero.txt");
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.cellText(0, 0).size(), 5u << 20);
    EXPECT_EQ(table.cellText(0, 1), "b");
    EXPECT_EQ(table.cellText(1, 0), "c");
    const std::size_t zeroAt = text.find('\0');
    EXPECT_EQ(host.logUtf8(), std::vector<std::string>{"文件在偏移" + std::to_string(zeroAt) +
                                                       "字节处有空字节，其后内容未读取，文件保持原样"});
}

TEST_F(DataFileJobs, MegabyteCellsRoundTrip)
{
    JobTable big;
    const int row = big.insertRow();
    std::string cell;
    // The cell grows until it reaches at least 1 MiB, mixing GBK text, numbers and CRLF.
    for (int i = 0; cell.size() < 1024 * 1024; ++i) cell += gbk("岗位描述") + std::to_string(i) + "\r\n";
    big.setCellText(row, 0, cell);
    big.setCellText(row, 12, cell);
    // These rows follow the big row, so row r lands at index r + 1; the last one, index 3000,
    // holds "2999" in cell 3.
    for (int r = 0; r < 3000; ++r) addRow(big, {"03-15", "7000", "", std::to_string(r)});
    host.inputAnswers.push_back("big");
    saveDataFile(host, big);
    // The saved file must match the in-memory writer byte for byte before loading checks the read
    // side.
    EXPECT_EQ(readFile(dataPath("big.txt")), dataFileBytes(big));
    JobTable loaded;
    loadChosenDataFile(host, loaded, host.dataDir, "big.txt");
    ASSERT_EQ(loaded.rowCount(), 3001);
    EXPECT_EQ(loaded.cellText(0, 0), cell);
    EXPECT_EQ(loaded.cellText(3000, 3), "2999");
    EXPECT_EQ(loaded.cellText(0, 12), cell);
}

}  // namespace
