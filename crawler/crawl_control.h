#pragma once
// How a crawl ends when the host asks it to stop, and how it lets the host's window answer while
// it reads a large page.

#include "host/host.h"
#include "text/regex_matcher.h"

// When the host has asked the crawl to stop: writes the crawl's last log line "已停止" and returns
// true. Otherwise does nothing and returns false.
bool logStopIfRequested(Host& host);

// Makes the matcher's runs let the host's window process its events at the job pacer's interval
// and end as soon as the host asks the crawl to stop (execute() then returns false; the caller sees
// host.stopRequested()).
void answerHostWhileMatching(RegexMatcher& matcher, Host& host);
