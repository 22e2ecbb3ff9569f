// Model check of cleaning: the one walk that applies the rules row by row, against the nine
// passes written out plainly, each a walk of its own over the whole table that deletes a row the
// moment its rule says so and examines the same index again. The salary forms of today's site
// and the other boards are read by a second reader of their own here (std::regex over UTF-8),
// where the older pages' patterns give no figure or read a range of two units.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "data/data_cleaning.h"
#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"
#include "text/extract.h"
#include "text/regex_matcher.h"
#include "text/gbk_codec.h"
#include "text/text.h"

namespace {

// Counts a substring as present only when text::find gives a positive result; zero or below means
// absent.
bool contains(const Text& t, const Text& what)
{
    return text::find(t, what) > 0;
}

// A number in the form cleaning writes; such salary and experience cells stay as they are.
bool writtenNumber(const Text& t)
{
    // Whole-cell match: 7000, 16666.7 and 1.25e+006 qualify. 7000. has no digit after the dot and
    // 1e+6 has an exponent that is not three digits, so neither qualifies and both are parsed as
    // salary text.
    static const std::regex form("[0-9]+(\\.[0-9]+)?(e\\+[0-9]{3})?");
    return std::regex_match(t, form);
}

// Reference cleaner. Each rule is a separate walk over the whole table, in the fixed order of
// run(), and the fused cleaner's single walk must give the same bytes and the same log. It writes
// into the table it is given and counts deletions per reason.
class PlainCleaning {
public:
    PlainCleaning(JobTable& table, const CleaningChoice& choice) : t_(table), c_(choice) {}

    // The log lines cleaning writes.
    std::vector<std::string> run()
    {
        // Salary goes first, so a row with an unreadable salary is counted under that reason even
        // when a later rule would also drop it.
        pass([this](int i) { return salary(i); });
        // Defaults fill only empty cells, and only when their rule is on. These passes never
        // delete.
        pass([this](int i) {
            if (on(CleaningRule::defaultCompanySize) && cell(i, 3).empty()) t_.setCellText(i, 3, gbk("少于50人"));
            return false;
        });
        pass([this](int i) {
            if (on(CleaningRule::defaultCompanyType) && cell(i, 4).empty()) t_.setCellText(i, 4, gbk("民营公司"));
            return false;
        });
        // Runs before the headcount cut in the eighth pass, so the emptiness and 若干 checks see the
        // raw cell. 招若干人 still shows 若干, and 人, which the cut would empty, is kept.
        pass([this](int i) { return headcountAndEducation(i); });
        // With cityCut on, 济南-历下区 becomes 济南 and -x becomes empty.
        pass([this](int i) {
            const Text city = cell(i, 7);
            if (on(CleaningRule::cityCut) && contains(city, "-")) t_.setCellText(i, 7, text::textBefore(city, "-"));
            return false;
        });
        pass([this](int i) { return experience(i); });
        pass([this](int i) { return industry(i); });
        // With headcountCut on, 招3人 becomes 3. A cell such as 3人, which has no 招, comes out empty,
        // as the cleaning tests expect.
        pass([this](int i) {
            const Text headcount = cell(i, 5);
            if (on(CleaningRule::headcountCut) && contains(headcount, gbk("人")))
                t_.setCellText(i, 5, text::textBetween(headcount, gbk("招"), gbk("人")));
            return false;
        });
        // jobTitle always returns false, so this pass never deletes. The && only skips it when
        // titleCut is off.
        pass([this](int i) { return on(CleaningRule::titleCut) && jobTitle(i); });
        // These two arrays share their indices with deleted_ and drop(): 0 unreadable salary, 1
        // empty headcount, 2 empty education, 3 education holding 招, 4 若干.
        const char* names[] = {"薪资无法识别", "招聘人数为空", "学历为空", "学历含招", "招聘人数若干"};
        const CleaningRule rules[] = {CleaningRule::unreadableSalary, CleaningRule::noHeadcount,
                                      CleaningRule::noEducation, CleaningRule::educationRecruits,
                                      CleaningRule::severalWanted};
        std::string report;
        for (int k = 0; k < 5; ++k) {
            if (!on(rules[k])) continue;
            // Only deleting rules that are on are listed, in this fixed order, each with its count
            // even when that count is zero. The first entry takes the 清洗删除： prefix and the rest
            // are joined by a full-width comma.
            report += report.empty() ? "清洗删除：" : "，";
            report += names[k] + std::to_string(deleted_[k]) + "条";
        }
        std::vector<std::string> log;
        // With no deleting rule on, the report line is left out, but the remaining count is always
        // logged.
        if (!report.empty()) log.push_back(report);
        log.push_back("数据清洗后剩余条数：" + std::to_string(t_.rowCount()));
        return log;
    }

private:
    template <typename Rule>
    void pass(Rule rule)
    {
        // rowCount() is read again on each turn. After a deletion, i stays put so the row that
        // moved up into i is examined too; without this, one of two adjacent rows to delete would
        // be skipped.
        for (int i = 0; i < t_.rowCount();) {
            if (rule(i)) {
                t_.deleteRow(i);
            } else {
                ++i;
            }
        }
    }

    Text cell(int row, int column) const { return t_.cellText(row, column); }
    bool on(CleaningRule rule) const { return c_.isOn(rule); }

    // Counts the row under reason kind and returns true so that pass() deletes it.
    bool drop(int kind)
    {
        ++deleted_[kind];
        return true;
    }

    bool salary(int i)
    {
        const Text t = cell(i, 1);
        // Numbers already in the written form are left untouched, so a second run changes nothing.
        // Only a zero among them (0, 0.0) is dropped, and only when unreadableSalary is on.
        if (writtenNumber(t)) return std::strtod(t.c_str(), nullptr) == 0 && on(CleaningRule::unreadableSalary) ? drop(0) : false;
        // The forms read here where the older patterns give nothing, and for a range of two units.
        bool mixed = false;
        // mixed comes back true for a range whose two ends carry different units.
        const std::optional<float> form = formFigure(text::toUtf8(t), mixed);
        float s = oldFigure(t);
        // The newer reading replaces the older one when the older gives no figure or when the
        // units differ. For 8千-1.2万/月, the older pattern has a single unit group, after the second
        // number, so it would scale both ends by 万. formFigure instead gives (8000 + 12000) / 2 =
        // 10000.
        if ((mixed || !(std::fabs(static_cast<double>(s)) > 1e-7)) && form) s = *form;
        // A figure within 1e-7 of zero counts as unreadable. The row is dropped if that rule is
        // on; otherwise the cell keeps its text.
        if (!(std::fabs(static_cast<double>(s)) > 1e-7)) return on(CleaningRule::unreadableSalary) ? drop(0) : false;
        // The cell is rewritten as a monthly figure only when salaryFigure is on.
        if (on(CleaningRule::salaryFigure)) t_.setCellText(i, 1, text::toText(s));
        return false;
    }

    // Reads the older forms on GBK text. 1千以下/月 gives 1 * 1000 = 1000, and 6-8千/月 gives (6 + 8) /
    // 2 * 1000 = 7000. A yearly figure is divided by 12 after rounding, so 15-25万/年 gives 200000 /
    // 12, written as 16666.7.
    float oldFigure(const Text& t)
    {
        float s;
        if (contains(t, gbk("以下"))) {
            matcher_.execute(gbk("(.*?)(千|万)以下/(月|年)"), t);
            const float v = text::toFloat(matcher_.groupText(1, 1));
            const double k = matcher_.groupText(1, 2) == gbk("千") ? 1000 : 10000;
            s = static_cast<float>(text::roundNumber(static_cast<double>(v) * k));
            if (matcher_.groupText(1, 3) == gbk("年")) s = static_cast<float>(static_cast<double>(s) / 12);
        } else {
            matcher_.execute(gbk("(.*?)\\-(.*?)(千|万)/(月|年)"), t);
            // Both ends pass through 32-bit floats before being widened, which is why
            // 2.6654-3.5031万/年 comes out as 2570.17 and not the double-precision value.
            const float lo = text::toFloat(matcher_.groupText(1, 1));
            const float hi = text::toFloat(matcher_.groupText(1, 2));
            const double m = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;
            const double k = matcher_.groupText(1, 3) == gbk("千") ? 1000 : 10000;
            s = static_cast<float>(text::roundNumber(m * k));
            if (matcher_.groupText(1, 4) == gbk("年")) s = static_cast<float>(static_cast<double>(s) / 12);
        }
        return s;
    }

    // The forms of today's site and the other boards, read from UTF-8 with std::regex.
    static std::optional<float> formFigure(std::string t, bool& mixed)
    {
        // Normalizes first. ASCII, tab and ideographic blanks are removed; full-width digits, dot,
        // slash and k become ASCII; and －, ～ and ~ become '-'. So １－１．５万 reads as 1-1.5万.
        const std::pair<const char*, const char*> maps[] = {
            {"　", ""}, {" ", ""}, {"\t", ""}, {"０", "0"}, {"１", "1"}, {"２", "2"}, {"３", "3"}, {"４", "4"},
            {"５", "5"}, {"６", "6"}, {"７", "7"}, {"８", "8"}, {"９", "9"}, {"．", "."}, {"－", "-"}, {"～", "-"},
            {"~", "-"}, {"ｋ", "k"}, {"Ｋ", "k"}, {"K", "k"}, {"／", "/"}};
        for (const auto& [from, to] : maps) {
            const std::string f = from;
            // Each pattern is replaced everywhere, searching again from the start each time. No
            // replacement text contains its own pattern, so the loop ends.
            for (std::size_t at; (at = t.find(f)) != std::string::npos;) t.replace(at, f.size(), to);
        }
        static const std::string num = "([0-9]+(?:\\.[0-9]+)?)";
        static const std::string unit = "(元|千|万|k)?";
        static const std::string per = "(?:/(月|年|天|小时))?";
        // A trailing bonus note such as ·13薪 is accepted and ignored.
        static const std::string tail = "(?:·[0-9]+薪)?";
        static const std::regex range("^" + num + unit + "-" + num + unit + per + tail + "$");
        // The period may stand before or after 以上 or 以下 (500元/天以上, 1万以下/年), and 及 is allowed. The
        // bound itself becomes the figure in both directions.
        static const std::regex bound("^" + num + unit + per + "(?:及)?以(?:上|下)" + per + tail + "$");
        static const std::regex single("^" + num + unit + per + tail + "$");
        // Yuan per unit: 元 is 1, 万 is 10000, and 千 or k is 1000. No unit gives 0, which each
        // branch resolves on its own.
        auto yuan = [](const std::string& u) { return u == "元" ? 1.0 : u == "万" ? 10000.0 : u.empty() ? 0.0 : 1000.0; };
        std::smatch m;
        double value;
        std::string period;
        mixed = false;
        if (std::regex_match(t, m, range)) {
            double lowUnit = yuan(m[2]);
            double highUnit = yuan(m[4]);
            // A unit on the low end only (8千-12) is refused, and a range with no unit at all is
            // read in yuan. A low end with no unit takes the high end's unit, so 6-8千 gives 7000.
            if (highUnit == 0 && lowUnit != 0) return std::nullopt;
            if (highUnit == 0) highUnit = 1;
            if (lowUnit == 0) lowUnit = highUnit;
            const double lo = text::toFloat(m[1].str());
            const double hi = text::toFloat(m[3].str());
            mixed = lowUnit != highUnit;
            // With mixed units, each end is scaled before the mean is taken: 8千-1.2万 gives (8000 +
            // 12000) / 2 = 10000.
            value = mixed ? (lo * lowUnit + hi * highUnit) / 2 : (lo + hi) / 2 * highUnit;
            period = m[5];
        } else if (std::regex_match(t, m, bound)) {
            // A period both before and after the bound word is refused.
            if (m[3].matched && m[4].matched) return std::nullopt;
            const double u = yuan(m[2]);
            value = static_cast<double>(text::toFloat(m[1].str())) * (u == 0 ? 1 : u);
            period = m[3].matched ? m[3].str() : m[4].str();
        } else if (std::regex_match(t, m, single)) {
            const double u = yuan(m[2]);
            value = static_cast<double>(text::toFloat(m[1].str())) * (u == 0 ? 1 : u);
            period = m[3];
        } else {
            return std::nullopt;
        }
        // Rounding comes before the period. A day is multiplied by 21.75 and an hour by 174, so
        // 150元/天 gives 3262.5 and 20元/小时 gives 3480. A month, or no period, is taken as monthly.
        float s = static_cast<float>(text::roundNumber(value));
        if (period == "年") s = static_cast<float>(static_cast<double>(s) / 12);
        if (period == "天") s = static_cast<float>(static_cast<double>(s) * 21.75);
        if (period == "小时") s = static_cast<float>(static_cast<double>(s) * 174);
        return s;
    }

    // The checks run in this order and the first that applies takes the row. An empty headcount
    // with an empty education counts as no headcount, while 若干 with an empty education counts as
    // no education.
    bool headcountAndEducation(int i)
    {
        const Text a = cell(i, 5);
        const Text b = cell(i, 6);
        if (on(CleaningRule::noHeadcount) && a.empty()) return drop(1);
        if (on(CleaningRule::noEducation) && b.empty()) return drop(2);
        if (on(CleaningRule::educationRecruits) && contains(b, gbk("招"))) return drop(3);
        if (on(CleaningRule::severalWanted) && contains(a, gbk("若干"))) return drop(4);
        return false;
    }

    bool experience(int i)
    {
        Text t = cell(i, 12);
        // Cells already in the written form (0, 3.5, 10) stay, so a second run leaves them alone.
        if (writtenNumber(t)) return false;
        // The default fills an empty cell before the years rule reads it, so with both rules on an
        // empty cell ends as 0.
        if (on(CleaningRule::defaultExperience) && t.empty()) t = gbk("0年经验");
        if (on(CleaningRule::experienceYears)) t = years(t);
        // The cell is written back even when neither rule changed it.
        t_.setCellText(i, 12, t);
        return false;
    }

    static Text years(Text t)
    {
        if (t.empty()) return t;
        std::string u = text::toUtf8(t);
        // Blanks are stripped only from the UTF-8 copy used for the no-experience test. The GBK
        // text cut below keeps them.
        for (std::size_t at; (at = u.find_first_of(" \t")) != std::string::npos;) u.erase(at, 1);
        for (std::size_t at; (at = u.find("　")) != std::string::npos;) u.erase(at, 3);
        // No-experience phrases, and any N年以下 or N年以内 that has digits, mean 0 years. A bare 年以下
        // with no digit is not matched.
        static const std::regex none("^(无工作经验|无需经验|无经验|经验不限|不限|在校生/应届生|在校/应届|应届生|应届毕业生|(?:[0-9.]|０|１|２|３|４|５|６|７|８|９)+年以(?:下|内)(?:经验)?)$");
        if (std::regex_match(u, none)) return "0";
        if (t == gbk("无工作经验")) t = gbk("0年经验");
        // The text before 年 is kept, so 10年以上经验 gives 10 and 1年经验 gives 1.
        t = text::textBefore(t, gbk("年"));
        // A range becomes the mean of the numbers around the dash, written from a double: 3-4
        // gives 3.5 and 5-7 gives 6.
        if (contains(t, "-")) {
            const int lo = text::toInt(text::textBefore(t, "-"));
            const int hi = text::toInt(text::textAfter(t, "-"));
            t = text::toText((static_cast<double>(lo) + static_cast<double>(hi)) / 2);
        }
        return t;
    }

    bool industry(int i)
    {
        const Text t = cell(i, 11);
        // The default is written to the cell, but t keeps the empty text, so the cuts below find
        // nothing to cut.
        if (on(CleaningRule::defaultIndustry) && t.empty()) t_.setCellText(i, 11, gbk("计算机软件"));
        if (!on(CleaningRule::industryCut)) return false;
        // Both cuts start from the original text and the later one wins. A/B(C) becomes A and then
        // A/B; A(B/C) becomes A(B and then A. The full-width （ is never cut.
        if (contains(t, "/")) t_.setCellText(i, 11, text::textBefore(t, "/"));
        if (contains(t, "(")) t_.setCellText(i, 11, text::textBefore(t, "("));
        return false;
    }

    bool jobTitle(int i)
    {
        const Text t = cell(i, 10);
        // Each marker found rewrites the cell from the original title, not from the previous
        // rule's result, so the last marker found decides. 设计师助理(实习生) goes through 设计师 and
        // 设计师助理(实习生, and ends as 设计师助理.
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
        // A cut at a blank that would leave nothing or a mere grade is left out.
        if (!rule("/", "") && !rule("*", "") && contains(t, " ")) {
            const std::string before = text::toUtf8(text::textBefore(t, " "));
            // The blank cut is skipped when the text before the first blank is empty or one of
            // these grade words, as in 高级 Java.
            static const std::regex grade("^(|资深|高级|中级|初级|首席|实习|急招|Senior|senior|Junior|junior|Sr\\.|Jr\\.)$");
            if (!std::regex_match(before, grade)) rule(" ", "");
        }
        rule("\\", "");
        return false;
    }

    // The table is cleaned in place and must outlive this object.
    JobTable& t_;
    // Held by value, so the run keeps the rules it was constructed with.
    const CleaningChoice c_;
    // Reused by oldFigure; its groups are read right after each execute.
    RegexMatcher matcher_;
    // Deletion counts per reason, indexed like names and rules in run().
    int deleted_[5] = {};
};

// Random rows from the cells that steer each rule, with generated salaries and titles.
class RowMaker {
public:
    // A fixed seed, so every run of the test sees the same rows.
    explicit RowMaker(unsigned seed) : random_(seed) {}

    Utf8Row row()
    {
        // Thirteen UTF-8 cells in the cleaner's column order. Each pool mixes cells that are kept,
        // changed or deleted, including full-width, blank-padded and already cleaned values.
        Utf8Row r(13);
        r[0] = pick({"03-15", "", "昨天"});
        // A third of the salaries are generated; the rest come from fixed forms that the readers
        // either handle or refuse.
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
                                          "0.0",
                                          "1-1.5万",
                                          "8千-1.2万",
                                          "8千-1.2万/月",
                                          "8千-1.2万/年",
                                          "6-8千",
                                          "1-1.5万·13薪",
                                          "3千及以下",
                                          "15k-30k",
                                          "20-40K·16薪",
                                          "20元/小时",
                                          "1万以上",
                                          "500元/天以上",
                                          "１－１．５万",
                                          "6 - 8 千/月",
                                          "　6-8千/月",
                                          "6～8千/月",
                                          "薪资面议",
                                          "8千-12",
                                          "1.5千-1万/月·14薪",
                                          "约6-8千/月"});
        r[2] = "公司" + std::to_string(random_() % 5);
        r[3] = pick({"", "50-150", "少于50"});
        r[4] = pick({"", "民营公司", "合资"});
        r[5] = pick({"", "招3人", "3人", "招若干人", "若干", "5", "招10人", "人"});
        r[6] = pick({"", "本科", "招2人", "大专", "本科", "硕士"});
        r[7] = pick({"济南-历下区", "青岛", "-x", "", "a-b-c"});
        r[8] = "https://jobs.51job.com/" + std::to_string(random_() % 7) + ".html";
        r[9] = pick({"", "https://c/1-2"});
        // Titles and industries are glued from zero to four fragments, so markers can combine in
        // any order and repeat.
        r[10] = fragments({"工程", "师", "生", "员", "(", "-", "（", "/", "*", " ", "\\", "A", "助理", "资深", "高级", "Java"});
        r[11] = random_() % 2
                    ? pick({"计算机软件/硬件", "互联网(电子商务)", "A(B/C)", "A/B(C)", "", "教育（培训）", "医疗"})
                    : fragments({"A", "/", "(", "B", "）"});
        r[12] = pick({"无工作经验", "", "1年经验", "3-4年经验", "5-7年经验", "10年以上经验", "在校生/应届生", "1-2年",
                      "３-４年经验", " 2-3年", "1-3-5年经验", "0", "3.5", "10", "-年", "无需经验", "经验不限",
                      "不限", "1年以下", "3年以内经验", "5年及以上", "应届毕业生", "在校/应届", " 无经验 ", "年以下"});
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
        // A number from 0 to 199; half the time it gets a fraction of up to four digits, such as
        // .57 or .1234.
        auto number = [this] {
            std::string n = std::to_string(random_() % 200);
            if (random_() % 2) n += "." + std::to_string(random_() % 10000);
            return n;
        };
        const std::string unit = pick({"千", "万", "k", "元", ""});
        const std::string per = pick({"/月", "/年", "/天", "/小时", ""});
        const std::string tail = random_() % 5 == 0 ? "·13薪" : "";
        // Case 0 is a bound, case 1 puts a unit on the low end, case 2 is a single figure, and
        // cases 3 and 4 put a unit after the high end only.
        switch (random_() % 5) {
        case 0: return number() + unit + pick({"以下", "以上", "及以下", "及以上"}) + per + tail;
        case 1: return number() + pick({"千", "万", "k", ""}) + "-" + number() + unit + per + tail;
        case 2: return number() + unit + per + tail;
        default: return number() + "-" + number() + unit + per + tail;
        }
    }

    std::mt19937 random_;
};

// Every rule on, then random rules off (a run with rules off is the plain passes without them).
TEST(DataCleaningModel, OneWalkEqualsNinePlainPasses)
{
    std::mt19937 switches(7);
    RowMaker maker(20260512);
    std::mt19937 sizes(99);
    for (int round = 0; round < 300; ++round) {
        // Tables of 0 to 39 rows, so the empty table is included.
        const int rows = static_cast<int>(sizes() % 40);
        JobTable fused;
        JobTable plain;
        for (int i = 0; i < rows; ++i) {
            const Utf8Row row = maker.row();
            addRow(fused, row);
            addRow(plain, row);
        }
        CleaningChoice choice;
        // Even rounds keep the default choice. Odd rounds turn each rule on with a chance of two
        // in three.
        if (round % 2 == 1) {
            for (int k = 0; k < kCleaningRuleCount; ++k) choice.set(cleaningRuleAt(k), switches() % 3 != 0);
        }
        // Twice: a cleaned table cleaned again.
        for (int run = 0; run < 2; ++run) {
            FakeHost host;
            // The preview runs on the same table before the clean, and its row and deletion counts
            // must match what the clean then does. The last argument runs from 1 to 3 across
            // rounds.
            const std::optional<CleaningEffects> preview = previewCleaning(fused, choice, nullptr, 1 + round % 3);
            const int before = fused.rowCount();
            cleanJobTable(host, fused, choice);
            ASSERT_TRUE(preview);
            ASSERT_EQ(preview->rows, before);
            ASSERT_EQ(preview->deleted, before - fused.rowCount());
            // The plain model cleans its own copy of the rows with the same choice, and its table
            // and log must equal the fused result byte for byte.
            const std::vector<std::string> expectedLog = PlainCleaning(plain, choice).run();
            ASSERT_EQ(tableBytes(fused), tableBytes(plain)) << "round " << round << ", run " << run;
            ASSERT_EQ(host.logUtf8(), expectedLog) << "round " << round << ", run " << run;
        }
    }
}

}  // namespace
