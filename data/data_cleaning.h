#pragma once
// Data cleaning: normalises the crawled cells in place (one monthly salary figure, defaults,
// cities, experience, industries, headcounts, job titles) and deletes unusable rows, then logs
// how many rows each rule deleted ("清洗删除：...") and "数据清洗后剩余条数：" with the rows left.

#include <string_view>

#include "data/job_table.h"
#include "host/host.h"

class RegexMatcher;

void cleanJobTable(Host& host, JobTable& table);

// True for a cell in the form cleaning writes its numbers in: [0-9]+(\.[0-9]+)?(e\+[0-9]{3})?
// (7000, 16666.7, 1.25e+006, 3.5). isZero, when given, is set to whether the number is 0.
bool isWrittenNumber(std::string_view cell, bool* isZero = nullptr);

// The rules cleaning applies to single cells, for whatever must agree with cleaning.

// The salary cell as cleaning writes it: one monthly figure in yuan (6-8千/月 gives 7000,
// 15-25万/年 gives 16666.7); a figure cleaning wrote before stays as it is. "" when the figure
// is 0, for which cleaning deletes the row. Runs matcher (its last run is replaced).
Text cleanedSalaryText(RegexMatcher& matcher, const Text& cell);
// The experience cell as cleaning writes it: the years, a range becoming its middle (3-4年经验
// gives 3.5, 无工作经验 and an empty cell 0, a text without 年 ""); a figure cleaning wrote
// before stays as it is.
Text cleanedExperienceText(const Text& cell);
// The industry cut to its first name as cleaning cuts it: before the first "(" when it holds
// one, otherwise before the first "/" (X/Y(Z) gives X/Y). An empty cell stays empty here;
// cleaning writes its default industry into it.
Text industryCut(const Text& cell);
