#include "crawler/fetch_page.h"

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
    return status >= 200 && status <= 299;
}

// "请求失败：711 发送请求失败!；原因：服务器拒绝连接；地址：https://…", leaving out what is not
// known.
Text failureLine(const HttpOutcome& outcome, const Text& statusText, const Text& url)
{
    Text line = kRequestFailed;
    const Text& failure = outcome.failureText.empty() ? statusText : outcome.failureText;
    if (!failure.empty()) line += failure + kSeparator;
    if (!outcome.reason.empty()) line += kCause + outcome.reason + kSeparator;
    line += kAddress + (url.empty() ? kNoAddress.text() : url);
    return line;
}

}  // namespace

FetchedPage fetchPage(Host& host, const Text& url)
{
    Text status;
    HttpOutcome outcome;
    HttpRequestArgs args;
    args.method = static_cast<int>(HttpMethod::Get);
    args.pump = &host;
    args.statusText = &status;
    args.outcome = &outcome;
    FetchedPage page;
    page.text = httpRequest(url, args);
    // An abandoned request is not a failure of the site: the stop ends the crawl instead.
    if (host.stopRequested()) return FetchedPage();
    page.whole = outcome.complete && isSuccess(outcome.status);
    if (!page.whole) host.appendLog(failureLine(outcome, status, url));
    return page;
}
