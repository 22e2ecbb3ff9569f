#pragma once
// The crawls' one kind of request: a GET of a page that lets the host's window keep running.

#include "host/host.h"
#include "text/text.h"

struct FetchedPage {
    // The page text: empty, or the part that arrived, after a failure.
    Text text;
    // The page arrived whole with a 2xx status.
    bool whole = false;
};

// A request that did not bring a whole page with a 2xx status adds the log line
// "请求失败：<numbered failure text, or the status text>；原因：<cause in plain Chinese>；地址：<url>".
// A request abandoned because the host asked to stop logs nothing; callers check
// host.stopRequested() afterwards.
FetchedPage fetchPage(Host& host, const Text& url);
