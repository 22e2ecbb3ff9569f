#pragma once
// The crawls' one kind of request: a GET of a page, tried again while it fails for a reason that
// may pass (crawl_pace.h), that lets the host's window keep running meanwhile.

#include <optional>

#include "crawler/crawl_pace.h"
#include "host/host.h"
#include "host/message_pump.h"
#include "text/text.h"

struct FetchedPage {
    // The page text: empty, or the part that arrived, after a failure.
    Text text;
    // The page arrived whole with a 2xx status.
    bool whole = false;
    // The status of the answer; 0 when none arrived.
    int status = 0;
    // A new try may well succeed (crawl_pace.h).
    bool mayPass = false;
    // The wait the answer's Retry-After asked for.
    std::optional<long long> retryAfterMs;
    // For a page that did not arrive whole:
    // "请求失败：<numbered failure text, or the status text>；原因：<cause in plain Chinese>；地址：<url>".
    Text failureLine;
};

// How the crawl's requests go out: through a proxy (an http://, https:// or socks5:// address,
// "" for none), with the certificate checked or not, with a time-out (0: the request layer's).
struct FetchOptions {
    Text proxy;
    bool verifyCertificates = true;
    int timeoutSeconds = 0;
};
FetchOptions fetchOptions(const CrawlSettings& settings, const CrawlTiming& timing);

// One try. pump lets a window work and says when to abandon the request (the page is then empty
// and not whole). Safe to call from several threads at once.
FetchedPage fetchOnce(const Text& url, const FetchOptions& options, MessagePump* pump);

// Tries until the page arrives whole, a failure that will not pass, or the tries the pace allows
// are used up; waits between tries keep the window answering and end at once on a stop. A page
// that finally failed adds its failure line to the log once; a 429 or 503 answer slows the pace
// (and says so once). A request abandoned because the host asked to stop logs nothing; callers
// check host.stopRequested() afterwards.
FetchedPage fetchPage(Host& host, const Text& url, CrawlPace& pace);
// The same with the host's settings and the usual timings, for a single page.
FetchedPage fetchPage(Host& host, const Text& url);
