// The figures of hand-worked tables: medians, means and quartiles, groups without salaries,
// raw against cleaned cells, the experience groups and salary bins at their edges, the order of
// the groups, and a stop while computing.

#include "stats/job_statistics.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/data_cleaning.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// The cells the figures read, UTF-8; the others are filled so that cleaning keeps the row.
struct Posting {
    // A default Posting reads as 7000 a month (the middle of 6-8千) with 1 year of experience, as
    // EmptyExperienceGroupsStayInTheirPlace shows.
    std::string salary = "6-8千/月";
    std::string experience = "1年经验";
    std::string city = "济南";
    std::string education = "本科";
    std::string companyType = "民营公司";
    std::string industry = "计算机软件";
};

// Appends one row and fills thirteen columns with GBK text. Columns that Posting does not vary get
// fixed values that cleaning keeps.
void add(JobTable& table, const Posting& p)
{
    const int row = table.insertRow();
    const std::pair<int, std::string> cells[] = {
        {JobColumn::publishDate, "03-15"},
        {JobColumn::salary, p.salary},
        {JobColumn::companyName, "某公司"},
        {JobColumn::companySize, "50-150人"},
        {JobColumn::companyType, p.companyType},
        {JobColumn::headcount, "招2人"},
        {JobColumn::education, p.education},
        {JobColumn::workCity, p.city},
        {JobColumn::pageUrl, "https://jobs.51job.com/jinan/1.html"},
        {JobColumn::companyUrl, "https://jobs.51job.com/all/c1.html"},
        {JobColumn::jobTitle, "Java开发工程师"},
        {JobColumn::industry, p.industry},
        {JobColumn::experience, p.experience},
    };
    for (const auto& [column, cell] : cells) table.setCellText(row, column, gbk(cell));
}

// The FakeHost is never asked to stop, so an empty result is a failure. A default JobStatistics is
// then returned, so the test goes on to fail on values instead of crashing.
JobStatistics compute(const JobTable& table)
{
    FakeHost host;
    std::optional<JobStatistics> s = computeJobStatistics(table, host);
    EXPECT_TRUE(s.has_value());
    return s.value_or(JobStatistics());
}

// One group's figures in a form that prints readably: name rows paid median mean ("-" for none).
std::string describe(const GroupFigures& g)
{
    // The cast truncates, so the expected strings rely on the figures already being whole yuan
    // (16666.7 shows as 16667, not 16666).
    auto yuan = [](const std::optional<double>& v) { return v ? std::to_string(static_cast<long long>(*v)) : "-"; };
    // For example, three rows that all have salaries, with median 9000 and mean 9500, give "全部 3 3
    // 9000 9500".
    return text::toUtf8(g.name) + " " + std::to_string(g.rows) + " " + std::to_string(g.rowsWithSalary) + " " +
           yuan(g.medianSalary) + " " + yuan(g.meanSalary);
}

std::vector<std::string> describe(const std::vector<GroupFigures>& groups)
{
    std::vector<std::string> out;
    for (const GroupFigures& g : groups) out.push_back(describe(g));
    return out;
}

// The figures of a table whose salary cells hold the given texts, all in one city.
JobStatistics salaryFigures(const std::vector<std::string>& salaries)
{
    // Every row keeps the default city 济南, so the whole table is one city group.
    JobTable table;
    for (const std::string& salary : salaries) {
        Posting p;
        p.salary = salary;
        add(table, p);
    }
    return compute(table);
}

struct SalaryCase {
    const char* name;
    std::vector<std::string> salaries;
    std::string all;  // describe() of 全部
};

std::ostream& operator<<(std::ostream& os, const SalaryCase& c)
{
    return os << c.name;
}

class SalaryFigures : public testing::TestWithParam<SalaryCase> {};

TEST_P(SalaryFigures, MedianAndMeanOfTheWholeTableAndItsGroup)
{
    const JobStatistics s = salaryFigures(GetParam().salaries);
    EXPECT_EQ(describe(s.all), GetParam().all);
    // Every row is in the one city, so the city's figures are the same.
    ASSERT_EQ(s.cities.size(), 1u);
    // Replaces the UTF-8 bytes of "全部" with "济南" and keeps the counts and figures after them.
    EXPECT_EQ(describe(s.cities[0]), "济南" + GetParam().all.substr(std::string("全部").size()));
}

// OddCount sorts to 7000, 9000, 12500, giving median 9000 and mean 28500/3 = 9500. EvenCount sorts
// to 1000, 3000, 5000, 100000, giving median (3000+5000)/2 = 4000 and mean 109000/4 = 27250. In
// RawTexts, 15-25万/年 is 200000/12 = 16666.67, so the median and mean of that and 7000 are
// 11833.33, shown as 11833.
INSTANTIATE_TEST_SUITE_P(
    Cases, SalaryFigures,
    testing::Values(
        SalaryCase{"OddCount", {"12500", "7000", "9000"}, "全部 3 3 9000 9500"},
        SalaryCase{"EvenCountTakesTheMeanOfTheTwoMiddle", {"100000", "1000", "5000", "3000"}, "全部 4 4 4000 27250"},
        // 1000.5 and 1666.5 are halves and go up.
        SalaryCase{"HalvesAwayFromZero", {"1000", "1001"}, "全部 2 2 1001 1001"},
        SalaryCase{"DecimalHalves", {"1666.67", "1666.33"}, "全部 2 2 1667 1667"},
        SalaryCase{"OneRow", {"16666.7"}, "全部 1 1 16667 16667"},
        // Raw texts count as the figures cleaning writes for them; those cleaning deletes (a
        // daily wage, a range in yuan, an empty cell, a zero) are rows without a salary.
        SalaryCase{"RawTexts",
                   {"6-8千/月", "15-25万/年", "薪资面议", "6-8千/周", "", "0-0千/月", "0"},
                   "全部 7 2 11833 11833"},
        SalaryCase{"NoSalaryAtAll", {"面议", "薪资面议"}, "全部 2 0 - -"}),
    [](const testing::TestParamInfo<SalaryCase>& info) { return std::string(info.param.name); });

TEST(JobStatistics, QuartilesAreNearestRank)
{
    // Ranks ceil(0.25 n) and ceil(0.75 n): 3 and 8 of ten, 1 and 3 of four, 1 and 1 of one.
    struct Case {
        std::vector<std::string> salaries;
        double p25, p75;
    };
    const Case cases[] = {
        {{"10000", "9000", "8000", "7000", "6000", "5000", "4000", "3000", "2000", "1000"}, 3000, 8000},
        {{"4000", "1000", "3000", "2000"}, 1000, 3000},
        {{"16666.7"}, 16667, 16667},
    };
    for (const Case& c : cases) {
        // With a single row both quartiles are that row, already rounded: 16666.7 gives 16667.
        const JobStatistics s = salaryFigures(c.salaries);
        EXPECT_EQ(s.lowerQuartileSalary, c.p25);
        EXPECT_EQ(s.upperQuartileSalary, c.p75);
    }
    // With no salary figure there is no rank to take, so both quartiles are empty.
    const JobStatistics none = salaryFigures({"面议"});
    EXPECT_FALSE(none.lowerQuartileSalary);
    EXPECT_FALSE(none.upperQuartileSalary);
}

TEST(JobStatistics, GroupsWithoutSalariesHaveRowsButNoMedianOrMean)
{
    JobTable table;
    const std::pair<const char*, const char*> rows[] = {
        {"济南", "6-8千/月"}, {"青岛", "面议"}, {"青岛", "薪资面议"}, {"烟台", "10000"}, {"烟台", ""},
    };
    for (const auto& [city, salary] : rows) {
        Posting p;
        p.city = city;
        p.salary = salary;
        add(table, p);
    }
    const JobStatistics s = compute(table);
    // Groups are ordered by rows, most first. 青岛 has two rows and no salary, so it leads with "-".
    // The whole table's median is (7000+10000)/2 = 8500.
    EXPECT_EQ(describe(s.cities),
              (std::vector<std::string>{"青岛 2 0 - -", "烟台 2 1 10000 10000", "济南 1 1 7000 7000"}));
    EXPECT_EQ(describe(s.all), "全部 5 2 8500 8500");
}

TEST(JobStatistics, RawAndCleanedCellsGiveTheSameFigures)
{
    // Rows that cleaning keeps, with raw cells of every kind the figures read.
    const Posting raw[] = {
        {"6-8千/月", "3-4年经验", "济南-历下区", "本科", "民营公司", "计算机软件/硬件"},
        {"1.5-2万/月", "无工作经验", "济南-高新区", "本科", "国企", "互联网/电子商务"},
        {"15-25万/年", "5-7年经验", "青岛-市南区", "硕士", "外资(欧美)", "计算机软件"},
        {"1千以下/月", "", "青岛", "大专", "民营公司", "计算机服务(系统、数据服务、维修)"},
        {"1.5万以下/年", "10年以上经验", "烟台-芝罘区", "本科", "国企", "通信/电信/网络设备"},
        {"100-150万/月", "1年经验", "济南", "博士", "民营公司", "计算机软件"},
        {"2-2.5万/年", "2年经验", "威海", "大专", "上市公司", "互联网/电子商务"},
        {"0.8-1万/月", "8-9年经验", "济南-历城区", "本科", "民营公司", "金融/投资/证券"},
    };
    // Both tables get the same rows, but only cleanedTable is cleaned. Any difference between
    // their figures would come from reading raw cells differently from cleaned ones.
    JobTable rawTable;
    JobTable cleanedTable;
    for (const Posting& p : raw) {
        add(rawTable, p);
        add(cleanedTable, p);
    }
    FakeHost host;
    cleanJobTable(host, cleanedTable);
    // Cleaning must keep every row; otherwise the two tables would count different postings.
    ASSERT_EQ(cleanedTable.rowCount(), rawTable.rowCount());
    // The cleaned cells really are different texts.
    EXPECT_EQ(text::toUtf8(cleanedTable.cellText(0, JobColumn::salary)), "7000");
    EXPECT_EQ(text::toUtf8(cleanedTable.cellText(0, JobColumn::experience)), "3.5");

    const JobStatistics a = compute(rawTable);
    const JobStatistics b = compute(cleanedTable);
    EXPECT_EQ(describe(a.all), describe(b.all));
    EXPECT_EQ(describe(a.cities), describe(b.cities));
    EXPECT_EQ(describe(a.experienceGroups), describe(b.experienceGroups));
    EXPECT_EQ(describe(a.educations), describe(b.educations));
    EXPECT_EQ(describe(a.companyTypes), describe(b.companyTypes));
    EXPECT_EQ(describe(a.industries), describe(b.industries));
    EXPECT_EQ(a.lowerQuartileSalary, b.lowerQuartileSalary);
    EXPECT_EQ(a.upperQuartileSalary, b.upperQuartileSalary);
    // Bins are compared position by position.
    for (std::size_t i = 0; i < a.salaryBins.size(); ++i) EXPECT_EQ(a.salaryBins[i].rows, b.salaryBins[i].rows) << i;

    // And what they are, worked by hand.
    EXPECT_EQ(describe(a.all), "全部 8 8 8000 163036");
    EXPECT_EQ(describe(a.cities), (std::vector<std::string>{"济南 4 4 13250 320875", "青岛 2 2 8833 8833",
                                                            "威海 1 1 1875 1875", "烟台 1 1 1250 1250"}));
    // 计算机软件 gathers the cut "计算机软件/硬件" with two plain cells: 7000, 16666.67 and 1250000. 互联网 has
    // 17500 and 1875, whose median 9687.5 rounds half up to 9688.
    EXPECT_EQ(describe(a.industries),
              (std::vector<std::string>{"计算机软件 3 3 16667 424556", "互联网 2 2 9688 9688",
                                        "计算机服务 1 1 1000 1000", "金融 1 1 9000 9000", "通信 1 1 1250 1250"}));
}

struct ExperienceCase {
    const char* cell;
    const char* group;
};

TEST(JobStatistics, ExperienceGroupsAtTheirEdges)
{
    // A figure belongs to the group whose lower edge it reaches: 1.99 is still 1年 and 3 starts
    // 3-4年. No figure, as in 不限, 无工作经验 or an empty cell, counts as 0年. Text with no readable
    // figure, like 若干年经验, is 未知.
    const ExperienceCase cases[] = {
        {"0.9", "0年"},         {"1", "1年"},           {"1.99", "1年"},        {"2", "2年"},
        {"2.99", "2年"},        {"3", "3-4年"},         {"4.9", "3-4年"},       {"5", "5-7年"},
        {"7.99", "5-7年"},      {"8", "8-9年"},         {"9.9", "8-9年"},       {"10", "10年以上"},
        {"35", "10年以上"},     {"0", "0年"},           {"无工作经验", "0年"},  {"", "0年"},
        {"1年经验", "1年"},     {"3-4年经验", "3-4年"}, {"5-7年经验", "5-7年"}, {"10年以上经验", "10年以上"},
        {"8-9年经验", "8-9年"}, {"不限", "0年"},       {"若干年经验", "未知"}, {"3.5年", "3-4年"},
    };
    // Every row has a salary, so each group's rows and salary count match. expected is built from
    // the cases themselves.
    JobTable table;
    for (const ExperienceCase& c : cases) {
        Posting p;
        p.experience = c.cell;
        p.salary = "1000";
        add(table, p);
    }
    std::map<std::string, int> expected;
    for (const ExperienceCase& c : cases) ++expected[c.group];
    const JobStatistics s = compute(table);
    // The eight groups come in this fixed order whatever their counts, with 未知 last.
    const std::vector<std::string> order = {"0年", "1年", "2年", "3-4年", "5-7年", "8-9年", "10年以上", "未知"};
    ASSERT_EQ(s.experienceGroups.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(text::toUtf8(s.experienceGroups[i].name), order[i]);
        EXPECT_EQ(s.experienceGroups[i].rows, expected[order[i]]) << order[i];
    }
    // Each row alone lands in its group (a wrong edge shows which cell).
    for (const ExperienceCase& c : cases) {
        JobTable one;
        Posting p;
        p.experience = c.cell;
        add(one, p);
        // A table with one row shows which group that row alone lands in. Every other group must
        // have zero rows.
        const JobStatistics single = compute(one);
        for (const GroupFigures& g : single.experienceGroups) {
            EXPECT_EQ(g.rows, text::toUtf8(g.name) == c.group ? 1 : 0) << c.cell << " in " << text::toUtf8(g.name);
        }
    }
}

TEST(JobStatistics, EmptyExperienceGroupsStayInTheirPlace)
{
    JobTable table;
    add(table, Posting{});
    const JobStatistics s = compute(table);
    // Groups with no rows still keep their slot, with no median or mean.
    EXPECT_EQ(describe(s.experienceGroups),
              (std::vector<std::string>{"0年 0 0 - -", "1年 1 1 7000 7000", "2年 0 0 - -", "3-4年 0 0 - -",
                                        "5-7年 0 0 - -", "8-9年 0 0 - -", "10年以上 0 0 - -", "未知 0 0 - -"}));
}

TEST(JobStatistics, SalaryBinsCompareTheFigureItself)
{
    // The figure is compared unrounded, so 999.5 stays in 0-999. Scientific notation is read, and
    // a figure of 50000 or more falls in the open top bin.
    const std::pair<const char*, const char*> cases[] = {
        {"999", "0-999"},           {"999.5", "0-999"},          {"1000", "1000-1999"},
        {"1999.99", "1000-1999"},   {"1千以下/月", "1000-1999"}, {"6-8千/月", "7000-7999"},
        {"49999.9", "49000-49999"}, {"50000", "50000以上"},      {"1.25e+006", "50000以上"},
        {"0.0833333", "0-999"},
    };
    for (const auto& [cell, bin] : cases) {
        const JobStatistics s = salaryFigures({cell});
        // There are fifty 1,000-yuan bins plus the open-ended one.
        ASSERT_EQ(s.salaryBins.size(), 51u);
        for (const SalaryBin& b : s.salaryBins) {
            EXPECT_EQ(b.rows, text::toUtf8(b.name) == bin ? 1 : 0) << cell << " in " << text::toUtf8(b.name);
        }
    }
    // Rows without a salary are in no bin; the bins' names run in 1,000-yuan steps.
    const JobStatistics s = salaryFigures({"面议", "", "0"});
    int counted = 0;
    for (std::size_t i = 0; i < s.salaryBins.size(); ++i) {
        counted += s.salaryBins[i].rows;
        const std::string expected =
            i == 50 ? "50000以上" : std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 999);
        EXPECT_EQ(text::toUtf8(s.salaryBins[i].name), expected);
    }
    EXPECT_EQ(counted, 0);
}

TEST(JobStatistics, GroupsByRowsThenByNameInGbkByteOrder)
{
    // 北京 comes before 上海 in GBK (B1B1 < C9CF) though not in Unicode (U+5317 > U+4E0A); an
    // empty city is "(空)", and "(" sorts before every Chinese character.
    const char* cities[] = {"上海", "北京", "威海-环翠区", "上海-浦东", "北京", "", "威海", "威海", "-", "烟台"};
    JobTable table;
    for (const char* city : cities) {
        Posting p;
        p.city = city;
        add(table, p);
    }
    const JobStatistics s = compute(table);
    std::vector<std::string> names;
    for (const GroupFigures& g : s.cities) names.push_back(text::toUtf8(g.name) + std::to_string(g.rows));
    EXPECT_EQ(names, (std::vector<std::string>{"威海3", "(空)2", "北京2", "上海2", "烟台1"}));
}

// Educations by schooling whatever their counts, as the raw and the cleaned table hold them
// (cleaning keeps the cell); texts of no known schooling after them, by rows.
TEST(JobStatistics, EducationsInTheOrderOfSchooling)
{
    // 中专/中技, 中专 and 中技 are three separate groups. 学历不限 (two rows) and 无学历要求 (one row) have no
    // schooling rank, so they follow the ranked ones by rows.
    const char* educations[] = {"博士", "本科", "学历不限", "中技", "本科", "大专", "中专", "高中", "初中及以下",
                                "硕士", "本科", "无学历要求", "学历不限", "中专/中技", "大专", "MBA/EMBA"};
    JobTable table;
    for (const char* education : educations) {
        Posting p;
        p.education = education;
        add(table, p);
    }
    const JobStatistics s = compute(table);
    std::vector<std::string> names;
    for (const GroupFigures& g : s.educations) names.push_back(text::toUtf8(g.name));
    EXPECT_EQ(names, (std::vector<std::string>{"初中及以下", "高中", "中专/中技", "中专", "中技", "大专", "本科", "硕士",
                                               "MBA/EMBA", "博士", "学历不限", "无学历要求"}));
}

TEST(JobStatistics, ATableLooksCleanedWhenEverySalaryIsAFigure)
{
    JobTable table;
    // An empty table has no salary figures, so it does not look cleaned.
    EXPECT_FALSE(compute(table).cleanedLooking);
    for (const char* salary : {"7000", "16666.7", "0"}) {
        Posting p;
        p.salary = salary;
        add(table, p);
    }
    // "0" is a figure too, so a table where every salary is a number looks cleaned even when one
    // of them is zero.
    EXPECT_TRUE(compute(table).cleanedLooking);
    // A single raw text is enough to make the table no longer look cleaned.
    add(table, Posting{});  // 6-8千/月
    EXPECT_FALSE(compute(table).cleanedLooking);

    // The raw table cleaned.
    JobTable raw;
    for (int i = 0; i < 3; ++i) add(raw, Posting{});
    FakeHost host;
    cleanJobTable(host, raw);
    ASSERT_EQ(raw.rowCount(), 3);
    EXPECT_TRUE(compute(raw).cleanedLooking);
}

TEST(JobStatistics, DimensionsReadTheirColumnsAndCuts)
{
    const Posting rows[] = {
        {"10000", "1", "济南", "本科", "国企", "计算机软件/硬件"},
        {"20000", "1", "济南", "硕士", "", "互联网(电商)/服务"},
        {"30000", "1", "济南", "", "外资(欧美)", "通信/电信(设备)"},
        {"40000", "1", "济南", "本科", "国企", ""},
    };
    JobTable table;
    for (const Posting& p : rows) add(table, p);
    const JobStatistics s = compute(table);
    // An empty cell becomes its own (空) group. Among groups with equal rows, "(" sorts before
    // every Chinese character.
    EXPECT_EQ(describe(s.educations),
              (std::vector<std::string>{"本科 2 2 25000 25000", "硕士 1 1 20000 20000", "(空) 1 1 30000 30000"}));
    EXPECT_EQ(describe(s.companyTypes),
              (std::vector<std::string>{"国企 2 2 25000 25000", "(空) 1 1 20000 20000", "外资(欧美) 1 1 30000 30000"}));
    // X/Y gives X, X(Y)/Z gives X, X/Y(Z) gives X/Y.
    EXPECT_EQ(describe(s.industries),
              (std::vector<std::string>{"(空) 1 1 40000 40000", "互联网 1 1 20000 20000", "计算机软件 1 1 10000 10000",
                                        "通信/电信 1 1 30000 30000"}));
}

TEST(JobStatistics, ManyDistinctCellsAndGroups)
{
    // More distinct salary texts than are remembered at once, and a thousand cities.
    constexpr int kRows = 70000;
    constexpr int kCities = 1000;
    JobTable table;
    // Only salary and city are filled, with salaries 1..70000 and city 城市(i mod 1000). The median
    // and mean of 1..70000 are both 35000.5, which rounds to 35001.
    for (int i = 1; i <= kRows; ++i) {
        const int row = table.insertRow();
        table.setCellText(row, JobColumn::salary, std::to_string(i));
        table.setCellText(row, JobColumn::workCity, gbk("城市") + std::to_string(i % kCities));
    }
    const JobStatistics s = compute(table);
    EXPECT_EQ(describe(s.all), "全部 70000 70000 35001 35001");
    ASSERT_EQ(s.cities.size(), static_cast<std::size_t>(kCities));
    // Each city holds exactly 70 rows, so the order rests only on the byte order of the names.
    for (const GroupFigures& g : s.cities) ASSERT_EQ(g.rows, kRows / kCities) << text::toUtf8(g.name);
    // Equal rows: by name, byte by byte ("城市0", "城市1", "城市10", ...).
    EXPECT_EQ(text::toUtf8(s.cities[0].name), "城市0");
    EXPECT_EQ(text::toUtf8(s.cities[2].name), "城市10");
    // 城市0 holds 1000, 2000, ..., 70000.
    EXPECT_EQ(describe(s.cities[0]), "城市0 70 70 35500 35500");
}

TEST(JobStatistics, EmptyTable)
{
    JobTable table;
    const JobStatistics s = compute(table);
    EXPECT_EQ(describe(s.all), "全部 0 0 - -");
    EXPECT_TRUE(s.cities.empty());
    // Even with no rows, the eight experience groups and the 51 salary bins are always present.
    EXPECT_EQ(s.experienceGroups.size(), 8u);
    EXPECT_EQ(s.salaryBins.size(), 51u);
}

TEST(JobStatistics, LetsTheWindowWorkAndStopsWhenAsked)
{
    JobTable table;
    for (int i = 0; i < 5000; ++i) add(table, Posting{});
    FakeHost host;
    // 5000 rows make the computation pump the host at least once while it works.
    ASSERT_TRUE(computeJobStatistics(table, host).has_value());
    EXPECT_GT(host.pumped, 0);

    FakeHost stopping;
    // Stop is asked for in the first pump. The computation must give no result and must not pump
    // again.
    stopping.onPump = [](FakeHost& h) { h.stop = true; };
    EXPECT_FALSE(computeJobStatistics(table, stopping).has_value());
    EXPECT_EQ(stopping.pumped, 1);
}

TEST(JobStatistics, RowsWorkedOutOnTheHelperGiveTheSameFigures)
{
    JobTable table;
    // These postings add a full-width bracket, a daily wage, an empty city and a comma-joined
    // industry. They repeat eight times over 40 rows.
    const Posting postings[] = {
        {},
        {"1-1.5万/月", "3-4年经验", "青岛-市南区", "硕士", "国企", "互联网/电子商务"},
        {"150元/天", "无需经验", "", "", "", ""},
        {"10-20万/年", "10年以上经验", "烟台", "大专", "外资（欧美）", "计算机软件"},
        {"面议", "", "济南-历下区", "本科", "民营公司", "计算机软件,互联网"},
    };
    for (int i = 0; i < 40; ++i) add(table, postings[i % 5]);
    FakeHost host;
    const std::optional<JobStatistics> inline_ = computeJobStatistics(table, host);
    // The third argument is the row threshold for the helper. 0 sends every row to it, and the
    // figures must match the run without it.
    const std::optional<JobStatistics> helped = computeJobStatistics(table, host, 0);  // every row
    ASSERT_TRUE(inline_ && helped);
    EXPECT_EQ(describe(helped->all), describe(inline_->all));
    for (auto part : {&JobStatistics::cities, &JobStatistics::educations, &JobStatistics::companyTypes,
                      &JobStatistics::industries, &JobStatistics::experienceGroups}) {
        // The member pointers step through the five group lists of both results.
        EXPECT_EQ(describe((*helped).*part), describe((*inline_).*part));
    }
    EXPECT_EQ(helped->lowerQuartileSalary, inline_->lowerQuartileSalary);
    EXPECT_EQ(helped->upperQuartileSalary, inline_->upperQuartileSalary);
}

}  // namespace
