#pragma once
// What the statistics report says besides its charts, as texts (GBK): the facts of its title
// page and the headline figures. The window's PDF report lays them out; a console can print
// the same lines. The figures table is statisticsTable (stats/statistics_table.h).

#include <string>
#include <vector>

#include "stats/job_statistics.h"
#include "text/text.h"

struct ReportLine {
    Text name;
    Text value;
};

// Where the figures come from, as far as the front end knows it.
struct ReportSource {
    Text file;                  // the data file's name; empty for a table never saved or loaded
    std::vector<Text> keywords;  // the crawls' keywords and region names; empty when not known
    std::vector<Text> regions;
    Text date;                  // when the report is made, as it is to be shown
};

// 数据来源 (the file, or 新表), 条数, 数据状态 (清洗后 or 原始, as the table looks), 关键词 and
// 地区 (only when known, joined by "、"), 日期.
std::vector<ReportLine> reportTitleLines(const ReportSource& source, const JobStatistics& figures);

// 条数, 有薪资条数, 月薪中位数, 月薪平均数, 25%分位, 75%分位 (whole yuan; "无" when there is none).
std::vector<ReportLine> headlineLines(const JobStatistics& figures);
