#include "crawler/detail_crawl.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "crawler/crawl_control.h"
#include "crawler/fetch_page.h"
#include "crawler/page_fetch_pool.h"
#include "crawler/posting_facts.h"
#include "host/job_pacer.h"
#include "text/gbk_literal.h"
#include "text/text.h"

namespace {

const GbkLiteral kCompanySizePattern{"<p class=\"at\" title=\"(.*?)人\"><span class=\"i_people\"></span>(.*?)人</p>"};
constexpr std::string_view kCompanyTypePattern =
    "<p class=\"at\" title=\"(.*?)\"><span class=\"i_flag\"></span>(.*?)</p>";
// Four lines opened by 0, 16, 36 and 28 blanks.
constexpr std::string_view kIndustryPattern =
    "<p class=\"at\" title=\"(.*?)\">\r\n"
    "                <span class=\"i_trade\"></span>\r\n"
    "                                    <a href=\".*?\">.*?</a>\r\n"
    "                            </p>";
constexpr std::string_view kSummaryPattern = "<p class=\"msg ltype\" title=\"(.*?)\">.*?</p>";
static_assert(kCompanyTypePattern.size() == 65, "company type pattern");
static_assert(kIndustryPattern.size() == 168, "industry pattern");
static_assert(kSummaryPattern.size() == 42, "summary pattern");

// The same four items read across any layout: line ends, white space between the tags, any number
// of industry links, a size title without a final "人" ("10000人以上"). Markup laid out as above
// gives the same group 1.
constexpr std::string_view kCompanySizeLayoutPattern =
    "<p class=\"at\"\\s+title\\s*=\\s*\"([^\"]*)\"\\s*>\\s*<span\\s+class\\s*=\\s*\"i_people\"\\s*>";
constexpr std::string_view kCompanyTypeLayoutPattern =
    "<p class=\"at\"\\s+title\\s*=\\s*\"([^\"]*)\"\\s*>\\s*<span\\s+class\\s*=\\s*\"i_flag\"\\s*>";
constexpr std::string_view kIndustryLayoutPattern =
    "<p class=\"at\"\\s+title\\s*=\\s*\"([^\"]*)\"\\s*>\\s*<span\\s+class\\s*=\\s*\"i_trade\"\\s*>";
constexpr std::string_view kSummaryLayoutPattern =
    "<p class=\"msg ltype\"\\s+title\\s*=\\s*\"([^\"]*)\"\\s*>";

// The summary line: parts between "|", padded with "&nbsp;": where the posting is, experience,
// education, headcount, date, in whatever number and order the posting states them.
constexpr char kSummarySeparator[] = "|";
constexpr char kNoBreakSpace[] = "&nbsp;";

// Log texts.
const GbkLiteral kCrawling{"正在爬取："};
const GbkLiteral kDetails{"条详情"};
const GbkLiteral kDone{"详情爬取完成：成功"};
const GbkLiteral kFailed{"条，失败"};
const GbkLiteral kSkipped{"条，跳过"};
const GbkLiteral kSkippedEnd{"条（已完整）"};
const GbkLiteral kRetry{"；再次点击“爬取详情”将重试失败的"};
const GbkLiteral kRowsEnd{"条"};
const GbkLiteral kGiveUpBefore{"连续"};
const GbkLiteral kGiveUpAfter{"条详情请求失败，网站没有响应，已停止；再次点击“爬取详情”将从未完成的行继续"};
const GbkLiteral kStatusDetails{"详情 "};
const GbkLiteral kStatusLeft{"，剩余约"};
const GbkLiteral kHours{"小时"};
const GbkLiteral kMinutes{"分"};
const GbkLiteral kSecondsUnit{"秒"};

// The six cells the crawl writes; a row with text in all of them is complete.
constexpr int kDetailColumns[] = {JobColumn::companySize, JobColumn::companyType, JobColumn::headcount,
                                  JobColumn::education,   JobColumn::industry,    JobColumn::experience};

using Clock = JobPacer::Clock;

// The time left is estimated from this many rows done last.
constexpr std::size_t kPaceRows = 20;

// Rows asked of the fetch pool beyond its connections, when there is no pause between requests.
constexpr int kQueuedAhead = 16;

// Every pattern the crawl reads begins with this (letters in any case), and none looks behind
// its start: no match begins before the first place the page holds it.
constexpr std::string_view kPatternsStart = "<p class=\"";

// The first place at or after from where "<" stands before "p" or "P" (the way every pattern
// begins), or npos. Pages are mostly other markup: sixteen bytes are looked at in one step.
std::size_t findParagraphTag(std::string_view page, std::size_t from)
{
    const char* data = page.data();
    const std::size_t size = page.size();
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<');
    const __m128i p = _mm_set1_epi8('p');
    const __m128i lower = _mm_set1_epi8(0x20);
    for (; at + 17 <= size; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1)), lower);
        const int found = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, open), _mm_cmpeq_epi8(next, p)));
        if (found != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
#endif
    for (; at + 1 < size; ++at) {
        if (data[at] == '<' && (data[at + 1] | 0x20) == 'p') return at;
    }
    return std::string_view::npos;
}

// Where the part of the page the patterns can match in begins: the first place where a match
// could begin ("<" never appears inside a GBK character, so that place starts a character); the
// page's size when there is none. Only that part is converted for the patterns; a page is mostly
// head and markup before it.
std::size_t matchableStart(std::string_view page)
{
    static const bool patternsStartAlike = [] {
        for (std::string_view pattern :
             {CompanySizePattern, CompanyTypePattern, IndustryPattern, SummaryPattern,
              kCompanySizeLayoutPattern, kCompanyTypeLayoutPattern, kIndustryLayoutPattern,
              kSummaryLayoutPattern})
            if (!text::startsWithIgnoringCase(pattern, kPatternsStart)) return false;
        return true;
    }();
    if (!patternsStartAlike) return 0;
    for (std::size_t at = findParagraphTag(page, 0); at != std::string_view::npos;
         at = findParagraphTag(page, at + 1)) {
        if (text::startsWithIgnoringCase(page.substr(at), kPatternsStart)) return at;
    }
    return page.size();
}

// A part of the summary without its "&nbsp;" padding, with the references left decoded. The
// summary is whole GBK characters (as the matcher hands groups out), where "&" is never a byte
// of a two-byte character: the padding is found byte by byte.
Text withoutPadding(std::string_view part)
{
    constexpr std::string_view padding = kNoBreakSpace;
    Text out;
    out.reserve(part.size());
    for (std::size_t at = 0;;) {
        const std::size_t pad = part.find(padding, at);
        out.append(part.substr(at, pad == std::string_view::npos ? std::string_view::npos : pad - at));
        if (pad == std::string_view::npos) break;
        at = pad + padding.size();
    }
    return out.find('&') == Text::npos ? out : facts::cellText(out);
}

// The facts of the summary: its parts between "|", with the "&nbsp;" padding removed and
// references decoded. A part without "&" has neither and is read where it is.
facts::SummaryFacts summaryFactsOf(const Text& summary)
{
    std::vector<std::string_view> parts = text::splitViews(summary, kSummarySeparator);
    std::vector<Text> decoded;
    decoded.reserve(parts.size());  // the views below point into these: they never move
    for (std::string_view& part : parts) {
        if (part.find('&') == std::string_view::npos) continue;
        decoded.push_back(withoutPadding(part));
        part = decoded.back();
    }
    return facts::summaryFacts(parts);
}

bool hasAllDetails(const JobTable& table, int row)
{
    for (int column : kDetailColumns)
        if (table.cellView(row, column).empty()) return false;
    return true;
}

struct RowCounts {
    int filled = 0;
    int failed = 0;
    int skipped = 0;
};

Text summaryLine(const RowCounts& counts)
{
    Text line = kDone + text::toText(counts.filled) + kFailed + text::toText(counts.failed) + kSkipped +
                text::toText(counts.skipped) + kSkippedEnd;
    if (counts.failed > 0) line += kRetry + text::toText(counts.failed) + kRowsEnd;
    return line;
}

// "2小时5分", "3分20秒", "45秒".
Text durationText(long long seconds)
{
    if (seconds >= 3600) return text::toText(seconds / 3600) + kHours + text::toText(seconds % 3600 / 60) + kMinutes;
    if (seconds >= 60) return text::toText(seconds / 60) + kMinutes + text::toText(seconds % 60) + kSecondsUnit;
    return text::toText(seconds) + kSecondsUnit;
}

// The status line of the crawl: the row reached, and the time left at the pace of the last rows.
class DetailStatus {
public:
    DetailStatus(Host& host, int rows, int toRequest) : host_(host), rows_(rows), left_(toRequest) {}
    void rowDone(int number)
    {
        --left_;
        recent_.push_back(Clock::now());
        if (recent_.size() > kPaceRows) recent_.pop_front();
        Text status = kStatusDetails + text::toText(number) + "/" + text::toText(rows_);
        // Rows are logged a batch at a time: the rows done since the first one's time are those
        // logged later than it.
        const auto later = std::count_if(recent_.begin(), recent_.end(),
                                         [&](Clock::time_point t) { return t > recent_.front(); });
        if (later > 0) {
            const double perRow =
                std::chrono::duration<double>(recent_.back() - recent_.front()).count() / static_cast<double>(later);
            status += kStatusLeft + durationText(static_cast<long long>(perRow * std::max(0, left_) + 0.5));
        }
        host_.reportStatus(status);
    }
    ~DetailStatus() { host_.reportStatus(Text()); }

private:
    Host& host_;
    int rows_;
    int left_;
    std::deque<Clock::time_point> recent_;
};

// A row the crawl has asked for and not yet logged.
struct Visit {
    enum class State { inFlight, waiting, done };
    int row = 0;
    int tries = 0;
    State state = State::inFlight;
    Clock::time_point due;  // when waiting: the time of the next try
    bool filled = false;
    Text failureLine;
};

// The four patterns the crawl reads, in the order of DetailGroups.
constexpr std::string_view kReadPatterns[] = {kCompanySizeLayoutPattern, kCompanyTypeLayoutPattern,
                                              kIndustryLayoutPattern, kSummaryLayoutPattern};
constexpr int kReadCount = 4;

// Group 1 of the first match of each pattern the crawl reads.
struct DetailGroups {
    Text values[kReadCount];
    bool found[kReadCount] = {};
    bool all() const { return found[0] && found[1] && found[2] && found[3]; }
};

// Runs the patterns not found yet over the subject; false when the host asked to stop. When the
// subject is only the beginning of the page, a pattern counts as found only when the rest of the
// page cannot change its first match.
bool readGroups(Host& host, const RegexSubject& subject, bool beginningOnly, DetailGroups& groups)
{
    RegexMatcher matcher;
    answerHostWhileMatching(matcher, host);
    for (int i = 0; i < kReadCount; ++i) {
        if (groups.found[i]) continue;
        static const Text patterns[kReadCount] = {Text(kReadPatterns[0]), Text(kReadPatterns[1]),
                                                  Text(kReadPatterns[2]), Text(kReadPatterns[3])};
        const Text& pattern = patterns[i];
        if (beginningOnly)
            matcher.executeFirstOfBeginning(pattern, subject, false, true);
        else
            matcher.execute(pattern, subject, false, true, false);
        if (matcher.matchCount() > 0) {
            groups.found[i] = true;
            groups.values[i] = matcher.groupText(1, 1);
        } else if (!beginningOnly) {
            groups.found[i] = true;  // the whole page has none: the cell is empty
        }
    }
    return !host.stopRequested();
}

void writeGroups(JobTable& table, int row, const DetailGroups& groups)
{
    const Text size = facts::companySize(facts::cellText(groups.values[0]));
    const Text type = facts::cellText(groups.values[1]);
    const Text industry = facts::cellText(groups.values[2]);
    const facts::SummaryFacts found = summaryFactsOf(groups.values[3]);

    // The row is written once, with its other cells as they are.
    std::string_view cells[JobTable::kColumnCount];
    for (int c = 0; c < JobTable::kColumnCount; ++c) cells[c] = table.cellView(row, c);
    cells[JobColumn::companySize] = size;
    cells[JobColumn::education] = found.education;
    cells[JobColumn::companyType] = type;
    cells[JobColumn::industry] = industry;
    cells[JobColumn::headcount] = found.headcount;
    cells[JobColumn::experience] = found.experience;
    table.replaceRow(row, cells, JobTable::kColumnCount);
}

}  // namespace

const std::string_view CompanySizePattern = kCompanySizePattern.text();
const std::string_view CompanyTypePattern = kCompanyTypePattern;
const std::string_view IndustryPattern = kIndustryPattern;
const std::string_view SummaryPattern = kSummaryPattern;

void crawlDetails(Host& host, JobTable& table, const CrawlTiming& timing)
{
    const int rows = table.rowCount();
    if (rows == 0) return;
    CrawlPace pace(host.crawlSettings(), timing);
    int toRequest = 0;
    for (int row = 0; row < rows; ++row)
        if (!hasAllDetails(table, row)) ++toRequest;
    DetailStatus status(host, rows, toRequest);
    PageFetchPool pool(pace.detailConcurrency(), fetchOptions(pace.settings(), timing),
                       [](const FetchedPage& fetched) { return fetched.whole ? matchableStart(fetched.text) : 0; });
    const auto stop = [&] {
        pool.abandon();
        logStopIfRequested(host);
    };

    RowCounts counts;
    // Every posting page of the crawl is converted into this one subject's storage.
    RegexSubject page;
    // Rows asked for and not yet logged, in row order.
    std::deque<Visit> open;
    const auto visitOf = [&open](int row) -> Visit* {
        auto at = std::lower_bound(open.begin(), open.end(), row, [](const Visit& v, int r) { return v.row < r; });
        return at != open.end() && at->row == row ? &*at : nullptr;
    };
    int nextRow = 0;
    int failedInARow = 0;
    const int giveUpAfter = std::max(1, timing.detailGiveUpRows);
    auto nextStart = Clock::now();
    // Lets the window work and shows the row reached.
    JobPacer pacer(host);

    for (;;) {
        // Start requests while there are free slots, the pause since the last one has passed and
        // there is a row to ask for: a row due for another try first, then the next row.
        auto now = Clock::now();
        // With no pause between requests, rows wait in the pool's queue beyond its connections:
        // a connection that finishes a page goes on to the next at once, while this thread
        // writes rows a batch at a time. Requests on the wire stay at the pool's connections.
        const int queued = pace.detailConcurrency() + (pace.detailDelayMs() == 0 ? kQueuedAhead : 0);
        while (pool.inFlight() < queued && now >= nextStart) {
            Visit* visit = nullptr;
            for (Visit& v : open) {
                if (v.state == Visit::State::waiting && v.due <= now) {
                    visit = &v;
                    break;
                }
            }
            while (!visit && nextRow < rows) {
                const int row = nextRow++;
                if (!hasAllDetails(table, row)) {
                    open.emplace_back();
                    visit = &open.back();
                    visit->row = row;
                    break;
                }
                ++counts.skipped;
                // A long run of complete rows makes no request that would let the window work.
                if (!pacer.tick(nextRow, rows)) return stop();
            }
            if (!visit) break;
            visit->state = Visit::State::inFlight;
            ++visit->tries;
            pool.fetch(visit->row, table.cellText(visit->row, JobColumn::pageUrl));
            nextStart = now + std::chrono::milliseconds(pace.detailDelayMs());
        }
        if (open.empty() && nextRow >= rows) break;

        // Wait for pages (half the queue's worth when rows are queued ahead), letting the window
        // work at least every pacer interval.
        std::chrono::milliseconds wait = JobPacer::kInterval;
        const int wanted = pace.detailDelayMs() == 0 ? kQueuedAhead / 2 : 1;
        PageFetchPool::Result result;
        {
            // The table's listener hears of the rows written from one hand-over together: the
            // window repaints (and re-sorts) once for them.
            JobTable::Batch written(table);
            while (pool.take(result, wait, wanted)) {
                wait = std::chrono::milliseconds(0);
                Visit* visit = visitOf(result.ticket);
                if (!visit) continue;
                FetchedPage& fetched = result.page;
                if (fetched.whole) {
                    const std::string_view part = std::string_view(fetched.text).substr(result.readFrom);
                    if (!writeDetailCellsFromPart(host, table, visit->row, part, page)) return stop();
                    visit->state = Visit::State::done;
                    visit->filled = true;
                    host.rowCompleted(visit->row);
                    continue;
                }
                Text slowDownLine;
                if (pace.slowDown(fetched.status, slowDownLine)) host.appendLog(slowDownLine);
                if (fetched.mayPass && visit->tries <= pace.retries()) {
                    visit->state = Visit::State::waiting;
                    visit->due =
                        Clock::now() + std::chrono::milliseconds(pace.retryWaitMs(visit->tries, fetched.retryAfterMs));
                } else {
                    visit->state = Visit::State::done;
                    visit->failureLine = std::move(fetched.failureLine);
                }
            }
        }
        // The lines of the rows done, in row order.
        while (!open.empty() && open.front().state == Visit::State::done) {
            const Visit visit = std::move(open.front());
            open.pop_front();
            const int number = visit.row + 1;
            if (visit.filled) {
                ++counts.filled;
                failedInARow = 0;
            } else {
                ++counts.failed;
                ++failedInARow;
                host.appendLog(visit.failureLine);
            }
            host.appendLog(kCrawling + text::toText(number) + kDetails);
            pacer.show(number, rows);
            status.rowDone(number);
            if (failedInARow >= giveUpAfter) {
                pool.abandon();
                host.appendLog(kGiveUpBefore + text::toText(failedInARow) + kGiveUpAfter);
                return;
            }
        }
        // After the lines: a stop pressed now finds every row written so far logged.
        if (!pacer.pumpWhenDue()) return stop();
    }
    pacer.show(rows, rows);
    host.appendLog(summaryLine(counts));
}

DetailRowResult crawlDetailRow(Host& host, JobTable& table, int row, RegexSubject& page)
{
    const FetchedPage fetched = fetchPage(host, table.cellText(row, JobColumn::pageUrl));
    // A row whose request was abandoned, failed or brought a cut page keeps what it held.
    if (host.stopRequested()) return DetailRowResult::stopped;
    if (!fetched.whole) return DetailRowResult::failed;
    if (!writeDetailCellsFromPage(host, table, row, fetched.text, page)) return DetailRowResult::stopped;
    return DetailRowResult::filled;
}

bool writeDetailCells(Host& host, JobTable& table, int row, const RegexSubject& page)
{
    DetailGroups groups;
    if (!readGroups(host, page, false, groups)) return false;
    writeGroups(table, row, groups);
    return true;
}

bool writeDetailCellsFromPart(Host& host, JobTable& table, int row, std::string_view part, RegexSubject& scratch,
                              std::size_t pieceBytes)
{
    // The beginning of the page is converted and read, and more of it (as much again each time,
    // only the added part converted) while a first match is undecided: the rest of the page (most
    // often the posting's long description and the site's footer) is never converted.
    DetailGroups groups;
    std::size_t length = RegexSubject::pieceEnd(part, std::max<std::size_t>(pieceBytes, 1));
    scratch.assign(part.substr(0, length));
    for (;;) {
        const bool whole = length >= part.size();
        if (!readGroups(host, scratch, !whole, groups)) return false;
        if (whole || groups.all()) break;
        const std::size_t longer = RegexSubject::pieceEnd(part, 2 * length);
        scratch.append(part.substr(length, longer - length));
        length = longer;
    }
    writeGroups(table, row, groups);
    return true;
}

bool writeDetailCellsFromPage(Host& host, JobTable& table, int row, std::string_view page, RegexSubject& scratch,
                              std::size_t pieceBytes)
{
    return writeDetailCellsFromPart(host, table, row, page.substr(matchableStart(page)), scratch, pieceBytes);
}
