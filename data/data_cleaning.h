#pragma once
// Data cleaning: normalises the crawled cells in place (one monthly salary figure, defaults,
// cities, experience, industries, headcounts, job titles) and deletes unusable rows, by the rules
// of data/cleaning_rules.h in their order, then logs how many rows each deleting rule that ran
// deleted ("清洗删除：...") and "数据清洗后剩余条数：" with the rows left.
//
// A preview tells, without changing the table, how many rows each rule would delete or change
// and shows a few of them.

#include <array>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include "data/cleaning_rules.h"
#include "data/job_table.h"
#include "host/host.h"

// Cleans the table with the chosen rules (by default all of them).
void cleanJobTable(Host& host, JobTable& table, const CleaningChoice& choice = CleaningChoice());

// What one rule does to a table: the rows it deletes or changes, and the first few of them with
// different texts as (cell before, cell after); after is "" for a deleted row.
struct RuleEffect {
    int rows = 0;
    std::vector<std::pair<Text, Text>> examples;
};

// What a cleaning would do to a table. The rules that are on act as in a cleaning; a rule that
// is off counts the rows it would delete or change where it stands, but leaves them as they are
// for the rules after it.
struct CleaningEffects {
    int rows = 0;     // rows looked at
    int deleted = 0;  // rows the chosen rules delete
    std::array<RuleEffect, kCleaningRuleCount> rules;

    const RuleEffect& of(CleaningRule rule) const { return rules[static_cast<std::size_t>(rule)]; }
    // The deleting rule that is on and deletes most rows (the first of equals).
    CleaningRule mostDeleting(const CleaningChoice& choice) const;

    void beginRow() { ++rows; }
    void rowDeleted() { ++deleted; }
    void note(CleaningRule rule, const Text& before, const Text& after);
    // Adds the effects on the rows after these.
    void add(const CleaningEffects& later);
};

// Works out what cleaning the table with the chosen rules would do, on `threads` threads (the
// table must not change meanwhile). Nothing when *cancel became true before the end.
std::optional<CleaningEffects> previewCleaning(const JobTable& table, const CleaningChoice& choice,
                                               const std::atomic<bool>* cancel = nullptr, int threads = 2);
