#pragma once
// The figures of JobStatistics as one table of texts (GBK), as the statistics window shows,
// copies and saves it. Columns: 维度 分组 条数 有薪资条数 月薪中位数 月薪平均数. After the header
// line comes the line of the whole table (全部), then every group of 城市, 经验, 学历, 公司类型
// and 行业 in the order JobStatistics keeps them, then the bins of 月薪分布, whose lines fill only
// 条数. A median or mean that does not exist is an empty cell.

#include <vector>

#include "stats/job_statistics.h"
#include "text/text.h"

using StatisticsTable = std::vector<std::vector<Text>>;  // lines of 6 cells, the header first

StatisticsTable statisticsTable(const JobStatistics& figures);

// A whole number of yuan in decimal digits, as the table writes it; "" for none.
Text yuanText(const std::optional<double>& yuan);

// Lines of cells separated by tabs, each line ended by "\n" (what a spreadsheet takes from the
// clipboard). A tab or line break inside a cell becomes a space.
Text tabSeparatedText(const StatisticsTable& table);
// RFC 4180 CSV, as the job table's export writes it: cells quoted as needed, lines separated by
// CR LF, none after the last.
Text csvText(const StatisticsTable& table);
