#pragma once
// The six charts of the statistics (stats/job_statistics.h): median salary by city, by
// experience and by education, the salary distribution, rows by company type and by industry.
// The statistics window shows them and the report draws them.
//
// Axis labels never overlap whatever size a chart gets: the salary bins' axis labels every k-th
// bin as its width allows, a value axis takes ticks far enough apart for its figures, and a
// bar chart's group axis leaves out labels that would overlap. Every bar's tooltip holds its
// group's whole name and its figure.

#include <QString>

#include "stats/job_statistics.h"

class QChart;

constexpr int kStatisticsChartCount = 6;

// What the window and the report call a chart: its widget name and the file name proposed for
// it (without an extension).
struct StatisticsChartName {
    const char* objectName;
    const char* fileName;
};
StatisticsChartName statisticsChartName(int chart);

// Chart number chart (0 to kStatisticsChartCount - 1) of the figures; the caller owns it.
QChart* makeStatisticsChart(int chart, const JobStatistics& figures);
