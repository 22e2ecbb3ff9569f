// The figures as the table of texts the statistics window copies and saves: its lines in order,
// the tab-separated text and the CSV text.

#include "stats/statistics_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// One posting's six cells as UTF-8 literals, in the order figuresOf writes them into the JobTable
// columns.
struct Posting {
    const char* salary;
    const char* experience;
    const char* city;
    const char* education;
    const char* companyType;
    const char* industry;
};

// Builds a JobTable with one row per posting, each cell converted to GBK, then computes the
// statistics with a FakeHost standing in for the window.
JobStatistics figuresOf(const std::vector<Posting>& postings)
{
    JobTable table;
    for (const Posting& p : postings) {
        const int row = table.insertRow();
        table.setCellText(row, JobColumn::salary, gbk(p.salary));
        table.setCellText(row, JobColumn::experience, gbk(p.experience));
        table.setCellText(row, JobColumn::workCity, gbk(p.city));
        table.setCellText(row, JobColumn::education, gbk(p.education));
        table.setCellText(row, JobColumn::companyType, gbk(p.companyType));
        table.setCellText(row, JobColumn::industry, gbk(p.industry));
    }
    FakeHost host;
    return computeJobStatistics(table, host).value();
}

// The bin lines as the copied text has them, rows in the given bin.
std::string binLines(int binWithRow)
{
    // Builds 51 bin lines: bins 0 to 49 span 1000 yuan each (i = 7 gives 7000-7999), and the last
    // is 50000以上. Only binWithRow counts 1, and the three trailing tabs leave the salary cells
    // empty.
    std::string out;
    for (int i = 0; i <= 50; ++i) {
        const std::string name =
            i == 50 ? "50000以上" : std::to_string(i * 1000) + "-" + std::to_string(i * 1000 + 999);
        out += "月薪分布\t" + name + "\t" + (i == binWithRow ? "1" : "0") + "\t\t\t\n";
    }
    return out;
}

TEST(StatisticsTable, CopiedTextHasEveryGroupInItsOrder)
{
    // 6-8千/月 becomes 7000 and 面议 has no salary, so 全部 reads 2 rows with 1 salary. The city is cut
    // at '-', every experience group is listed even when empty, and the industry keeps only 互联网.
    // binLines(7) puts the row in 7000-7999.
    const JobStatistics s = figuresOf({
        {"6-8千/月", "1年经验", "济南-历下区", "本科", "民营公司", "计算机软件"},
        {"面议", "3-4年经验", "青岛", "大专", "国企", "互联网/电子商务"},
    });
    const std::string expected =
        "维度\t分组\t条数\t有薪资条数\t月薪中位数\t月薪平均数\n"
        "全部\t全部\t2\t1\t7000\t7000\n"
        "城市\t济南\t1\t1\t7000\t7000\n"
        "城市\t青岛\t1\t0\t\t\n"
        "经验\t0年\t0\t0\t\t\n"
        "经验\t1年\t1\t1\t7000\t7000\n"
        "经验\t2年\t0\t0\t\t\n"
        "经验\t3-4年\t1\t0\t\t\n"
        "经验\t5-7年\t0\t0\t\t\n"
        "经验\t8-9年\t0\t0\t\t\n"
        "经验\t10年以上\t0\t0\t\t\n"
        "经验\t未知\t0\t0\t\t\n"
        "学历\t大专\t1\t0\t\t\n"
        "学历\t本科\t1\t1\t7000\t7000\n"
        "公司类型\t国企\t1\t0\t\t\n"
        "公司类型\t民营公司\t1\t1\t7000\t7000\n"
        "行业\t互联网\t1\t0\t\t\n"
        "行业\t计算机软件\t1\t1\t7000\t7000\n" +
        binLines(7);
    // The header, the groups in the order 全部, city, experience, education, company type and
    // industry, then the salary bins, each line ended by '\n'.
    EXPECT_EQ(text::toUtf8(tabSeparatedText(statisticsTable(s))), expected);
}

TEST(StatisticsTable, TabsAndLineBreaksInsideCellsBecomeSpaces)
{
    // The city cell holds a tab and the education cell holds \r\n. Each of those bytes becomes one
    // space, so 本\r\n科 comes out as 本  科 with two spaces.
    const JobStatistics s = figuresOf({{"10000", "1", "济\t南", "本\r\n科", "国企", "软件"}});
    const std::string copied = text::toUtf8(tabSeparatedText(statisticsTable(s)));
    EXPECT_NE(copied.find("城市\t济 南\t1\t1\t10000\t10000\n"), std::string::npos);
    EXPECT_NE(copied.find("学历\t本  科\t1\t1\t10000\t10000\n"), std::string::npos);
}

TEST(StatisticsTable, CsvIsGbkWithFieldsQuotedAsTheExportQuotesThem)
{
    // A cell starting with '=' gets a leading apostrophe. A cell with a comma and quotes is
    // wrapped in quotes, with each inner quote doubled.
    const JobStatistics s = figuresOf({{"12500", "1", "济南", "=本科", "外资,\"欧美\"", "软件"}});
    const Text csv = csvText(statisticsTable(s));
    const std::string expectedStart =
        "维度,分组,条数,有薪资条数,月薪中位数,月薪平均数\r\n"
        "全部,全部,1,1,12500,12500\r\n"
        "城市,济南,1,1,12500,12500\r\n";
    // CSV lines end in \r\n and the text is GBK, so the UTF-8 expectations go through gbk before
    // being compared.
    EXPECT_EQ(csv.substr(0, gbk(expectedStart).size()), gbk(expectedStart));
    EXPECT_NE(csv.find(gbk("\r\n学历,'=本科,1,1,12500,12500\r\n")), Text::npos);
    EXPECT_NE(csv.find(gbk("\r\n公司类型,\"外资,\"\"欧美\"\"\",1,1,12500,12500\r\n")), Text::npos);
    // The last line has no line break after it.
    const std::string end = "\r\n月薪分布,50000以上,0,,,";
    // Guards the substr below: with a shorter csv, csv.size() - gbk(end).size() would wrap around
    // and substr would throw.
    ASSERT_GE(csv.size(), gbk(end).size());
    EXPECT_EQ(csv.substr(csv.size() - gbk(end).size()), gbk(end));
}

TEST(StatisticsTable, EveryLineHasSixCells)
{
    // Only the salary is given, yet the empty cells still form one group each for city, education,
    // company type and industry: 1 + 1 + 1 + 8 + 1 + 1 + 1 + 51 = 65 lines.
    const JobStatistics s = figuresOf({{"6-8千/月", "", "", "", "", ""}});
    const StatisticsTable table = statisticsTable(s);
    // Header, 全部, one city, eight experience groups, one education, type and industry, 51 bins.
    EXPECT_EQ(table.size(), 1u + 1 + 1 + 8 + 1 + 1 + 1 + 51);
    // Every line, header included, has the same six cells, even where the salary cells are empty.
    for (const std::vector<Text>& line : table) EXPECT_EQ(line.size(), 6u);
}

}  // namespace
