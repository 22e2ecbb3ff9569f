// Cleaning with rules switched off, the report line of the rules that ran, and the preview of
// what each rule does.

#include "data/cleaning_rules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "data/data_cleaning.h"
#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// Builds a full 13-cell row in JobColumn order: date, salary, company, size, type, headcount,
// education, city, page address, company address, title, industry and experience. The three cells
// the tests vary most come first. Size, industry and experience default to filled values so that
// their default rules do not fire unless a test empties them.
Utf8Row row(const std::string& salary, const std::string& headcount, const std::string& education,
            const std::string& size = "50-150人", const std::string& industry = "计算机软件",
            const std::string& experience = "1年经验")
{
    return {"03-15", salary, "公司", size, "民营公司", headcount, education, "济南-历下区", "u", "c", "销售代表",
            industry, experience};
}

// setOffKeys trims blanks around each key and ignores a trailing comma. offKeys lists the keys in
// rule order, not input order, so unreadable-salary comes before default-industry. An unknown key
// makes the whole call fail, names the key in unknown and leaves the choice as it was, even though
// title-cut was valid. An empty string switches every rule back on.
TEST(CleaningChoice, KeysOfTheRulesOffRoundTrip)
{
    CleaningChoice choice;
    EXPECT_TRUE(choice.allOn());
    EXPECT_EQ(choice.offKeys(), "");
    ASSERT_TRUE(choice.setOffKeys(" default-industry , unreadable-salary,"));
    EXPECT_FALSE(choice.isOn(CleaningRule::defaultIndustry));
    EXPECT_FALSE(choice.isOn(CleaningRule::unreadableSalary));
    EXPECT_EQ(choice.offKeys(), "unreadable-salary,default-industry");
    std::string unknown;
    EXPECT_FALSE(choice.setOffKeys("title-cut,nonsense", &unknown));
    EXPECT_EQ(unknown, "nonsense");
    EXPECT_EQ(choice.offKeys(), "unreadable-salary,default-industry");  // unchanged
    ASSERT_TRUE(choice.setOffKeys(""));
    EXPECT_TRUE(choice.allOn());
}

// With the three default rules off, the empty size, industry and experience cells stay empty. The
// other rules still run: 6-8千/月 becomes 7000 and 济南-历下区 is cut to 济南.
TEST(CleaningRules, DefaultsSwitchedOffInventNothing)
{
    JobTable table;
    addRow(table, row("6-8千/月", "招3人", "本科", "", "", ""));
    CleaningChoice choice;
    choice.set(CleaningRule::defaultCompanySize, false);
    choice.set(CleaningRule::defaultIndustry, false);
    choice.set(CleaningRule::defaultExperience, false);
    FakeHost host;
    cleanJobTable(host, table, choice);
    ASSERT_EQ(table.rowCount(), 1);
    const Utf8Row cleaned = rowUtf8(table, 0);
    EXPECT_EQ(cleaned[JobColumn::companySize], "");
    EXPECT_EQ(cleaned[JobColumn::industry], "");
    EXPECT_EQ(cleaned[JobColumn::experience], "");
    EXPECT_EQ(cleaned[JobColumn::salary], "7000");
    EXPECT_EQ(cleaned[JobColumn::workCity], "济南");
}

// The four rows each trip one deleting rule: unreadable salary, no headcount, no education and
// several wanted. With three of those rules off, only the headcount rule deletes a row. The report
// names that rule and the 学历含招 rule, which ran but deleted nothing, and leaves out the rules that
// were off. Three rows remain.
TEST(CleaningRules, TheReportNamesOnlyTheDeletingRulesThatRan)
{
    JobTable table;
    addRow(table, row("面议", "招3人", "本科"));
    addRow(table, row("6-8千/月", "", "本科"));
    addRow(table, row("6-8千/月", "招3人", ""));
    addRow(table, row("6-8千/月", "招若干人", "本科"));
    CleaningChoice choice;
    choice.set(CleaningRule::unreadableSalary, false);
    choice.set(CleaningRule::noEducation, false);
    choice.set(CleaningRule::severalWanted, false);
    FakeHost host;
    cleanJobTable(host, table, choice);
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"清洗删除：招聘人数为空1条，学历含招0条", "数据清洗后剩余条数：3"}));
    // The unread salary stays as it was.
    EXPECT_EQ(rowUtf8(table, 0)[JobColumn::salary], "面议");

    // No deleting rule: no report line.
    JobTable other;
    addRow(other, row("面议", "", ""));
    CleaningChoice none;
    // Only rules for which cleaningRuleDeletes is true are switched off, so the changing rules
    // still run while nothing can be deleted.
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        if (cleaningRuleDeletes(cleaningRuleAt(i))) none.set(cleaningRuleAt(i), false);
    }
    FakeHost quiet;
    cleanJobTable(quiet, other, none);
    EXPECT_EQ(quiet.logUtf8(), (std::vector<std::string>{"数据清洗后剩余条数：1"}));
}

// Rows 0 and 1 go to the salary rule and row 2 to the headcount rule, so 3 of 7 are deleted. 薪资面议
// is counted under salary alone because a deleted row goes no further. Each example pairs the cell
// before with the cell after; a deleted cell's after is an empty Text. salaryFigure sees the five
// rows that passed the salary rule, 6-8千 among them, and keeps only three examples: 6-8千→7000,
// 1万以上→10000 and 15k-30k→22500.
TEST(CleaningPreview, CountsEachRuleWithExamplesAndChangesNothing)
{
    JobTable table;
    addRow(table, row("面议", "招3人", "本科"));
    addRow(table, row("薪资面议", "", "本科"));  // counted under the salary rule only
    addRow(table, row("6-8千", "", "本科"));
    addRow(table, row("1万以上", "招3人", "本科", ""));
    addRow(table, row("15k-30k", "招3人", "本科"));
    addRow(table, row("3千及以下", "招3人", "本科"));
    addRow(table, row("20元/小时", "招3人", "本科"));
    // Comparing the table's bytes before and after shows that the preview changes nothing.
    const auto before = tableBytes(table);
    const CleaningChoice all;
    const auto effects = previewCleaning(table, all);
    ASSERT_TRUE(effects);
    EXPECT_EQ(tableBytes(table), before);
    EXPECT_EQ(effects->rows, 7);
    EXPECT_EQ(effects->deleted, 3);
    const RuleEffect& salary = effects->of(CleaningRule::unreadableSalary);
    EXPECT_EQ(salary.rows, 2);
    ASSERT_EQ(salary.examples.size(), 2u);
    EXPECT_EQ(text::toUtf8(salary.examples[1].first), "薪资面议");
    EXPECT_EQ(salary.examples[1].second, Text());
    EXPECT_EQ(effects->of(CleaningRule::noHeadcount).rows, 1);
    const RuleEffect& figure = effects->of(CleaningRule::salaryFigure);
    EXPECT_EQ(figure.rows, 5);
    ASSERT_EQ(figure.examples.size(), 3u);  // the first three only
    EXPECT_EQ(text::toUtf8(figure.examples[0].first), "6-8千");
    EXPECT_EQ(text::toUtf8(figure.examples[0].second), "7000");
    EXPECT_EQ(text::toUtf8(figure.examples[2].second), "22500");
    EXPECT_EQ(effects->of(CleaningRule::defaultCompanySize).rows, 1);
    // cityCut counts 4 because only the rows left after all three deletions reach it.
    EXPECT_EQ(effects->of(CleaningRule::cityCut).rows, 4);
    EXPECT_EQ(effects->mostDeleting(all), CleaningRule::unreadableSalary);

    // A rule switched off is counted where it stands, and lets the rows on to the next rules.
    CleaningChoice choice;
    choice.set(CleaningRule::unreadableSalary, false);
    const auto off = previewCleaning(table, choice);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->of(CleaningRule::unreadableSalary).rows, 2);
    EXPECT_EQ(off->of(CleaningRule::noHeadcount).rows, 2);
    EXPECT_EQ(off->deleted, 2);
    EXPECT_EQ(off->mostDeleting(choice), CleaningRule::noHeadcount);
}

TEST(CleaningPreview, ThreadsAgreeAndACancelGivesNothing)
{
    JobTable table;
    const char* salaries[] = {"面议", "6-8千", "8千-1.2万", "1万以上", "x"};
    // 20000 rows cycle five salaries, and every seventh row has an empty headcount. The table is
    // large enough that two threads each take part of it.
    for (int i = 0; i < 20000; ++i) addRow(table, row(salaries[i % 5], i % 7 ? "招3人" : "", "本科"));
    const auto one = previewCleaning(table, CleaningChoice(), nullptr, 1);
    const auto two = previewCleaning(table, CleaningChoice(), nullptr, 2);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->deleted, two->deleted);
    // The examples must match too, not only the counts, so splitting the rows between threads must
    // not change which rows become the examples.
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        EXPECT_EQ(one->rules[i].rows, two->rules[i].rows) << i;
        EXPECT_EQ(one->rules[i].examples, two->rules[i].examples) << i;
    }
    // The flag is already set, so the preview must give an empty result rather than partial
    // counts.
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(previewCleaning(table, CleaningChoice(), &cancel, 2));
}

}  // namespace
