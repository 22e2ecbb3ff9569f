/*
 * Backs the rule functions and CleaningChoice with one table, kRules, indexed by the CleaningRule
 * value, so its rows must stay in the enum's order. Each row pairs the rule's GBK display name
 * with the ASCII key used in settings and on command lines, whether the rule deletes rows, and the
 * column it reads. CleaningChoice parses and writes comma-separated key lists against the same
 * table. It builds a new on-array and assigns it only after every key in the list has been found.
 */
#include "data/cleaning_rules.h"

#include <cstring>

#include "data/job_table.h"
#include "text/gbk_literal.h"

namespace {

struct RuleInfo {
    GbkLiteral name;
    const char* key;
    bool deletes;
    int column;
};

// Rows are matched to rules by position alone; the array size ties their number to
// kCleaningRuleCount.
const RuleInfo kRules[kCleaningRuleCount] = {
    {GbkLiteral{"薪资无法识别"}, "unreadable-salary", true, JobColumn::salary},
    {GbkLiteral{"薪资换算为月薪（元）"}, "salary-figure", false, JobColumn::salary},
    {GbkLiteral{"公司规模为空填“少于50人”"}, "default-company-size", false, JobColumn::companySize},
    {GbkLiteral{"公司类型为空填“民营公司”"}, "default-company-type", false, JobColumn::companyType},
    {GbkLiteral{"招聘人数为空"}, "no-headcount", true, JobColumn::headcount},
    {GbkLiteral{"学历为空"}, "no-education", true, JobColumn::education},
    {GbkLiteral{"学历含招"}, "education-recruits", true, JobColumn::education},
    {GbkLiteral{"招聘人数若干"}, "several-wanted", true, JobColumn::headcount},
    {GbkLiteral{"工作城市去掉区县"}, "city-cut", false, JobColumn::workCity},
    {GbkLiteral{"工作经验为空记为0年"}, "default-experience", false, JobColumn::experience},
    {GbkLiteral{"工作经验换算为年数"}, "experience-years", false, JobColumn::experience},
    {GbkLiteral{"公司行业为空填“计算机软件”"}, "default-industry", false, JobColumn::industry},
    {GbkLiteral{"公司行业只留第一项"}, "industry-cut", false, JobColumn::industry},
    {GbkLiteral{"招聘人数只留数字"}, "headcount-cut", false, JobColumn::headcount},
    {GbkLiteral{"职位名称只留核心"}, "title-cut", false, JobColumn::jobTitle},
};

const RuleInfo& info(CleaningRule rule)
{
    return kRules[static_cast<int>(rule)];
}

std::string trimmed(const std::string& s)
{
    // Trims spaces and tabs only; a key made only of blanks becomes empty, and the parsers skip
    // it.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

const Text& cleaningRuleName(CleaningRule rule)
{
    return info(rule).name.text();
}

const char* cleaningRuleKey(CleaningRule rule)
{
    return info(rule).key;
}

bool cleaningRuleDeletes(CleaningRule rule)
{
    return info(rule).deletes;
}

int cleaningRuleColumn(CleaningRule rule)
{
    return info(rule).column;
}

bool CleaningChoice::allOn() const
{
    for (bool on : on_) {
        if (!on) return false;
    }
    return true;
}

std::string CleaningChoice::offKeys() const
{
    // Keys come out in table order, and the output is accepted back by setOffKeys.
    std::string keys;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        if (on_[static_cast<std::size_t>(i)]) continue;
        if (!keys.empty()) keys += ',';
        keys += kRules[i].key;
    }
    return keys;
}

bool CleaningChoice::setOffKeys(const std::string& keys, std::string* unknown)
{
    std::array<bool, kCleaningRuleCount> on;
    on.fill(true);
    std::size_t start = 0;
    // The <= allows one more pass after a trailing comma or on an empty string. The empty item
    // that pass reads is skipped, so "" turns every rule on.
    while (start <= keys.size()) {
        std::size_t end = keys.find(',', start);
        if (end == std::string::npos) end = keys.size();
        const std::string key = trimmed(keys.substr(start, end - start));
        if (!key.empty()) {
            int found = -1;
            for (int i = 0; i < kCleaningRuleCount; ++i) {
                // A key repeated in the list just turns the same rule off again.
                if (key == kRules[i].key) found = i;
            }
            if (found < 0) {
                if (unknown) *unknown = key;
                return false;
            }
            on[static_cast<std::size_t>(found)] = false;
        }
        start = end + 1;
    }
    // Assigned only once the whole list has parsed, so a failure leaves the choice as it was.
    on_ = on;
    return true;
}

namespace {

int ruleIndex(const std::string& key)
{
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        if (key == kRules[i].key) return i;
    }
    return -1;
}

}  // namespace

bool CleaningChoice::setFromList(const std::string& list, std::string* unknown)
{
    std::array<bool, kCleaningRuleCount> named{};
    std::array<bool, kCleaningRuleCount> off{};
    bool anyNamed = false;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = trimmed(list.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        // "all" names every rule, so "all,-title-cut" runs every rule except title-cut, the same
        // as "-title-cut" alone.
        if (item == "all") {
            named.fill(true);
            anyNamed = true;
            continue;
        }
        // A leading '-' turns a rule off; blanks after it are trimmed, so "- title-cut" works too.
        const bool turnOff = item[0] == '-';
        if (turnOff) item = trimmed(item.substr(1));
        const int i = ruleIndex(item);
        if (i < 0) {
            if (unknown) *unknown = item;
            return false;
        }
        if (turnOff) {
            off[static_cast<std::size_t>(i)] = true;
        } else {
            named[static_cast<std::size_t>(i)] = true;
            anyNamed = true;
        }
    }
    // Turning a rule off wins over naming it, whatever the order: "title-cut,-title-cut" leaves
    // every rule off. When no rule is named, every rule that is not turned off runs.
    for (std::size_t i = 0; i < on_.size(); ++i) on_[i] = (!anyNamed || named[i]) && !off[i];
    return true;
}

std::string CleaningChoice::allKeys()
{
    std::string keys;
    for (const RuleInfo& rule : kRules) {
        if (!keys.empty()) keys += ',';
        keys += rule.key;
    }
    return keys;
}
