/*
 * Checks cleanJobTable, called without a choice. Each parameterized suite plants one cell into an
 * otherwise good row and compares the cell that is left, or the row's deletion, with the expected
 * text. Whole-table tests then check the log lines built by report(), that adjacent deletions all
 * happen, that each deleted row counts under the first rule that hits it, that a second run
 * changes nothing, and that a listener hears a single reset. They also check how FakeHost's pump
 * turns and stop flag bound the work. The last test cleans 40000 rows of twenty kinds and expects
 * each row to end as its kind would alone.
 */
#include "data/data_cleaning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/job_pacer.h"
#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// Returned by cleanCell when the row is gone, and used as the expected result of the cases that
// should delete.
const char* const kDeleted = "<deleted>";

// The report line with the rows deleted for an unreadable salary, an empty headcount, an empty
// education, an education holding 招 and a headcount of 若干.
std::string report(int salary, int noHeadcount, int noEducation, int recruits, int several)
{
    // Lists all five reasons in this order, with counts even when they are zero. Each count is the
    // number of rows taken under that reason.
    return "清洗删除：薪资无法识别" + std::to_string(salary) + "条，招聘人数为空" + std::to_string(noHeadcount) +
           "条，学历为空" + std::to_string(noEducation) + "条，学历含招" + std::to_string(recruits) +
           "条，招聘人数若干" + std::to_string(several) + "条";
}

// A crawled row that cleaning keeps and leaves unchanged but for the salary (6-8千/月 -> 7000)
// and the experience (1年经验 -> 1).
Utf8Row goodRow(const std::string& id = "公司")
{
    // The columns in order are: a first column 03-15, salary, company name, company size, company
    // type, headcount, education, city, two links, job title, industry and experience. Every cell
    // is filled, so no default and no deleting rule fires. Cleaning also cuts the headcount 招3人 to
    // 3.
    return {"03-15",
            "6-8千/月",
            id,
            "50-150人",
            "民营公司",
            "招3人",
            "本科",
            "济南",
            "https://jobs.51job.com/jinan/1.html",
            "https://jobs.51job.com/all/c1.html",
            "销售代表",
            "计算机软件",
            "1年经验"};
}

// Cleans a one-row table whose given column holds the given cell; the cell afterwards, or
// kDeleted when the row went.
std::string cleanCell(int column, const std::string& cell)
{
    // Every other cell comes from goodRow, so the planted cell alone decides whether the row goes.
    JobTable table;
    Utf8Row row = goodRow();
    row[static_cast<std::size_t>(column)] = cell;
    addRow(table, row);
    FakeHost host;
    cleanJobTable(host, table);
    // An empty table means the planted cell caused a deletion.
    if (table.rowCount() == 0) return kDeleted;
    return text::toUtf8(table.cellText(0, column));
}

struct CellCase {
    std::string in;
    std::string out;
};

// Lets gtest print a case as in -> out in failure messages.
std::ostream& operator<<(std::ostream& os, const CellCase& c)
{
    return os << c.in << " -> " << c.out;
}

class SalaryCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(SalaryCleaning, BecomesOneMonthlyFigure)
{
    EXPECT_EQ(cleanCell(JobColumn::salary, GetParam().in), GetParam().out);
}
// 2-2.5万/年 gives 22500 / 12 = 1875, and 150元/天 gives 150 * 21.75 = 3262.5. 100-150万/月 gives
// 1250000, written with six significant digits as 1.25e+006. Cells already in the written form
// stay. 0 and 0.0 are zero, while 7000. and 1e+6 are not in that form and are then read as
// unreadable text, so all four rows go.
INSTANTIATE_TEST_SUITE_P(
    Salaries, SalaryCleaning,
    testing::Values(CellCase{"6-8千/月", "7000"}, CellCase{"1.5-2万/月", "17500"}, CellCase{"0.8-1万/月", "9000"},
                    CellCase{"10-20万/年", "12500"}, CellCase{"15-25万/年", "16666.7"}, CellCase{"2-2.5万/年", "1875"},
                    CellCase{"1千以下/月", "1000"}, CellCase{"1.5万以下/年", "1250"},
                    CellCase{"100-150万/月", "1.25e+006"}, CellCase{"４-６千/月", "5000"},  // full-width digits
                    // Bounds read as 32-bit floats: in double precision
                    // these would give 1001, 2570.25, 8.07413e+006 and
                    // 4.93828e+007.
                    CellCase{"1.0005千以下/月", "1000"}, CellCase{"2.6654-3.5031万/年", "2570.17"},
                    CellCase{"9600.8-9777.1万/年", "8.07412e+006"}, CellCase{"4936.15-4940.4万/月", "4.93827e+007"},
                    // 102344.5 goes up to six digits, not to the even one.
                    CellCase{"122.8134-122.8134万/年", "102345"}, CellCase{"0-0千/月", kDeleted},
                    CellCase{"150元/天", "3262.5"}, CellCase{"3000-5000元/月", "4000"}, CellCase{"", kDeleted},
                    CellCase{"面议", kDeleted}, CellCase{"千/月", kDeleted},
                    // Numbers in the form cleaning writes stay, but 0.
                    CellCase{"7000", "7000"}, CellCase{"16666.7", "16666.7"}, CellCase{"1.25e+006", "1.25e+006"},
                    CellCase{"0", kDeleted}, CellCase{"0.0", kDeleted}, CellCase{"7000.", kDeleted},
                    CellCase{"1e+6", kDeleted}));

class ExperienceCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(ExperienceCleaning, BecomesYears)
{
    EXPECT_EQ(cleanCell(JobColumn::experience, GetParam().in), GetParam().out);
}
// A range becomes the mean of its two numbers (3-4年经验 gives 3.5), and N年以上 keeps N. No-experience
// phrases and an empty cell give 0, cells already cleaned stay, and 经理, which has no 年, comes out
// empty.
INSTANTIATE_TEST_SUITE_P(Experience, ExperienceCleaning,
                         testing::Values(CellCase{"无工作经验", "0"}, CellCase{"", "0"}, CellCase{"1年经验", "1"},
                                         CellCase{"3-4年经验", "3.5"}, CellCase{"5-7年经验", "6"},
                                         CellCase{"10年以上经验", "10"}, CellCase{"在校生/应届生", "0"}, CellCase{"经理", ""},
                                         CellCase{"1-2年", "1.5"}, CellCase{"３-４年经验", "3.5"},
                                         CellCase{" 2-3年", "2.5"},
                                         CellCase{"1-3-5年经验", "3"},  // first and last number
                                         // Already cleaned: kept.
                                         CellCase{"0", "0"}, CellCase{"3.5", "3.5"}, CellCase{"10", "10"}));

class IndustryCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(IndustryCleaning, KeepsTheFirstName)
{
    EXPECT_EQ(cleanCell(JobColumn::industry, GetParam().in), GetParam().out);
}
// The text before / or ( is kept. The ( cut also starts from the original text and runs last, so
// A/B(C) keeps A/B. The full-width （ is not cut, and an empty cell gets the default 计算机软件.
INSTANTIATE_TEST_SUITE_P(Industries, IndustryCleaning,
                         testing::Values(CellCase{"计算机软件/硬件", "计算机软件"},
                                         CellCase{"互联网(电子商务)", "互联网"}, CellCase{"A(B/C)", "A"},
                                         CellCase{"A/B(C)", "A/B"}, CellCase{"", "计算机软件"},
                                         CellCase{"教育/培训/院校", "教育"}, CellCase{"教育（培训）", "教育（培训）"},
                                         CellCase{"医疗", "医疗"}));

class JobTitleCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(JobTitleCleaning, KeepsTheCore)
{
    EXPECT_EQ(cleanCell(JobColumn::jobTitle, GetParam().in), GetParam().out);
}
// The rules are numbered in the order applied: 师, 生, 员, (, -, （, /, *, blank, backslash. Each one
// present rewrites the title from the original text and the last wins. 软件开发工程师（济南） is cut at 师 and
// then at （, both giving 软件开发工程师. 测试 开发工程师 ends with the blank cut as 测试.
INSTANTIATE_TEST_SUITE_P(JobTitles, JobTitleCleaning,
                         testing::Values(CellCase{"软件开发工程师（济南）", "软件开发工程师"},
                                         CellCase{"高级工程师-济南", "高级工程师"}, CellCase{"实习生/软件", "实习生"},
                                         CellCase{"测试 开发工程师", "测试"},
                                         CellCase{"设计师助理(实习生)", "设计师助理"}, CellCase{"销售代表", "销售代表"},
                                         CellCase{"Java*2", "Java"},      // rule 8
                                         CellCase{"A/B*C", "A"},          // rule 8 skipped after 7
                                         CellCase{"A*B C", "A"},          // rule 9 skipped after 8
                                         CellCase{"A/B C", "A"},          // rule 9 skipped after 7
                                         CellCase{"运维\\开发", "运维"},  // rule 10
                                         CellCase{"深淺", "深淺"},        // 淺 ends in byte 0x5C
                                         CellCase{"店员(急招)", "店员"}, CellCase{"", ""}));

class HeadcountCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(HeadcountCleaning, KeepsTheNumberOrDeletes)
{
    EXPECT_EQ(cleanCell(JobColumn::headcount, GetParam().in), GetParam().out);
}
// 招N人 keeps N. Without 招 the cut leaves nothing. An empty or 若干 headcount deletes the row.
INSTANTIATE_TEST_SUITE_P(Headcounts, HeadcountCleaning,
                         testing::Values(CellCase{"招3人", "3"}, CellCase{"3人", ""}, CellCase{"5", "5"},
                                         CellCase{"招10人", "10"}, CellCase{"", kDeleted},
                                         CellCase{"招若干人", kDeleted}, CellCase{"若干", kDeleted}));

class EducationCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(EducationCleaning, IsKeptOrDeletesTheRow)
{
    EXPECT_EQ(cleanCell(JobColumn::education, GetParam().in), GetParam().out);
}
// An empty education, or one that holds 招, deletes the row.
INSTANTIATE_TEST_SUITE_P(Education, EducationCleaning,
                         testing::Values(CellCase{"本科", "本科"}, CellCase{"", kDeleted},
                                         CellCase{"招2人", kDeleted}));

class CityCleaning : public testing::TestWithParam<CellCase> {};
TEST_P(CityCleaning, DropsTheDistrict)
{
    EXPECT_EQ(cleanCell(JobColumn::workCity, GetParam().in), GetParam().out);
}
// The text before '-' is kept, even when nothing stands before it.
INSTANTIATE_TEST_SUITE_P(Cities, CityCleaning,
                         testing::Values(CellCase{"济南-历下区", "济南"}, CellCase{"青岛", "青岛"}, CellCase{"-x", ""},
                                         CellCase{"", ""}));

struct DefaultCase {
    int column;
    std::string in;
    std::string out;
};

class DefaultCells : public testing::TestWithParam<DefaultCase> {};
TEST_P(DefaultCells, FillOnlyEmptyCells)
{
    EXPECT_EQ(cleanCell(GetParam().column, GetParam().in), GetParam().out);
}
// Defaults fill only empty cells; filled ones stay.
INSTANTIATE_TEST_SUITE_P(Defaults, DefaultCells,
                         testing::Values(DefaultCase{JobColumn::companySize, "", "少于50人"},
                                         DefaultCase{JobColumn::companySize, "500-999", "500-999"},
                                         DefaultCase{JobColumn::companyType, "", "民营公司"},
                                         DefaultCase{JobColumn::companyType, "合资", "合资"}));

// The company name and links hold '-', '/' and '(' yet stay, because the cuts touch only the city,
// industry, title and headcount. Empty size, type, industry and experience take their defaults,
// experience as 0.
TEST(DataCleaning, UntouchedColumnsStayAsTheyAre)
{
    JobTable table;
    addRow(table, {"03-15", "6-8千/月", "济南-某公司/(x)", "", "", "招3人", "本科", "济南-历下区", "https://a/b-c(d)",
                   "https://e/f-g", "工程师", "", ""});
    FakeHost host;
    cleanJobTable(host, table);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(rowUtf8(table, 0), (Utf8Row{"03-15", "7000", "济南-某公司/(x)", "少于50人", "民营公司", "3", "本科",
                                          "济南", "https://a/b-c(d)", "https://e/f-g", "工程师", "计算机软件", "0"}));
}

// Even an empty table gets both log lines, with the report at all zeros, and no host messages.
TEST(DataCleaning, EmptyTableLogsZero)
{
    JobTable table;
    FakeHost host;
    cleanJobTable(host, table);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{report(0, 0, 0, 0, 0), "数据清洗后剩余条数：0"}));
    EXPECT_TRUE(host.messages.empty());
}

// Rows a and b, and rows d, e and f, sit next to each other. The walk must look at the same index
// again after each deletion, or it would skip every second row of a run.
TEST(DataCleaning, ConsecutiveDeletionsAreAllMade)
{
    JobTable table;
    const std::vector<std::pair<std::string, bool>> rows = {{"a", false}, {"b", false}, {"c", true}, {"d", false},
                                                            {"e", false}, {"f", false}, {"g", true}};
    for (const auto& [id, keep] : rows) {
        Utf8Row row = goodRow(id);
        if (!keep) row[JobColumn::salary] = "薪资面议";
        addRow(table, row);
    }
    FakeHost host;
    cleanJobTable(host, table);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(text::toUtf8(table.cellText(0, JobColumn::companyName)), "c");
    EXPECT_EQ(text::toUtf8(table.cellText(1, JobColumn::companyName)), "g");
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{report(5, 0, 0, 0, 0), "数据清洗后剩余条数：2"}));
}

TEST(DataCleaning, EachPassDeletesWhatItsRuleSays)
{
    // Rows deleted by pass 1 and by pass 4 for each of its reasons, mixed with rows kept.
    JobTable table;
    auto with = [](const std::string& id, int column, const std::string& cell) {
        Utf8Row row = goodRow(id);
        row[static_cast<std::size_t>(column)] = cell;
        return row;
    };
    addRow(table, with("keep1", JobColumn::jobTitle, "经理"));
    addRow(table, with("noHeadcount", JobColumn::headcount, ""));
    addRow(table, with("noEducation", JobColumn::education, ""));
    addRow(table, with("educationRecruits", JobColumn::education, "招1人"));
    addRow(table, with("several", JobColumn::headcount, "招若干人"));
    // 3人 is neither empty nor 若干, so keep2 stays even though its headcount is cut to empty.
    // keep3's 1.5万以下/年 reads as 1250.
    addRow(table, with("keep2", JobColumn::headcount, "3人"));
    addRow(table, with("noSalary", JobColumn::salary, "面议"));
    addRow(table, with("keep3", JobColumn::salary, "1.5万以下/年"));
    FakeHost host;
    cleanJobTable(host, table);
    std::vector<std::string> kept;
    for (int r = 0; r < table.rowCount(); ++r) kept.push_back(text::toUtf8(table.cellText(r, JobColumn::companyName)));
    EXPECT_EQ(kept, (std::vector<std::string>{"keep1", "keep2", "keep3"}));
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{report(1, 1, 1, 1, 1), "数据清洗后剩余条数：3"}));
}

TEST(DataCleaning, ReportCountsEachRowUnderTheFirstRuleThatDeletedIt)
{
    // Each row breaks the rules named; it counts under the first of them only.
    struct Broken {
        std::vector<std::pair<int, std::string>> cells;
    };
    // Salary takes three rows. Empty headcount takes two, one of which also lacks education. Empty
    // education takes two, including 若干 with no education, because education is checked before 若干.
    // Education with 招 takes three, one of which is also 招若干人. 若干 takes four. The last two rows
    // stay.
    const std::vector<Broken> rows = {
        {{{JobColumn::salary, "面议"}}},
        {{{JobColumn::salary, ""}, {JobColumn::headcount, ""}}},
        {{{JobColumn::salary, "薪资面议"}, {JobColumn::education, "招1人"}}},
        {{{JobColumn::headcount, ""}}},
        {{{JobColumn::headcount, ""}, {JobColumn::education, ""}}},
        {{{JobColumn::headcount, "若干"}, {JobColumn::education, ""}}},
        {{{JobColumn::education, ""}}},
        {{{JobColumn::education, "招2人"}}},
        {{{JobColumn::education, "招2人"}, {JobColumn::headcount, "招若干人"}}},
        {{{JobColumn::education, "学历招聘"}}},
        {{{JobColumn::headcount, "招若干人"}}},
        {{{JobColumn::headcount, "若干"}}},
        {{{JobColumn::headcount, "若干名"}}},
        {{{JobColumn::headcount, "若干"}}},
        {{}},
        {{{JobColumn::headcount, "3人"}}},
    };
    JobTable table;
    for (const Broken& b : rows) {
        Utf8Row row = goodRow();
        for (const auto& [column, cell] : b.cells) row[static_cast<std::size_t>(column)] = cell;
        addRow(table, row);
    }
    FakeHost host;
    cleanJobTable(host, table);
    EXPECT_EQ(table.rowCount(), 2);
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{report(3, 2, 2, 3, 4), "数据清洗后剩余条数：2"}));
}

TEST(DataCleaning, SecondRunKeepsWhatTheFirstLeft)
{
    JobTable table;
    const char* salaries[] = {"6-8千/月", "15-25万/年", "100-150万/月", "1千以下/月", "面议", "2-2.5万/年"};
    const char* experience[] = {"3-4年经验", "", "10年以上经验", "无工作经验", "1年经验", "5-7年经验"};
    for (int i = 0; i < 6; ++i) {
        Utf8Row row = goodRow("c" + std::to_string(i));
        row[JobColumn::salary] = salaries[i];
        row[JobColumn::experience] = experience[i];
        addRow(table, row);
    }
    FakeHost host;
    cleanJobTable(host, table);
    // Five rows stay after 面议 goes.
    const auto first = tableBytes(table);
    ASSERT_EQ(first.size(), 5u);
    // The second run finds every salary and experience already in the written form, so it leaves
    // the bytes alone and deletes nothing.
    cleanJobTable(host, table);
    EXPECT_EQ(tableBytes(table), first);
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{report(1, 0, 0, 0, 0), "数据清洗后剩余条数：5",
                                                        report(0, 0, 0, 0, 0), "数据清洗后剩余条数：5"}));
    EXPECT_EQ(text::toUtf8(table.cellText(0, JobColumn::experience)), "3.5");
    EXPECT_EQ(text::toUtf8(table.cellText(2, JobColumn::salary)), "1.25e+006");
}

// Counts the changes reported done (each announced change also comes with its "about to").
class RecordingListener : public JobTableListener {
public:
    // Counts only the "done" notifications, so one change is one event. reset records that a
    // change came as a whole-table reset.
    int events = 0;
    bool reset = false;
    void rowsAboutToBeAppended(int, int) override {}
    void rowsAppended() override { ++events; }
    void rowsAboutToBeRemoved(int, int) override {}
    void rowsRemoved() override { ++events; }
    void tableAboutToBeReset() override {}
    void tableReset() override
    {
        ++events;
        reset = true;
    }
    void cellsChanged(int, int) override { ++events; }
};

// Rows 0, 3, ..., 48 (17 of them) lose their salary and go, leaving 33. The whole clean must reach
// the listener as one reset, not as per-row removals or cell changes.
TEST(DataCleaning, TheViewHearsOnce)
{
    JobTable table;
    for (int i = 0; i < 50; ++i) {
        Utf8Row row = goodRow();
        if (i % 3 == 0) row[JobColumn::salary] = "";
        addRow(table, row);
    }
    RecordingListener listener;
    table.setListener(&listener);
    FakeHost host;
    cleanJobTable(host, table);
    EXPECT_EQ(table.rowCount(), 33);
    EXPECT_EQ(listener.events, 1);
    EXPECT_TRUE(listener.reset);
}

// FakeHost counts the turns the window gets: at least one, and here no more than one per row.
TEST(DataCleaning, LetsTheWindowWorkDuringTheRun)
{
    JobTable table;
    for (int i = 0; i < 20; ++i) addRow(table, goodRow());
    FakeHost host;
    cleanJobTable(host, table);
    EXPECT_GE(host.pumped, 1);
    EXPECT_LE(host.pumped, 20);
}

TEST(DataCleaning, StopMidRunLeavesCleanedAndUntouchedRowsOnly)
{
    // The window's first turn takes a while, so it gets its second turn at the next look at the
    // clock (after 256 small rows), where the stop is requested. The rows before are cleaned (the even
    // ones deleted), the rows after are as they were, and nothing is logged.
    const int rows = 1000;
    JobTable table;
    for (int i = 0; i < rows; ++i) {
        Utf8Row row = goodRow(std::to_string(i));
        if (i % 2 == 0) row[JobColumn::salary] = "";
        addRow(table, row);
    }
    FakeHost host;
    // The first turn sleeps 20 ms, so the next clock look finds the interval passed. The second
    // turn requests the stop.
    host.onPump = [](FakeHost& h) {
        if (h.pumped == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (h.pumped == 2) h.stop = true;
    };
    cleanJobTable(host, table);
    EXPECT_EQ(host.pumped, 2);
    EXPECT_TRUE(host.log.empty());
    const int firstRaw = 256;                // rows 0..255 were cleaned
    const int deleted = (firstRaw + 1) / 2;  // the even ones among them
    const int cleaned = firstRaw - deleted;
    // (256 + 1) / 2 = 128 in integer division, so 1000 - 128 = 872 rows remain.
    ASSERT_EQ(table.rowCount(), rows - deleted);
    for (int r = 0; r < table.rowCount(); ++r) {
        const Utf8Row row = rowUtf8(table, r);
        const int id = std::stoi(row[JobColumn::companyName]);
        // The cleaned rows keep the odd ids 1, 3, ..., 255 in order. The rest start at raw id 256
        // and equal goodRow, with the even ones still lacking a salary.
        if (r < cleaned) {
            EXPECT_EQ(id, 2 * r + 1);
            EXPECT_EQ(row[JobColumn::salary], "7000") << id;
            EXPECT_EQ(row[JobColumn::experience], "1") << id;
        } else {
            EXPECT_EQ(id, firstRaw + r - cleaned);
            Utf8Row raw = goodRow(std::to_string(id));
            if (id % 2 == 0) raw[JobColumn::salary] = "";
            EXPECT_EQ(row, raw) << id;
        }
    }
}

TEST(DataCleaning, RowsWithHugeCellsLetTheWindowWorkSooner)
{
    // Rows of 100 KB: the clock is read after each, so the stop comes after the first row.
    JobTable table;
    const std::string huge(100 * 1024, 'x');
    for (int i = 0; i < 5; ++i) addRow(table, goodRow(huge));
    FakeHost host;
    host.onPump = [](FakeHost& h) {
        if (h.pumped == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (h.pumped == 2) h.stop = true;
    };
    cleanJobTable(host, table);
    EXPECT_EQ(host.pumped, 2);
    // Only row 0 was cleaned, with its salary becoming 7000. Rows 1 to 4 are raw, and none is
    // deleted.
    ASSERT_EQ(table.rowCount(), 5);
    EXPECT_EQ(text::toUtf8(table.cellText(0, JobColumn::salary)), "7000");
    for (int r = 1; r < 5; ++r) EXPECT_EQ(rowUtf8(table, r), goodRow(huge)) << r;
}

TEST(DataCleaning, StopBeforeAnythingLeavesTheTableAlone)
{
    JobTable table;
    addRow(table, goodRow());
    FakeHost host;
    // The stop is set before the run, so no row changes and nothing is logged.
    host.stop = true;
    cleanJobTable(host, table);
    EXPECT_EQ(text::toUtf8(table.cellText(0, JobColumn::salary)), "6-8千/月");
    EXPECT_TRUE(host.log.empty());
}

TEST(DataCleaning, LongSalaryTextsAreWorkedOutEveryTime)
{
    // Texts too long to be remembered are worked out anew for each row.
    JobTable table;
    // 100 leading blanks make each text long. The third row's different text must not get the
    // figure of the others: 1-2万/月 reads as 15000.
    const std::string padded = std::string(100, ' ') + "6-8千/月";
    for (const std::string& salary : {padded, padded, std::string(100, ' ') + "1-2万/月", padded}) {
        Utf8Row row = goodRow();
        row[JobColumn::salary] = salary;
        addRow(table, row);
    }
    FakeHost host;
    cleanJobTable(host, table);
    ASSERT_EQ(table.rowCount(), 4);
    const char* expected[] = {"7000", "7000", "15000", "7000"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(text::toUtf8(table.cellText(r, JobColumn::salary)), expected[r]) << r;
}

TEST(DataCleaning, ManyDistinctSalariesAreEachWorkedOut)
{
    // More distinct salary texts than are remembered at once.
    JobTable table;
    // Each row has its own salary text: the low end cycles through 1 to 1000 and the high end is i
    // + 1.
    const int rows = 70000;
    for (int i = 0; i < rows; ++i) {
        Utf8Row row = goodRow();
        row[JobColumn::salary] = std::to_string(i % 1000 + 1) + "-" + std::to_string(i + 1) + "千/月";
        addRow(table, row);
    }
    FakeHost host;
    cleanJobTable(host, table);
    ASSERT_EQ(table.rowCount(), rows);
    // The checked rows include both sides of 65536 and the last row. Row 69999 gives (1000 +
    // 70000) / 2 * 1000 = 35500000.
    for (int i : {0, 1, 999, 65535, 65536, 69999}) {
        // The expected figure goes through float and text::toText, like the cleaner's own written
        // form.
        const double expected = (i % 1000 + 1 + i + 1) / 2.0 * 1000;
        EXPECT_EQ(text::toUtf8(table.cellText(i, JobColumn::salary)),
                  text::toUtf8(text::toText(static_cast<float>(expected))))
            << i;
    }
}

}  // namespace

namespace {

// Rows of every kind cleaning meets: kept and changed, kept as they are, growing (defaults filled
// in), deleted under each rule.
std::vector<Utf8Row> mixedRows()
{
    std::vector<Utf8Row> rows;
    // Eighteen single-cell changes, each planted into goodRow: kept and changed, kept with
    // defaults, or deleted under each reason.
    const std::vector<std::pair<int, std::string>> changes = {
        {JobColumn::salary, "1-1.5万/月"},
        {JobColumn::salary, "10-20万/年"},
        {JobColumn::salary, "7000"},
        {JobColumn::salary, "面议"},
        {JobColumn::companySize, ""},
        {JobColumn::companyType, ""},
        {JobColumn::headcount, "招若干人"},
        {JobColumn::headcount, ""},
        {JobColumn::education, ""},
        {JobColumn::education, "招2人"},
        {JobColumn::workCity, "济南-历下区"},
        {JobColumn::experience, "3-4年经验"},
        {JobColumn::experience, "无工作经验"},
        {JobColumn::industry, "互联网/电子商务"},
        {JobColumn::industry, ""},
        {JobColumn::jobTitle, "Java开发工程师（济南）"},
        {JobColumn::jobTitle, "实习生/软件"},
        {JobColumn::jobTitle, "测试 开发"},
    };
    // The untouched good row is kind 0.
    rows.push_back(goodRow());
    for (const auto& [column, cell] : changes) {
        Utf8Row row = goodRow();
        row[static_cast<std::size_t>(column)] = cell;
        rows.push_back(row);
    }
    // Both ends of the row growing while the middle shrinks.
    Utf8Row grows = goodRow();
    grows[JobColumn::companySize] = "";
    grows[JobColumn::companyType] = "";
    grows[JobColumn::salary] = "8千-1.2万/月";
    rows.push_back(grows);
    return rows;
}

// Each kind cleaned on its own: the row left (its company name aside), or none.
std::vector<std::optional<Utf8Row>> cleanedOneByOne(const std::vector<Utf8Row>& kinds)
{
    // nullopt marks a kind that its own clean deletes.
    std::vector<std::optional<Utf8Row>> out;
    for (const Utf8Row& kind : kinds) {
        JobTable table;
        addRow(table, kind);
        FakeHost host;
        cleanJobTable(host, table);
        out.push_back(table.rowCount() == 0 ? std::nullopt : std::optional<Utf8Row>(rowUtf8(table, 0)));
    }
    return out;
}

}  // namespace

TEST(DataCleaning, LargeTablesCleanEveryRowAsAOneRowTableWould)
{
    // Enough rows for work done ahead of the rows being written (more than a few thousand), and a
    // stop both before the end and never.
    const std::vector<Utf8Row> kinds = mixedRows();
    const std::vector<std::optional<Utf8Row>> expected = cleanedOneByOne(kinds);
    for (const bool stopMidway : {false, true}) {
        const int rows = 40000;
        JobTable table;
        for (int i = 0; i < rows; ++i) {
            // Row i is kind i % 20, and its company name is i, so each row can be traced after
            // deletions shift the table.
            Utf8Row row = kinds[static_cast<std::size_t>(i) % kinds.size()];
            row[JobColumn::companyName] = std::to_string(i);
            addRow(table, row);
        }
        FakeHost host;
        // Every turn of the window takes a while, so it gets one every 256 rows; the stop comes
        // at the 34th turn, at row 256 * 33.
        const int stopRow = 256 * 33;
        if (stopMidway) {
            host.onPump = [](FakeHost& h) {
                std::this_thread::sleep_for(JobPacer::kInterval + std::chrono::milliseconds(1));
                if (h.pumped == 34) h.stop = true;
            };
        }
        cleanJobTable(host, table);
        int r = 0;
        // Walks the original rows in order. A cleaned row whose kind is deleted is skipped; any
        // other row must appear next in the table, as its cleaned kind or, after the stop, as its
        // raw kind.
        for (int i = 0; i < rows; ++i) {
            const std::size_t kind = static_cast<std::size_t>(i) % kinds.size();
            // With the stop, rows from 8448 on keep their raw kind, even those whose kind a clean
            // would delete.
            const bool cleaned = !stopMidway || i < stopRow;
            if (cleaned && !expected[kind]) continue;
            ASSERT_LT(r, table.rowCount()) << i;
            Utf8Row want = cleaned ? *expected[kind] : kinds[kind];
            want[JobColumn::companyName] = std::to_string(i);
            ASSERT_EQ(rowUtf8(table, r), want) << "row " << i << (stopMidway ? ", stopped" : "");
            ++r;
        }
        EXPECT_EQ(r, table.rowCount());
        // A stopped run logs nothing, so the counts are checked only for the full run.
        if (stopMidway) {
            EXPECT_TRUE(host.log.empty());
            continue;
        }
        // Each deleted row counts under the rule that deleted its kind on its own.
        int counts[5] = {};
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            JobTable one;
            addRow(one, kinds[k]);
            FakeHost oneHost;
            cleanJobTable(oneHost, one);
            // The number of rows of kind k: 40000 / 20 = 2000, plus one for each of the first
            // 40000 % 20 = 0 kinds.
            const int times =
                rows / static_cast<int>(kinds.size()) + (static_cast<int>(k) < rows % static_cast<int>(kinds.size()));
            for (int rule = 0; rule < 5; ++rule) {
                int single[5] = {};
                single[rule] = 1;
                // A kind deleted by its own clean reports a single 1 under its reason. Kept kinds
                // report all zeros and match no single rule.
                if (oneHost.logUtf8().front() == report(single[0], single[1], single[2], single[3], single[4]))
                    counts[rule] += times;
            }
        }
        // The big table's report sums those counts, and its remaining line gives r, the number of
        // rows matched above.
        EXPECT_EQ(host.logUtf8(),
                  (std::vector<std::string>{report(counts[0], counts[1], counts[2], counts[3], counts[4]),
                                            "数据清洗后剩余条数：" + std::to_string(r)}));
    }
}
