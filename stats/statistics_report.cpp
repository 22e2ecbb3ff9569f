/*
 * Builds the report's name–value lines as GBK texts: the title page's facts from the source and
 * JobStatistics, and the headline figures. A keyword or region line is left out when its list is
 * empty. A missing figure reads "无" here, whereas the figures table leaves that cell empty.
 */
#include "stats/statistics_report.h"

#include "stats/statistics_table.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kSourceName{"数据来源"};
const GbkLiteral kNewTable{"新表"};
const GbkLiteral kRowsName{"条数"};
const GbkLiteral kStateName{"数据状态"};
const GbkLiteral kCleaned{"清洗后"};
const GbkLiteral kRaw{"原始"};
const GbkLiteral kKeywordsName{"关键词"};
const GbkLiteral kRegionsName{"地区"};
const GbkLiteral kDateName{"日期"};
const GbkLiteral kListSeparator{"、"};

const GbkLiteral kPaidRowsName{"有薪资条数"};
const GbkLiteral kMedianName{"月薪中位数"};
const GbkLiteral kMeanName{"月薪平均数"};
const GbkLiteral kLowerQuartileName{"25%分位"};
const GbkLiteral kUpperQuartileName{"75%分位"};
const GbkLiteral kNone{"无"};

// Puts "、" only between parts: {a, b, c} gives "a、b、c", and a single part gives itself.
Text joined(const std::vector<Text>& parts)
{
    Text out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += kListSeparator.text();
        out += parts[i];
    }
    return out;
}

// Whole yuan, or "无".
Text figureText(const std::optional<double>& yuan)
{
    // yuanText gives an empty text for a missing figure, so the report's "无" has to be chosen
    // here.
    return yuan ? yuanText(yuan) : kNone.text();
}

}  // namespace

std::vector<ReportLine> reportTitleLines(const ReportSource& source, const JobStatistics& figures)
{
    std::vector<ReportLine> lines;
    // A table that was never saved or loaded has no file name, so it is shown as 新表.
    lines.push_back({kSourceName, source.file.empty() ? kNewTable.text() : source.file});
    lines.push_back({kRowsName, text::toText(figures.all.rows)});
    lines.push_back({kStateName, figures.cleanedLooking ? kCleaned.text() : kRaw.text()});
    if (!source.keywords.empty()) lines.push_back({kKeywordsName, joined(source.keywords)});
    if (!source.regions.empty()) lines.push_back({kRegionsName, joined(source.regions)});
    // The date line is always present, even when source.date is empty.
    lines.push_back({kDateName, source.date});
    return lines;
}

std::vector<ReportLine> headlineLines(const JobStatistics& figures)
{
    return {
        {kRowsName, text::toText(figures.all.rows)},
        {kPaidRowsName, text::toText(figures.all.rowsWithSalary)},
        {kMedianName, figureText(figures.all.medianSalary)},
        {kMeanName, figureText(figures.all.meanSalary)},
        {kLowerQuartileName, figureText(figures.lowerQuartileSalary)},
        {kUpperQuartileName, figureText(figures.upperQuartileSalary)},
    };
}
