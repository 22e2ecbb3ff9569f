// The texts of the statistics report: its title page's facts, which say what is not known by
// leaving it out, and the headline figures; the order of schooling.

#include "stats/statistics_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/education_level.h"
#include "text/gbk_codec.h"

namespace {

// Turns each ReportLine into one UTF-8 string, name and value joined by a full-width colon, so the
// expected lines can be written as readable literals.
std::vector<std::string> shown(const std::vector<ReportLine>& lines)
{
    std::vector<std::string> out;
    for (const ReportLine& line : lines) out.push_back(text::toUtf8(line.name) + "：" + text::toUtf8(line.value));
    return out;
}

// Fixed headline figures: rowsWithSalary is always one below rows, so figures(12, true) gives 12
// and 11, and cleaned sets cleanedLooking, which the title shows as the data state (原始 or 清洗后).
JobStatistics figures(int rows, bool cleaned)
{
    JobStatistics s;
    s.all.rows = rows;
    s.all.rowsWithSalary = rows - 1;
    s.all.medianSalary = 7500;
    s.all.meanSalary = 8124;
    s.lowerQuartileSalary = 6000;
    s.upperQuartileSalary = 10000;
    s.cleanedLooking = cleaned;
    return s;
}

TEST(StatisticsReport, TitleLinesNameTheSourceAndWhatIsKnown)
{
    ReportSource source;
    source.date = text::fromUtf8("2026-12-13");
    // With no file, keywords or regions set, the keyword and region lines are left out entirely,
    // and the missing file is shown as 新表.
    EXPECT_EQ(shown(reportTitleLines(source, figures(0, false))),
              (std::vector<std::string>{"数据来源：新表", "条数：0", "数据状态：原始", "日期：2026-12-13"}));

    source.file = text::fromUtf8("java_清洗.txt");
    source.keywords = {text::fromUtf8("java"), text::fromUtf8("python")};
    source.regions = {text::fromUtf8("山东省"), text::fromUtf8("北京")};
    // Once given, keywords and regions come between the data state and the date, each joined with
    // 、 in the order they were set.
    EXPECT_EQ(shown(reportTitleLines(source, figures(120, true))),
              (std::vector<std::string>{"数据来源：java_清洗.txt", "条数：120", "数据状态：清洗后", "关键词：java、python",
                                        "地区：山东省、北京", "日期：2026-12-13"}));
}

TEST(StatisticsReport, HeadlineFiguresInWholeYuanOrNone)
{
    EXPECT_EQ(shown(headlineLines(figures(12, true))),
              (std::vector<std::string>{"条数：12", "有薪资条数：11", "月薪中位数：7500", "月薪平均数：8124", "25%分位：6000",
                                        "75%分位：10000"}));
    // A default JobStatistics has no salary figures: the counts still read 0, and each missing
    // figure is written as 无 instead of being dropped.
    EXPECT_EQ(shown(headlineLines(JobStatistics())),
              (std::vector<std::string>{"条数：0", "有薪资条数：0", "月薪中位数：无", "月薪平均数：无", "25%分位：无",
                                        "75%分位：无"}));
}

TEST(EducationRank, RanksTheSchoolingTextsTheSiteWrites)
{
    // Each pair must rank strictly lower on the left; together they fix the order from 初中及以下 up to
    // 博士, including the combined and abbreviated texts.
    const std::pair<const char*, const char*> lowerThanHigher[] = {
        {"初中及以下", "高中"}, {"初中", "高中"},      {"高中", "中专/中技"}, {"中专/中技", "中技"},
        {"中专", "大专"},       {"中技", "大专"},      {"大专", "本科"},      {"本科", "硕士"},
        {"硕士", "研究生"},     {"MBA/EMBA", "博士"}, {"本科", "硕士及以上"},
    };
    for (const auto& [lower, higher] : lowerThanHigher) {
        const auto a = educationRank(text::fromUtf8(lower));
        const auto b = educationRank(text::fromUtf8(higher));
        // ASSERT ends the test before *a or *b would dereference an empty result.
        ASSERT_TRUE(a && b) << lower << " " << higher;
        EXPECT_LT(*a, *b) << lower << " " << higher;
    }
    // Surrounding ASCII and full-width spaces and a trailing 及以上 or 以上 do not change the rank.
    EXPECT_EQ(educationRank(text::fromUtf8(" 本科及以上　")), educationRank(text::fromUtf8("本科")));
    EXPECT_EQ(educationRank(text::fromUtf8("大专以上")), educationRank(text::fromUtf8("大专")));
    // No level, a level word with more after it (本科生), a bare 以上, or unrelated text all give no
    // rank.
    for (const char* none : {"", "学历不限", "无学历要求", "不限", "本科生", "以上", "招3人"}) {
        EXPECT_FALSE(educationRank(text::fromUtf8(none))) << none;
    }
    // A text of 1 << 20 = 1048576 bytes of one letter must also give no rank.
    EXPECT_FALSE(educationRank(std::string(1 << 20, 'x')));
}

}  // namespace
