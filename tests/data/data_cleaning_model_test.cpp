// Model check of cleaning: the one walk that applies the nine passes row by row, against the
// nine passes written out plainly, each a walk of its own over the whole table that deletes a
// row the moment its rule says so and examines the same index again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "data/data_cleaning.h"
#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "text/extract.h"
#include "text/regex_matcher.h"
#include "text/text.h"

namespace {

bool contains(const Text& t, const Text& what)
{
    return text::find(t, what) > 0;
}

// A number in the form cleaning writes; such salary and experience cells stay as they are.
bool writtenNumber(const Text& t)
{
    static const std::regex form("[0-9]+(\\.[0-9]+)?(e\\+[0-9]{3})?");
    return std::regex_match(t, form);
}

class PlainCleaning {
public:
    explicit PlainCleaning(JobTable& table) : t_(table) {}

    // The log lines cleaning writes.
    std::vector<std::string> run()
    {
        pass([this](int i) { return salary(i); });
        pass([this](int i) {
            if (cell(i, 3).empty()) t_.setCellText(i, 3, gbk("少于50人"));
            return false;
        });
        pass([this](int i) {
            if (cell(i, 4).empty()) t_.setCellText(i, 4, gbk("民营公司"));
            return false;
        });
        pass([this](int i) { return headcountAndEducation(i); });
        pass([this](int i) {
            const Text city = cell(i, 7);
            if (contains(city, "-")) t_.setCellText(i, 7, text::textBefore(city, "-"));
            return false;
        });
        pass([this](int i) { return experience(i); });
        pass([this](int i) { return industry(i); });
        pass([this](int i) {
            const Text headcount = cell(i, 5);
            if (contains(headcount, gbk("人")))
                t_.setCellText(i, 5, text::textBetween(headcount, gbk("招"), gbk("人")));
            return false;
        });
        pass([this](int i) { return jobTitle(i); });
        std::string report = "清洗删除：薪资无法识别" + std::to_string(deleted_[0]) + "条，招聘人数为空" +
                             std::to_string(deleted_[1]) + "条，学历为空" + std::to_string(deleted_[2]) +
                             "条，学历含招" + std::to_string(deleted_[3]) + "条，招聘人数若干" +
                             std::to_string(deleted_[4]) + "条";
        return {report, "数据清洗后剩余条数：" + std::to_string(t_.rowCount())};
    }

private:
    template <typename Rule>
    void pass(Rule rule)
    {
        for (int i = 0; i < t_.rowCount();) {
            if (rule(i)) {
                t_.deleteRow(i);
            } else {
                ++i;
            }
        }
    }

    Text cell(int row, int column) const { return t_.cellText(row, column); }

    bool drop(int kind)
    {
        ++deleted_[kind];
        return true;
    }

    bool salary(int i)
    {
        const Text t = cell(i, 1);
        if (writtenNumber(t)) return std::strtod(t.c_str(), nullptr) == 0 ? drop(0) : false;
        float s;
        if (contains(t, gbk("以下"))) {
            matcher_.execute(gbk("(.*?)(千|万)以下/(月|年)"), t);
            const float v = text::toFloat(matcher_.groupText(1, 1));
            const double k = matcher_.groupText(1, 2) == gbk("千") ? 1000 : 10000;
            s = static_cast<float>(text::roundNumber(static_cast<double>(v) * k));
            if (matcher_.groupText(1, 3) == gbk("年")) s = static_cast<float>(static_cast<double>(s) / 12);
        } else {
            matcher_.execute(gbk("(.*?)\\-(.*?)(千|万)/(月|年)"), t);
            const float lo = text::toFloat(matcher_.groupText(1, 1));
            const float hi = text::toFloat(matcher_.groupText(1, 2));
            const double m = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;
            const double k = matcher_.groupText(1, 3) == gbk("千") ? 1000 : 10000;
            s = static_cast<float>(text::roundNumber(m * k));
            if (matcher_.groupText(1, 4) == gbk("年")) s = static_cast<float>(static_cast<double>(s) / 12);
        }
        if (!(std::fabs(static_cast<double>(s)) > 1e-7)) return drop(0);
        t_.setCellText(i, 1, text::toText(s));
        return false;
    }

    bool headcountAndEducation(int i)
    {
        const Text a = cell(i, 5);
        const Text b = cell(i, 6);
        if (a.empty()) return drop(1);
        if (b.empty()) return drop(2);
        if (contains(b, gbk("招"))) return drop(3);
        if (contains(a, gbk("若干"))) return drop(4);
        return false;
    }

    bool experience(int i)
    {
        Text t = cell(i, 12);
        if (writtenNumber(t)) return false;
        if (t.empty() || t == gbk("无工作经验")) t = gbk("0年经验");
        t = text::textBefore(t, gbk("年"));
        if (contains(t, "-")) {
            const int lo = text::toInt(text::textBefore(t, "-"));
            const int hi = text::toInt(text::textAfter(t, "-"));
            t = text::toText((static_cast<double>(lo) + static_cast<double>(hi)) / 2);
        }
        t_.setCellText(i, 12, t);
        return false;
    }

    bool industry(int i)
    {
        const Text t = cell(i, 11);
        if (t.empty()) t_.setCellText(i, 11, gbk("计算机软件"));
        if (contains(t, "/")) t_.setCellText(i, 11, text::textBefore(t, "/"));
        if (contains(t, "(")) t_.setCellText(i, 11, text::textBefore(t, "("));
        return false;
    }

    bool jobTitle(int i)
    {
        const Text t = cell(i, 10);
        auto rule = [&](const Text& marker, const Text& suffix) {
            if (!contains(t, marker)) return false;
            t_.setCellText(i, 10, text::textBefore(t, marker) + suffix);
            return true;
        };
        rule(gbk("师"), gbk("师"));
        rule(gbk("生"), gbk("生"));
        rule(gbk("员"), gbk("员"));
        rule("(", "");
        rule("-", "");
        rule(gbk("（"), "");
        if (!rule("/", "")) {
            if (!rule("*", "")) rule(" ", "");
        }
        rule("\\", "");
        return false;
    }

    JobTable& t_;
    RegexMatcher matcher_;
    int deleted_[5] = {};
};

// Random rows from the cells that steer each rule, with generated salaries and titles.
class RowMaker {
public:
    explicit RowMaker(unsigned seed) : random_(seed) {}

    Utf8Row row()
    {
        Utf8Row r(13);
        r[0] = pick({"03-15", "", "昨天"});
        r[1] = random_() % 3 == 0 ? generatedSalary()
                                  : pick({"6-8千/月",
                                          "1.5-2万/月",
                                          "10-20万/年",
                                          "15-25万/年",
                                          "1千以下/月",
                                          "1.5万以下/年",
                                          "100-150万/月",
                                          "0-0千/月",
                                          "150元/天",
                                          "3000-5000元/月",
                                          "",
                                          "面议",
                                          "7000",
                                          "0",
                                          "16666.7",
                                          "1.25e+006",
                                          "４-６千/月",
                                          "千/月",
                                          "2.6654-3.5031万/年",
                                          "7000.",
                                          "0.0"});
        r[2] = "公司" + std::to_string(random_() % 5);
        r[3] = pick({"", "50-150", "少于50"});
        r[4] = pick({"", "民营公司", "合资"});
        r[5] = pick({"", "招3人", "3人", "招若干人", "若干", "5", "招10人", "人"});
        r[6] = pick({"", "本科", "招2人", "大专", "本科", "硕士"});
        r[7] = pick({"济南-历下区", "青岛", "-x", "", "a-b-c"});
        r[8] = "https://jobs.51job.com/" + std::to_string(random_() % 7) + ".html";
        r[9] = pick({"", "https://c/1-2"});
        r[10] = fragments({"工程", "师", "生", "员", "(", "-", "（", "/", "*", " ", "\\", "A", "助理"});
        r[11] = random_() % 2
                    ? pick({"计算机软件/硬件", "互联网(电子商务)", "A(B/C)", "A/B(C)", "", "教育（培训）", "医疗"})
                    : fragments({"A", "/", "(", "B", "）"});
        r[12] = pick({"无工作经验", "", "1年经验", "3-4年经验", "5-7年经验", "10年以上经验", "在校生/应届生", "1-2年",
                      "３-４年经验", " 2-3年", "1-3-5年经验", "0", "3.5", "10", "-年"});
        return r;
    }

private:
    std::string pick(std::initializer_list<const char*> choices)
    {
        return *(choices.begin() + random_() % choices.size());
    }

    std::string fragments(std::initializer_list<const char*> choices)
    {
        std::string out;
        for (int n = static_cast<int>(random_() % 5); n > 0; --n) out += pick(choices);
        return out;
    }

    std::string generatedSalary()
    {
        auto number = [this] {
            std::string n = std::to_string(random_() % 200);
            if (random_() % 2) n += "." + std::to_string(random_() % 10000);
            return n;
        };
        const std::string unit = pick({"千", "万"});
        const std::string per = pick({"/月", "/年"});
        return random_() % 4 == 0 ? number() + unit + "以下" + per : number() + "-" + number() + unit + per;
    }

    std::mt19937 random_;
};

TEST(DataCleaningModel, OneWalkEqualsNinePlainPasses)
{
    RowMaker maker(20260512);
    std::mt19937 sizes(99);
    for (int round = 0; round < 300; ++round) {
        const int rows = static_cast<int>(sizes() % 40);
        JobTable fused;
        JobTable plain;
        for (int i = 0; i < rows; ++i) {
            const Utf8Row row = maker.row();
            addRow(fused, row);
            addRow(plain, row);
        }
        // Twice: a cleaned table cleaned again.
        for (int run = 0; run < 2; ++run) {
            FakeHost host;
            cleanJobTable(host, fused);
            const std::vector<std::string> expectedLog = PlainCleaning(plain).run();
            ASSERT_EQ(tableBytes(fused), tableBytes(plain)) << "round " << round << ", run " << run;
            ASSERT_EQ(host.logUtf8(), expectedLog) << "round " << round << ", run " << run;
        }
    }
}

}  // namespace
