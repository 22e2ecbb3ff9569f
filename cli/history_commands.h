#pragma once
// jobcollector-cli history: the crawl history the window and the command line write (history.sqlite
// in the data folder, or the shared server of 采集设置).
//   history list                   every crawl, newest first, one line each, tab-separated
//   history export --keyword K [--new-since DATE] --csv|--xlsx PATH
//                                  the postings the crawls of keyword K saw (those first seen at or
//                                  after DATE, local time, with --new-since), as the export writes
//                                  a table

#include <string>

#include "cli/cli_commands.h"

int runHistoryList(CliContext& context);

struct HistoryExportCommand {
    std::string keyword;   // UTF-8
    std::string newSince;  // "YYYY-MM-DD[ HH:MM[:SS]]", local time; "" for every posting
    std::string csvPath;
    std::string xlsxPath;  // exactly one of the two paths is given
};
int runHistoryExport(CliContext& context, const HistoryExportCommand& command);
