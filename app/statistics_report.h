#pragma once
// The statistics report as a PDF document (A4): a title page with where the figures come from
// and the headline figures, the six charts drawn as lines and text (not as pictures), and the
// figures table over as many pages as it needs. The texts come from stats/statistics_report.h
// and stats/statistics_table.h, the charts from app/statistics_charts.h. Fonts are embedded.

#include <functional>

#include <QByteArray>

#include "stats/statistics_report.h"
#include "stats/statistics_table.h"

// The PDF's bytes; empty when it could not be drawn or goOn, asked between the parts, said to
// stop. Runs on the window's thread (the charts are widgets' graphics).
QByteArray statisticsReportPdf(const ReportSource& source, const JobStatistics& figures, const StatisticsTable& table,
                               const std::function<bool()>& goOn);
