#pragma once
// The fixture of the crawl tests: one local job site for a whole test suite, and for every test a
// FakeHost, an empty JobTable and a site whose record of requests starts empty.

#include <gtest/gtest.h>

#include <string>

#include "crawler/crawl_pace.h"
#include "data/job_table.h"
#include "http/http_request.h"
#include "tests/crawler/local_site.h"
#include "tests/support/fake_host.h"

class SiteCrawlTest : public testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new LocalSite; }
    static void TearDownTestSuite()
    {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(site_->running());
        site_->clearRequests();
    }

    static inline LocalSite* site_ = nullptr;
    FakeHost host;
    JobTable table;
};

// Timings small enough that no case waits long on back-off or a hanging site.
inline CrawlTiming quickTiming()
{
    CrawlTiming timing;
    timing.backoffBaseMs = 20;
    timing.longestWaitMs = 2000;
    timing.requestTimeoutSeconds = 2;
    return timing;
}

// The line a crawl logs for a failed request of url: "请求失败：" + failure (the numbered failure
// text or the status text, UTF-8) + the request layer's own cause + the address. The cause comes
// from a request of the same address made here, so ask before clearing the site's record.
inline Text requestFailedLine(const std::string& failure, const std::string& url)
{
    HttpOutcome outcome;
    HttpRequestArgs args;
    args.outcome = &outcome;
    httpRequest(url, args);
    EXPECT_FALSE(outcome.reason.empty()) << url;
    return gbk("请求失败：" + failure + "；原因：") + outcome.reason + gbk("；地址：" + (url.empty() ? "（空）" : url));
}
