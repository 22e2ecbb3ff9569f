#pragma once
// The user's choices for crawling (采集设置), as plain values. The window keeps them in its settings
// file (~/.config/jobcollector/jobcollector.conf, section [crawl]; [history] for the history
// server); the command line reads the same file and lets its options override them. Jobs receive
// them through the Host and never read the settings file themselves, so tests pass values in.
//
// The defaults are the first-run choices: Shandong alone, every page, 3 s between result pages.

#include <string>
#include <vector>

struct CrawlSettings {
    // Region codes the search address carries ("120000" is 山东省), crawled in this order.
    std::vector<std::string> regions{"120000"};
    // Result pages per keyword and region at most; 0 means all.
    int maxPages = 0;
    // Pause after each result page (at least 1000 ms) and between posting pages.
    int listDelayMs = 3000;
    int detailDelayMs = 0;
    // Posting pages in flight at once (1 to 4).
    int detailConcurrency = 1;
    // Further tries of a request that failed for a passing reason (0 to 5).
    int retries = 3;
    // "" for a direct connection, else an http://, https:// or socks5:// address.
    std::string proxy;
    bool ignoreCertificateErrors = false;
    // The shared history server's connection string; "" keeps the history in the data folder.
    std::string historyServer;
};
