// One fact, one text: the forms cells take whatever the source.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crawler/posting_facts.h"
#include "tests/support/fake_host.h"
#include "text/gbk_codec.h"

namespace {

// Each case turns the UTF-8 input into GBK, passes it through one form function and compares the
// result as UTF-8, so the table checks the rule across the GBK round trip. For example,
// companySize drops the trailing 人 of "50-150人" to give "50-150". headcount wraps a bare "3" as
// "招3人", leaves an empty cell empty and keeps an already-formed "招2人" as it is.
TEST(PostingFactsTest, FormsOfOneFact)
{
    struct Case {
        const char* what;
        // The facts functions are stored as std::function taking the raw cell, so one loop can
        // drive every form in the table.
        std::function<Text(std::string_view)> form;
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"size", facts::companySize, "50-150人", "50-150"},
        {"size", facts::companySize, "少于50人", "少于50"},
        {"size", facts::companySize, "10000人以上", "10000以上"},
        {"headcount", facts::headcount, "3", "招3人"},
        {"headcount", facts::headcount, "若干", "招若干人"},
        {"headcount", facts::headcount, "", ""},
        {"headcount", facts::headcount, "招2人", "招2人"},
        {"city", facts::workCity, "深圳·罗湖区", "深圳-罗湖区"},
        {"city", facts::workCity, "济南", "济南"},
        {"type", facts::companyType, "民营", "民营公司"},
        {"type", facts::companyType, "已上市", "上市公司"},
        {"type", facts::companyType, "国企", "国企"},
        {"experience", facts::experience, "3-4年", "3-4年经验"},
        {"experience", facts::experience, "10年以上", "10年以上经验"},
        {"experience", facts::experience, "无需经验", "无需经验"},
        {"experience", facts::experience, "在校生/应届生", "在校生/应届生"},
        {"date", facts::monthDay, "2024-04-28 16:34:48", "04-28"},
        {"date", facts::monthDay, "2024-04-28", "04-28"},
        {"date", facts::monthDay, "07-31", "07-31"},
        {"cell", facts::trimmedCellText, " \r\n\t&quot;A&quot;&nbsp;", "\"A\""},
    };
    for (const Case& c : cases) {
        // Naming the fact and the input in the trace points a failure at its row of the table.
        SCOPED_TRACE(std::string(c.what) + " " + c.in);
        EXPECT_EQ(text::toUtf8(c.form(gbk(c.in))), c.out);
    }
}

TEST(PostingFactsTest, SummaryPartsAreReadByWhatTheySay)
{
    using F = facts::SummaryFact;
    struct Case {
        const char* part;
        F fact;
    };
    for (const Case& c : {Case{"3-4年经验", F::experience}, Case{"无需经验", F::experience},
                          Case{"在校生/应届生", F::experience}, Case{"应届生", F::experience},
                          Case{"初中及以下", F::education}, Case{"高中/中技/中专", F::education},
                          Case{"大专 以上", F::education}, Case{"本科及以上", F::education}, Case{"博士", F::education},
                          Case{"MBA/EMBA", F::education}, Case{"emba", F::education},
                          Case{"大专　以上", F::education}, Case{"招2人", F::headcount}, Case{"招若干人", F::headcount},
                          Case{"11-20发布", F::published}, Case{"英语良好", F::other}, Case{"计算机科学", F::other},
                          Case{"济南-历下区", F::other}, Case{"本科生导师", F::other}}) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(facts::summaryFact(gbk(c.part)), c.fact);
    }
}

}  // namespace
