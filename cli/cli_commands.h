#pragma once
// The subcommands of jobcollector-cli, each one job of the window run under a ConsoleHost.
//
// Data files are named as in the window: a bare name (no "/") means that file in the data
// folder, ".txt" added unless the name ends in it; anything else is a path as it stands. Files
// are written as the window writes them: to a temporary file beside the target, synced and
// renamed over it, so a failure leaves the old file whole. A file is replaced without asking
// only when it is the one the command works on (details, clean without -o, dedupe) or with
// --force. A job that is stopped (Ctrl+C, SIGTERM) writes what it has before the command ends.
//
// Each command returns the program's exit status; a failure's reason has gone to standard error.

#include <optional>
#include <string>
#include <vector>

#include "cli/console_host.h"
#include "data/cleaning_rules.h"

enum ExitStatus { kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitStopped = 130 };

struct CliContext {
    ConsoleHost& host;
    std::string dataDirectory;
    // The site the list crawl asks ("search.51job.com"; tests pass a local server).
    std::string searchHost;
    bool force = false;
};

struct CrawlCommand {
    std::vector<std::string> keywords;  // UTF-8
    std::vector<std::string> regions;   // codes
    std::optional<int> pages;
    bool details = false;
    std::string output;  // "" for a name made of the keyword and the time
    bool append = false;
};
int runCrawl(CliContext& context, const CrawlCommand& command);

int runDetails(CliContext& context, const std::string& file);
// Cleans with the chosen rules (by default those chosen in the window, kept in the settings file).
int runClean(CliContext& context, const std::string& file, const std::string& output, const CleaningChoice& rules);
int runDedupe(CliContext& context, const std::string& file);
// Exactly one of csvPath and xlsxPath is given.
int runExport(CliContext& context, const std::string& file, const std::string& csvPath, const std::string& xlsxPath);
int runStats(CliContext& context, const std::string& file, const std::string& csvPath);

// Saved result pages, search answers and archives (files or folders, in order) into the data
// file output; with append, added to the rows it holds. Status 1 when a file could not be read
// (the rows of the others are written all the same).
int runImport(CliContext& context, const std::vector<std::string>& files, const std::string& output, bool append);

// Where a data file named on the command line is: see above.
std::string dataFilePath(const std::string& name, const std::string& dataDirectory);
