// The single-cell rules: every salary and experience form the site and the other boards write,
// and the job-title cut.

#include "data/cell_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"
#include "text/regex_matcher.h"

namespace {

struct CellCase {
    std::string in;
    std::string out;
};

std::ostream& operator<<(std::ostream& os, const CellCase& c)
{
    return os << c.in << " -> " << c.out;
}

// "" stands for no figure (the row goes).
const CellCase kSalaries[] = {
    // The older pages' forms keep their figures.
    {"6-8千/月", "7000"},
    {"15-25万/年", "16666.7"},
    {"1千以下/月", "1000"},
    {"1.5万以下/年", "1250"},
    {"100-150万/月", "1.25e+006"},
    {"6-8千/月·13薪", "7000"},
    {"约6-8千/月", "4000"},  // the older rule reads 约6 as 0 and its figure stands
    // Ranges of today's site, units on each bound, the low bound taking the high one's.
    {"1-1.5万", "12500"},
    {"6-8千", "7000"},
    {"8千-1.2万", "10000"},
    {"8千-1.2万/月", "10000"},  // the older rule read 46000
    {"8千-1.2万/年", "833.333"},
    {"1.5千-1万/月·14薪", "5750"},
    {"1-1.5万·13薪", "12500"},
    {"3000-5000元/月", "4000"},
    {"3000-5000", "4000"},
    {"3-5千/天", "87000"},
    // Other boards.
    {"15k-30k", "22500"},
    {"20-40K·16薪", "30000"},
    {"１５Ｋ－３０Ｋ", "22500"},
    // Full-width forms, blanks, other dashes.
    {"１－１．５万", "12500"},
    {"6 - 8 千 / 月", "7000"},
    {"6～8千/月", "7000"},
    {"6~8千", "7000"},
    {"1　-　1.5万", "12500"},
    // Bounds.
    {"3千及以下", "3000"},
    {"3千以下", "3000"},
    {"1万以上", "10000"},
    {"1万及以上/月", "10000"},
    {"1.5万以上/年", "1250"},
    {"500元/天以上", "10875"},
    {"3千以上/月·13薪", "3000"},
    // Single amounts.
    {"8千", "8000"},
    {"1万/月", "10000"},
    {"150元/天", "3262.5"},
    {"200元/天", "4350"},
    {"1.5千/天", "32625"},
    {"20元/小时", "3480"},
    {"25.5元/小时", "4524"},  // rounded to 26 yuan first, then the period
    {"12万/年", "10000"},
    // Not read.
    {"面议", ""},
    {"薪资面议", ""},
    {"", ""},
    {"0-0千/月", ""},
    {"0元/天", ""},
    {"8千-12", ""},
    {"6-8千/周", ""},
    {"1万/月/年", ""},
    {"1万以上以下", ""},
    {"6-8千·薪", ""},
    {"千/月", ""},
    {"7000.", ""},
    // Figures cleaning wrote stay; 0 goes.
    {"7000", "7000"},
    {"16666.7", "16666.7"},
    {"0", ""},
};

class SalaryForms : public testing::TestWithParam<CellCase> {};
TEST_P(SalaryForms, GiveTheMonthlyFigure)
{
    RegexMatcher matcher;
    EXPECT_EQ(text::toUtf8(cleanedSalaryText(matcher, gbk(GetParam().in))), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Salaries, SalaryForms, testing::ValuesIn(kSalaries));

const CellCase kExperience[] = {
    {"无工作经验", "0"}, {"无需经验", "0"},       {"无经验", "0"},          {"经验不限", "0"},
    {"不限", "0"},       {"在校生/应届生", "0"},  {"在校/应届", "0"},       {"应届生", "0"},
    {"应届毕业生", "0"}, {" 经验不限 ", "0"},     {"1年以下", "0"},         {"3年以内", "0"},
    {"3年以内经验", "0"}, {"１年以下", "0"},     {"5年及以上", "5"},       {"5年及以上经验", "5"},
    {"10年以上经验", "10"}, {"2-3年", "2.5"},    {"3-4年经验", "3.5"},     {"1年经验", "1"},
    {"", "0"},           {"经理", ""},            {"年以下", ""},           {"3.5", "3.5"},
};

class ExperienceForms : public testing::TestWithParam<CellCase> {};
TEST_P(ExperienceForms, GiveTheYears)
{
    EXPECT_EQ(text::toUtf8(cleanedExperienceText(gbk(GetParam().in))), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Experience, ExperienceForms, testing::ValuesIn(kExperience));

TEST(ExperienceForms, AnEmptyCellIsNoYearsWithoutItsDefault)
{
    EXPECT_EQ(experienceYears(Text()), Text());
    EXPECT_EQ(text::toUtf8(defaultExperience()), "0年经验");
}

const CellCase kTitles[] = {
    {"测试 开发工程师", "测试"},
    {"Java 开发", "Java"},
    {"资深 Java 后端开发", "资深 Java 后端开发"},
    {"高级 Java工程师", "高级 Java工程师"},
    {"Senior Java Developer", "Senior Java Developer"},
    {" Java", " Java"},
    {"资深 Java/后端", "资深 Java"},
    {"设计师助理(实习生)", "设计师助理"},
    {"销售代表", "销售代表"},
};

class TitleCut : public testing::TestWithParam<CellCase> {};
TEST_P(TitleCut, KeepsTheCore)
{
    EXPECT_EQ(text::toUtf8(titleCut(gbk(GetParam().in))), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(Titles, TitleCut, testing::ValuesIn(kTitles));

}  // namespace
