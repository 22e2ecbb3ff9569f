#pragma once
// The crawl choices kept between runs: QSettings in INI form in the folder of the organisation
// and application "jobcollector" (~/.config/jobcollector/jobcollector.conf), the same file and
// keys the program without a window reads (settings/crawl_settings_file.h).

#include <QString>

#include "host/crawl_settings.h"

// The choices in the settings file, within their ranges; the first-run ones for what it lacks.
CrawlSettings loadCrawlSettings();
// Writes the choices; false with a reason when the file cannot be written.
bool storeCrawlSettings(const CrawlSettings& settings, QString& reason);
// "山东省" or "北京、上海、广东省": the regions of the choices by name.
QString regionNames(const CrawlSettings& settings);
