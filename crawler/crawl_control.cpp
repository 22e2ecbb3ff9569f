#include "crawler/crawl_control.h"

#include <chrono>
#include <memory>

#include "host/job_pacer.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kStopped{"已停止"};

}  // namespace

bool logStopIfRequested(Host& host)
{
    if (!host.stopRequested()) return false;
    host.appendLog(kStopped);
    return true;
}

void answerHostWhileMatching(RegexMatcher& matcher, Host& host)
{
    // The matcher offers a turn after each piece of its work (a few milliseconds at most); the
    // job pacer lets the window take it once its interval has passed, so the window answers at
    // least every interval and a piece. The crawl shows its own progress: the pacer shows none.
    auto pacer = std::make_shared<JobPacer>(static_cast<MessagePump&>(host));
    matcher.setYield([pacer] { return pacer->pumpWhenDue(); }, std::chrono::milliseconds(0));
}
