/*
 * Decides how long a crawl waits between tries and how it slows itself when the site pushes back.
 * retryAfterMs reads a Retry-After header from a raw header block, given as seconds or as an HTTP
 * date. The two status tests classify answers. CrawlPace starts from the crawl settings, with at
 * least one detail connection and no negative delays. retryWaitMs gives the server's wait when
 * there is one, otherwise an exponential back-off with random jitter, both capped by the longest
 * wait. slowDown halves concurrency and doubles the pauses once per crawl, and builds its log
 * line.
 */
#include "crawler/crawl_pace.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "text/gbk_literal.h"

namespace {

constexpr std::string_view kRetryAfter = "retry-after:";
const GbkLiteral kSlowDown{"网站要求放慢速度（HTTP "};
const GbkLiteral kSlowDownConcurrency{"），此后详情并发数为"};
const GbkLiteral kSlowDownDetailDelay{"，详情请求间隔"};
const GbkLiteral kSlowDownListDelay{"毫秒，列表页间隔"};
const GbkLiteral kMilliseconds{"毫秒"};

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of the first header line named like name (lower case, with its colon).
std::optional<std::string> headerValue(const Text& headers, std::string_view name)
{
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find('\n', at);
        if (end == Text::npos) end = headers.size();
        std::string_view line(headers.data() + at, end - at);
        at = end + 1;
        // Only the line is lowered before comparing, so name must already be lower case; a line
        // shorter than the name cannot match.
        if (line.size() < name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lowered(line[i]) == name[i];
        if (!same) continue;
        std::string value(line.substr(name.size()));
        value.erase(0, value.find_first_not_of(" \t"));
        // The trailing "\r" of CRLF header lines is trimmed together with the blanks.
        value.erase(value.find_last_not_of(" \t\r") + 1);
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<long long> retryAfterMs(const Text& headers, std::time_t now)
{
    const std::optional<std::string> value = headerValue(headers, kRetryAfter);
    if (!value || value->empty()) return std::nullopt;
    if (std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More than nine digits is capped at 999999999 seconds before conversion, so stoll cannot
        // overflow; retryWaitMs then clamps it to the longest wait.
        if (value->size() > 9) return 1000LL * 999999999;
        return std::stoll(*value) * 1000;
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
    std::tm when{};
    const char* end = strptime(value->c_str(), "%a, %d %b %Y %H:%M:%S GMT", &when);
    // Text after the date, or a date in any other form, gives nothing.
    if (!end || *end != '\0') return std::nullopt;
    const std::time_t at = timegm(&when);
    // A date already past gives 0 rather than a negative wait.
    return std::max<long long>(0, (static_cast<long long>(at) - now) * 1000);
}

bool isPassingStatus(int status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

bool isSlowDownStatus(int status)
{
    return status == 429 || status == 503;
}

CrawlPace::CrawlPace(const CrawlSettings& settings, const CrawlTiming& timing)
    : settings_(settings),
      timing_(timing),
      detailConcurrency_(std::max(1, settings.detailConcurrency)),
      detailDelayMs_(std::max(0, settings.detailDelayMs)),
      listDelayMs_(std::max(0, settings.listDelayMs)),
      random_(std::random_device{}())
{
}

int CrawlPace::retryWaitMs(int failedTries, std::optional<long long> retryAfter)
{
    const long long longest = std::max(0, timing_.longestWaitMs);
    if (retryAfter) return static_cast<int>(std::clamp<long long>(*retryAfter, 0, longest));
    // One failed try waits the base, two wait twice it, three four times; the shift stops at 30.
    // With base 1000 and longest 120000, 8 failed tries give 128000, which is cut to 120000.
    const int doublings = std::clamp(failedTries - 1, 0, 30);
    const long long wait = std::min(longest, static_cast<long long>(std::max(0, timing_.backoffBaseMs)) << doublings);
    // Up to a tenth more or less, so that clients that failed together do not all come back at once.
    std::minstd_rand generator(random_++);
    const double jitter = std::uniform_real_distribution<double>(-0.1, 0.1)(generator);
    // Clamped again after the jitter, so a wait already at the longest cannot exceed it.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(wait * (1.0 + jitter)), 0, longest));
}

bool CrawlPace::slowDown(int status, Text& line)
{
    if (slowed_ || !isSlowDownStatus(status)) return false;
    slowed_ = true;
    // Concurrency 5 becomes 2; 1 stays 1.
    detailConcurrency_ = std::max(1, detailConcurrency_ / 2);
    // Example with base 1000: a delay of 0 or 300 becomes 1000, since doubling stays below the
    // base. A delay of 80000 doubles to 160000 and is cut to the longest, 120000. A delay already
    // above the longest is kept, not lowered.
    detailDelayMs_ = std::min(std::max(detailDelayMs_ * 2, timing_.backoffBaseMs), std::max(timing_.longestWaitMs, detailDelayMs_));
    listDelayMs_ = std::min(std::max(listDelayMs_ * 2, timing_.backoffBaseMs), std::max(timing_.longestWaitMs, listDelayMs_));
    line = kSlowDown + text::toText(status) + kSlowDownConcurrency + text::toText(detailConcurrency_) +
           kSlowDownDetailDelay + text::toText(detailDelayMs_) + kSlowDownListDelay + text::toText(listDelayMs_) +
           kMilliseconds;
    return true;
}
