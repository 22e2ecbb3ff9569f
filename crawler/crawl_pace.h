#pragma once
// CrawlPace: how fast one crawl asks the site, and how it backs off.
//
// A request that failed for a reason that may pass (a time-out, a refused, broken or cut
// connection, a 5xx or 429 answer) is tried again up to the chosen number of times: after the
// back-off base, then twice that, four times that ... (each with up to a tenth more or less at
// random), or after the time the server's Retry-After asks for (seconds or a date); never longer
// than the longest wait. A 429 or 503 answer also slows the rest of the crawl down once: half the
// detail concurrency (at least 1), twice the pauses (a pause of 0 becomes the back-off base).
//
// The timings and give-up counts are values of their own so tests can make them small.

#include <chrono>
#include <ctime>
#include <optional>

#include "host/crawl_settings.h"
#include "text/text.h"

struct CrawlTiming {
    // The first wait before a try again; each further one doubles it.
    int backoffBaseMs = 1000;
    // No wait (back-off or Retry-After) is longer.
    int longestWaitMs = 120000;
    // The detail crawl gives up after this many rows in a row whose requests all failed, the list
    // crawl after this many result pages in a row.
    int detailGiveUpRows = 20;
    int listGiveUpPages = 3;
    // The time-out of each request in seconds; 0 means the request layer's own (30 s).
    int requestTimeoutSeconds = 0;
};

// The wait a Retry-After header in a raw response header block asks for, in ms (a date counts
// from now; one in the past is 0); nothing when there is none or it cannot be read.
std::optional<long long> retryAfterMs(const Text& headers, std::time_t now);

// True for the statuses that may pass when asked again: 5xx and 429.
bool isPassingStatus(int status);
// True for the statuses that ask a crawler to slow down: 429 and 503.
bool isSlowDownStatus(int status);

class CrawlPace {
public:
    CrawlPace(const CrawlSettings& settings, const CrawlTiming& timing);

    const CrawlTiming& timing() const { return timing_; }
    const CrawlSettings& settings() const { return settings_; }
    int retries() const { return settings_.retries; }
    int detailConcurrency() const { return detailConcurrency_; }
    int detailDelayMs() const { return detailDelayMs_; }
    int listDelayMs() const { return listDelayMs_; }

    // The wait before try number (failedTries + 1), failedTries >= 1; retryAfter from the answer
    // when it had one.
    int retryWaitMs(int failedTries, std::optional<long long> retryAfter);

    // Slows the crawl down after a 429 or 503 answer; true (and the log line in line) the first
    // time only.
    bool slowDown(int status, Text& line);

private:
    CrawlSettings settings_;
    CrawlTiming timing_;
    int detailConcurrency_;
    int detailDelayMs_;
    int listDelayMs_;
    bool slowed_ = false;
    unsigned random_;
};
