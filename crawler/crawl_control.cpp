#include "crawler/crawl_control.h"

#include <chrono>

#include "text/gbk_literal.h"

namespace {

const GbkLiteral kStopped{"已停止"};

// How often a long match lets the window work. With the matcher's longest piece (a few
// milliseconds at most) added, the window answers at least every ~15 ms.
constexpr std::chrono::milliseconds kPumpEvery{10};

}  // namespace

bool logStopIfRequested(Host& host)
{
    if (!host.stopRequested()) return false;
    host.appendLog(kStopped);
    return true;
}

void answerHostWhileMatching(RegexMatcher& matcher, Host& host)
{
    matcher.setYield(
        [&host] {
            host.processPendingMessages();
            return !host.stopRequested();
        },
        kPumpEvery);
}
