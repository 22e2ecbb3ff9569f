#include "crawler/detail_crawl.h"

#include <chrono>
#include <vector>

#include "crawler/crawl_control.h"
#include "crawler/fetch_page.h"
#include "crawler/posting_facts.h"
#include "text/gbk_literal.h"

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

// The six cells the crawl writes; a row with text in all of them is complete.
constexpr int kDetailColumns[] = {JobColumn::companySize, JobColumn::companyType, JobColumn::headcount,
                                  JobColumn::education,   JobColumn::industry,    JobColumn::experience};

// While rows are skipped without requests, the window is let work this often.
constexpr auto kSkipPumpEvery = std::chrono::milliseconds(15);
constexpr int kRowsBetweenClockReads = 1024;

// Only the first match is read: the run stops there instead of searching the rest of the page.
Text firstGroup(RegexMatcher& matcher, std::string_view pattern, const RegexSubject& page)
{
    matcher.execute(Text(pattern), page, false, true, false);
    return matcher.groupText(1, 1);
}

// Every pattern the crawl reads begins with this (letters in any case), and none looks behind
// its start: no match begins before the first place the page holds it.
constexpr std::string_view kPatternsStart = "<p class=\"";

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const char a = text[i];
        const char b = start[i];
        if (a != b && !(isAsciiLetter(a) && isAsciiLetter(b) && (a | 0x20) == (b | 0x20))) return false;
    }
    return true;
}

// The part of the page the patterns can match in: from the first place where a match could
// begin ("<" never appears inside a GBK character, so that place starts a character). Only that
// part is converted for the patterns; a page is mostly head and markup before it.
std::string_view matchablePart(std::string_view page)
{
    static const bool patternsStartAlike = [] {
        for (std::string_view pattern :
             {CompanySizePattern, CompanyTypePattern, IndustryPattern, SummaryPattern,
              kCompanySizeLayoutPattern, kCompanyTypeLayoutPattern, kIndustryLayoutPattern,
              kSummaryLayoutPattern})
            if (!startsWithIgnoringCase(pattern, kPatternsStart)) return false;
        return true;
    }();
    if (!patternsStartAlike) return page;
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (startsWithIgnoringCase(page.substr(at), kPatternsStart)) return page.substr(at);
    }
    return std::string_view();
}

// The summary's parts as texts: "&nbsp;" padding removed, references decoded.
std::vector<Text> summaryParts(const Text& summary)
{
    std::vector<Text> parts = text::split(summary, kSummarySeparator);
    for (Text& part : parts) part = facts::cellText(text::replace(part, kNoBreakSpace, Text()));
    return parts;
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

}  // namespace

const std::string_view CompanySizePattern = kCompanySizePattern.text();
const std::string_view CompanyTypePattern = kCompanyTypePattern;
const std::string_view IndustryPattern = kIndustryPattern;
const std::string_view SummaryPattern = kSummaryPattern;

void crawlDetails(Host& host, JobTable& table)
{
    const int rows = table.rowCount();
    if (rows == 0) return;
    RowCounts counts;
    // Every posting page of the crawl is converted into this one subject's storage.
    RegexSubject page;
    auto lastPump = std::chrono::steady_clock::now();
    int reported = 0;
    for (int i = 1; i <= rows; ++i) {
        const int row = i - 1;
        if (hasAllDetails(table, row)) {
            ++counts.skipped;
            // A long run of complete rows makes no request that would let the window work.
            if (i % kRowsBetweenClockReads == 0 && std::chrono::steady_clock::now() - lastPump >= kSkipPumpEvery) {
                host.reportProgress(reported = i, rows);
                host.processPendingMessages();
                if (logStopIfRequested(host)) return;
                lastPump = std::chrono::steady_clock::now();
            }
            continue;
        }
        const DetailRowResult result = crawlDetailRow(host, table, row, page);
        if (result == DetailRowResult::stopped) {
            logStopIfRequested(host);
            return;
        }
        ++(result == DetailRowResult::filled ? counts.filled : counts.failed);
        host.appendLog(kCrawling + text::toText(i) + kDetails);
        host.reportProgress(reported = i, rows);
        lastPump = std::chrono::steady_clock::now();
    }
    if (reported < rows) host.reportProgress(rows, rows);
    host.appendLog(summaryLine(counts));
}

DetailRowResult crawlDetailRow(Host& host, JobTable& table, int row, RegexSubject& page)
{
    const FetchedPage fetched = fetchPage(host, table.cellText(row, JobColumn::pageUrl));
    // A row whose request was abandoned, failed or brought a cut page keeps what it held.
    if (host.stopRequested()) return DetailRowResult::stopped;
    if (!fetched.whole) return DetailRowResult::failed;
    page.assign(matchablePart(fetched.text));
    if (!writeDetailCells(host, table, row, page)) return DetailRowResult::stopped;
    return DetailRowResult::filled;
}

bool writeDetailCells(Host& host, JobTable& table, int row, const RegexSubject& page)
{
    RegexMatcher matcher;
    answerHostWhileMatching(matcher, host);
    const Text size = facts::companySize(facts::cellText(firstGroup(matcher, kCompanySizeLayoutPattern, page)));
    const Text type = facts::cellText(firstGroup(matcher, kCompanyTypeLayoutPattern, page));
    const Text industry = facts::cellText(firstGroup(matcher, kIndustryLayoutPattern, page));
    const Text summary = firstGroup(matcher, kSummaryLayoutPattern, page);
    if (host.stopRequested()) return false;

    const facts::SummaryFacts found = facts::summaryFacts(summaryParts(summary));
    const Text& headcount = found.headcount;
    const Text& education = found.education;
    const Text& experience = found.experience;

    JobTable::Batch batch(table);
    table.setCellText(row, JobColumn::companySize, size);
    table.setCellText(row, JobColumn::education, education);
    table.setCellText(row, JobColumn::companyType, type);
    table.setCellText(row, JobColumn::industry, industry);
    table.setCellText(row, JobColumn::headcount, headcount);
    table.setCellText(row, JobColumn::experience, experience);
    return true;
}
