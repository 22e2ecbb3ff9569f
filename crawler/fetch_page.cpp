/*
 * Builds the crawls' GET requests from the crawl settings and turns their outcomes into
 * FetchedPage values. fetchOnce fills HttpRequestArgs, calls httpRequest once and sorts the
 * result: a page is whole only when it is complete with a 2xx status; otherwise the page records
 * whether a retry may pass, any Retry-After wait, and a log line. fetchPage calls fetchOnce in a
 * loop under a CrawlPace, which may slow down and which limits the number of tries. A stop request
 * at any point gives an empty FetchedPage and no failure line.
 */
#include "crawler/fetch_page.h"

#include <ctime>

#include "http/http_request.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kRequestFailed{"请求失败："};
const GbkLiteral kCause{"原因："};
const GbkLiteral kAddress{"地址："};
const GbkLiteral kNoAddress{"（空）"};
const GbkLiteral kSeparator{"；"};

bool isSuccess(int status)
{
    // Both ends are inclusive, so 204 counts as success and 300 does not.
    return status >= 200 && status <= 299;
}

// "请求失败：711 发送请求失败!；原因：服务器拒绝连接；地址：https://…", leaving out what is not
// known.
Text failureLine(const HttpOutcome& outcome, const Text& statusText, const Text& url)
{
    Text line = kRequestFailed;
    // The request layer's numbered failure text is used first; the status text is used only when
    // there is no failure text.
    const Text& failure = outcome.failureText.empty() ? statusText : outcome.failureText;
    if (!failure.empty()) line += failure + kSeparator;
    if (!outcome.reason.empty()) line += kCause + outcome.reason + kSeparator;
    line += kAddress + (url.empty() ? kNoAddress.text() : url);
    return line;
}

}  // namespace

FetchOptions fetchOptions(const CrawlSettings& settings, const CrawlTiming& timing)
{
    FetchOptions options;
    options.proxy = settings.proxy;
    options.verifyCertificates = !settings.ignoreCertificateErrors;
    options.timeoutSeconds = timing.requestTimeoutSeconds;
    return options;
}

FetchedPage fetchOnce(const Text& url, const FetchOptions& options, MessagePump* pump)
{
    Text status;
    Text headers;
    HttpOutcome outcome;
    HttpRequestArgs args;
    args.method = static_cast<int>(HttpMethod::Get);
    args.pump = pump;
    args.statusText = &status;
    args.returnedHeaders = &headers;
    args.outcome = &outcome;
    args.proxy = options.proxy;
    args.verifyCertificates = options.verifyCertificates;
    args.timeoutSeconds = options.timeoutSeconds;
    FetchedPage page;
    page.text = httpRequest(url, args);
    // An abandoned request is not a failure of the site: the stop ends the crawl instead.
    if (pump && pump->stopRequested()) return FetchedPage();
    page.status = outcome.status;
    // A truncated 200 answer is not whole, and neither is a complete 404 answer.
    page.whole = outcome.complete && isSuccess(outcome.status);
    if (page.whole) return page;
    // A retry may pass when the request layer says so, or when an answer arrived complete with a
    // status that isPassingStatus accepts.
    page.mayPass = outcome.mayPass || (outcome.complete && isPassingStatus(outcome.status));
    // Retry-After is read only when an answer arrived, because a status of 0 means no headers came
    // back.
    if (outcome.status != 0) page.retryAfterMs = retryAfterMs(headers, std::time(nullptr));
    page.failureLine = failureLine(outcome, status, url);
    return page;
}

FetchedPage fetchPage(Host& host, const Text& url, CrawlPace& pace)
{
    const FetchOptions options = fetchOptions(pace.settings(), pace.timing());
    // tries starts at 1, so with retries() at 2 there are three tries at most: on the third
    // failure, 3 > 2 ends the loop.
    for (int tries = 1;; ++tries) {
        FetchedPage page = fetchOnce(url, options, &host);
        if (host.stopRequested()) return FetchedPage();
        if (page.whole) return page;
        Text slowDownLine;
        // The pace is told about every failed try, including the last one, before the loop decides
        // whether to give up.
        if (pace.slowDown(page.status, slowDownLine)) host.appendLog(slowDownLine);
        if (!page.mayPass || tries > pace.retries()) {
            host.appendLog(page.failureLine);
            return page;
        }
        host.delayProcessingMessages(pace.retryWaitMs(tries, page.retryAfterMs));
        // A stop can also arrive during the wait, and it ends the loop before another request goes
        // out.
        if (host.stopRequested()) return FetchedPage();
    }
}

FetchedPage fetchPage(Host& host, const Text& url)
{
    // Each call gets a fresh pace, so slow-downs from an earlier call do not carry over.
    CrawlPace pace(host.crawlSettings(), CrawlTiming());
    return fetchPage(host, url, pace);
}
