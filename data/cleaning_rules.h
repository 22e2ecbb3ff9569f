#pragma once
// The rules of cleaning, in the order they act on a row, and the choice of those that run.
//
// A row goes through the rules in this order; a deleting rule that fires ends the row's way. The
// rules that change a cell read it as the rules before them left it. Every rule on (the first
// choice) is the whole cleaning.

#include <array>
#include <string>
#include <vector>

#include "text/text.h"

enum class CleaningRule {
    unreadableSalary,    // delete: no monthly figure in the salary
    salaryFigure,        // convert: the salary becomes its monthly figure in yuan
    defaultCompanySize,  // default: an empty company size becomes 少于50人
    defaultCompanyType,  // default: an empty company type becomes 民营公司
    noHeadcount,         // delete: empty headcount
    noEducation,         // delete: empty education
    educationRecruits,   // delete: the education holds 招
    severalWanted,       // delete: the headcount holds 若干
    cityCut,             // cut: the city without its district
    defaultExperience,   // default: an empty experience reads as 0 years
    experienceYears,     // convert: the experience becomes its years
    defaultIndustry,     // default: an empty industry becomes 计算机软件
    industryCut,         // cut: the industry's first name
    headcountCut,        // cut: the headcount's number
    titleCut,            // cut: the job title's core
};
constexpr int kCleaningRuleCount = 15;

// The rule's name as the window and the report show it (GBK): for deleting rules the words of
// the report line "清洗删除：…".
const Text& cleaningRuleName(CleaningRule rule);
// The rule's name for settings and the command line (ASCII, e.g. "unreadable-salary").
const char* cleaningRuleKey(CleaningRule rule);
// True for the rules that delete rows.
bool cleaningRuleDeletes(CleaningRule rule);
// The column the rule reads and writes (for a deleting rule: the cell that decides).
int cleaningRuleColumn(CleaningRule rule);

inline CleaningRule cleaningRuleAt(int index)
{
    return static_cast<CleaningRule>(index);
}

// Which rules run. The default: all of them.
class CleaningChoice {
public:
    CleaningChoice() { on_.fill(true); }

    bool isOn(CleaningRule rule) const { return on_[static_cast<std::size_t>(rule)]; }
    void set(CleaningRule rule, bool on) { on_[static_cast<std::size_t>(rule)] = on; }
    bool allOn() const;

    // The keys of the rules that are off, comma-separated ("" when every rule is on).
    std::string offKeys() const;
    // Turns off the rules named in keys (comma-separated; blanks around a key ignored) and
    // turns on every other one. False, with the first unknown key in unknown, when a key names
    // no rule; the choice is then unchanged.
    bool setOffKeys(const std::string& keys, std::string* unknown = nullptr);

    // A choice written as on a command line: comma-separated rule keys. "all" is every rule;
    // keys name the rules that run (the others are off), keys with a leading "-" turn rules off
    // (from every rule when no key names rules to run): "-default-industry,-title-cut". False,
    // with the first unknown key in unknown, when an item names no rule; the choice is then
    // unchanged.
    bool setFromList(const std::string& list, std::string* unknown = nullptr);
    // Every rule key, comma-separated, for a usage text.
    static std::string allKeys();

    bool operator==(const CleaningChoice& other) const { return on_ == other.on_; }
    bool operator!=(const CleaningChoice& other) const { return on_ != other.on_; }

private:
    std::array<bool, kCleaningRuleCount> on_;
};
