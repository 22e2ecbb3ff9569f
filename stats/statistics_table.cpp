/*
 * Turns JobStatistics into the six-column text table, then writes that table out as tab-separated
 * or CSV text. statisticsTable lays down the header, then the 全部 line, then each dimension's
 * groups through addGroup, and finally the salary bins. yuanText formats every median and mean, so
 * a missing one becomes an empty cell. tabSeparatedText and csvText only read the finished table.
 */
#include "stats/statistics_table.h"

#include <cmath>
#include <cstdio>

#include "data/csv_export.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kHeader[] = {
    GbkLiteral{"维度"},       GbkLiteral{"分组"},       GbkLiteral{"条数"},
    GbkLiteral{"有薪资条数"}, GbkLiteral{"月薪中位数"}, GbkLiteral{"月薪平均数"},
};
const GbkLiteral kAllDimension{"全部"};
const GbkLiteral kCityDimension{"城市"};
const GbkLiteral kExperienceDimension{"经验"};
const GbkLiteral kEducationDimension{"学历"};
const GbkLiteral kCompanyTypeDimension{"公司类型"};
const GbkLiteral kIndustryDimension{"行业"};
const GbkLiteral kSalaryBinDimension{"月薪分布"};

const char kTab = '\t';
const char kLineEnd = '\n';
const char* const kCsvLineBreak = "\r\n";

// Makes one line per group: the dimension, the group name, both row counts and the two salaries,
// with any missing salary left as an empty cell.
void addGroup(StatisticsTable& table, const Text& dimension, const GroupFigures& g)
{
    table.push_back({dimension, g.name, text::toText(g.rows), text::toText(g.rowsWithSalary), yuanText(g.medianSalary),
                     yuanText(g.meanSalary)});
}

}  // namespace

Text yuanText(const std::optional<double>& yuan)
{
    if (!yuan) return Text();
    // 400 bytes hold any finite double printed with "%.0f": the largest has 309 digits, and a sign
    // and the terminator still fit.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", *yuan);
    return buffer;
}

StatisticsTable statisticsTable(const JobStatistics& figures)
{
    StatisticsTable table;
    std::vector<Text> header;
    for (const GbkLiteral& title : kHeader) header.push_back(title);
    table.push_back(std::move(header));
    addGroup(table, kAllDimension, figures.all);
    // Experience comes second here, although JobStatistics declares it last; within each dimension
    // the groups keep JobStatistics' order.
    const std::pair<const GbkLiteral*, const std::vector<GroupFigures>*> dimensions[] = {
        {&kCityDimension, &figures.cities},          {&kExperienceDimension, &figures.experienceGroups},
        {&kEducationDimension, &figures.educations}, {&kCompanyTypeDimension, &figures.companyTypes},
        {&kIndustryDimension, &figures.industries},
    };
    for (const auto& [dimension, groups] : dimensions) {
        for (const GroupFigures& g : *groups) addGroup(table, *dimension, g);
    }
    for (const SalaryBin& bin : figures.salaryBins) {
        // Bin lines fill only 条数; the three empty cells keep every line at six cells, like the
        // header.
        table.push_back({kSalaryBinDimension, bin.name, text::toText(bin.rows), Text(), Text(), Text()});
    }
    return table;
}

Text tabSeparatedText(const StatisticsTable& table)
{
    Text out;
    for (const std::vector<Text>& line : table) {
        for (std::size_t c = 0; c < line.size(); ++c) {
            if (c > 0) out += kTab;
            // Tabs and line breaks are ASCII bytes, never the second byte of a GBK character.
            for (const char byte : line[c]) out += byte == kTab || byte == '\r' || byte == '\n' ? ' ' : byte;
        }
        out += kLineEnd;
    }
    return out;
}

Text csvText(const StatisticsTable& table)
{
    Text out;
    for (std::size_t l = 0; l < table.size(); ++l) {
        // The break goes before every line except the first, so the text ends without one.
        if (l > 0) out += kCsvLineBreak;
        for (std::size_t c = 0; c < table[l].size(); ++c) {
            if (c > 0) out += ',';
            appendCsvField(out, table[l][c]);
        }
    }
    return out;
}
