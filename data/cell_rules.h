#pragma once
// The rules cleaning applies to single cells, in one place for everything that must agree with
// cleaning: the cleaning itself, the statistics and the Excel export.
//
// All texts are GBK. Every function is pure and may run on any thread, except that the salary
// rules run the matcher they are given (its last run is replaced).

#include <optional>
#include <string_view>

#include "text/text.h"

class RegexMatcher;

// True for a cell in the form cleaning writes its numbers in: [0-9]+(\.[0-9]+)?(e\+[0-9]{3})?
// (7000, 16666.7, 1.25e+006, 3.5). isZero, when given, is set to whether the number is 0.
bool isWrittenNumber(std::string_view cell, bool* isZero = nullptr);

// The monthly salary in yuan that a salary text in one of the site's forms stands for, as a
// single-precision figure, or nothing when the text is in none of them. Blanks are ignored,
// full-width digits, point and dashes read as ASCII, "~" and "～" as the range's dash.
//   units: 元 1, 千 and k/K 1,000, 万 10,000, on each bound (8千-1.2万); a low bound without one
//          takes the high bound's (6-8千); no unit at all is yuan
//   periods: /月 or none, /年 (÷ 12), /天 (× 21.75), /小时 (× 174), applied after rounding
//   forms: A-B (the middle), A以下 A及以下 A以上 A及以上 (A), a single amount A; each may end
//          in ·N薪, which leaves the monthly figure as it is
// mixedUnits, when given, is set to whether the text is a range whose bounds carry two
// different units.
std::optional<float> salaryFormFigure(const Text& cell, bool* mixedUnits = nullptr);

// The salary cell as cleaning writes it: one monthly figure in yuan (6-8千/月 gives 7000,
// 15-25万/年 gives 16666.7, 8千-1.2万 gives 10000, 150元/天 gives 3262.5); a figure cleaning
// wrote before stays as it is. "" when the text gives no figure or 0, for which cleaning deletes
// the row.
Text cleanedSalaryText(RegexMatcher& matcher, const Text& cell);

// The experience cell as cleaning converts it: the years, a range becoming its middle (3-4年经验
// gives 3.5, 10年以上经验 10), "no experience needed" in its many words and "under N years"
// 0; a text without 年 gives "". An empty cell gives "" (experienceCellOrDefault fills it first).
// A figure cleaning wrote before stays as it is.
Text experienceYears(const Text& cell);
// The text cleaning reads an empty experience cell as: "0年经验".
const Text& defaultExperience();
// experienceYears with an empty cell read as 0 years: the experience as a full cleaning writes
// it (an empty cell and 无工作经验 give 0).
Text cleanedExperienceText(const Text& cell);

// The cuts. Each returns the cell as it is when its rule does not apply.
// The city without its district: before the first "-".
Text cityCut(const Text& cell);
// The industry cut to its first name: before the first "(" when it holds one, otherwise before
// the first "/" (X/Y(Z) gives X/Y). An empty cell stays empty here.
Text industryCut(const Text& cell);
// The headcount's number: between 招 and 人 when it holds 人 (招3人 gives 3, 3人 "").
Text headcountCut(const Text& cell);
// The job title's core: cut after 师, 生 or 员, or before "(", "-", "（", "/", "*", " " or a
// backslash, every rule tested on the title as it is and the last that applies deciding. The cut
// at a blank is left out where it would leave nothing or a mere grade such as 资深 or 高级
// ("资深 Java 后端开发" stays as it is).
Text titleCut(const Text& cell);
