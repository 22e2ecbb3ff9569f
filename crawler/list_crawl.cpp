#include "crawler/list_crawl.h"

#include <algorithm>

#include "crawler/crawl_control.h"
#include "crawler/fetch_page.h"
#include "crawler/result_page.h"
#include "settings/search_regions.h"
#include "text/gbk_literal.h"

const char* const SiteSearchHost = "search.51job.com";

namespace {

constexpr std::string_view kScheme = "https://";
// Region 120000 (Shandong); the keyword and ",2," + page number follow.
constexpr std::string_view kListPathPrefix = "/list/120000,000000,0000,00,9,99,";
// The same for any region: "/list/" + code + the rest.
constexpr std::string_view kListPath = "/list/";
constexpr std::string_view kListPathAfterRegion = ",000000,0000,00,9,99,";
constexpr std::string_view kShandong = "120000";
constexpr std::string_view kPageSeparator = ",2,";
constexpr std::string_view kEscapedHash = "%23";
constexpr std::string_view kListQuery =
    ".html?lang=c&postchannel=0000&workyear=99&cotype=99&degreefrom=99&jobterm=99&companysize=99"
    "&ord_field=0&dibiaoid=0&line=&welfare=";

const GbkLiteral kPageCountPattern{"共(\\d+)页"};

// The markup of one posting on a result page, line by line. Blank runs are part of the markup:
// 1, 16, 20 (and 16 before "</a>"), 12, 68, 8, 8, 8 and 8 blanks open the nine lines.
constexpr std::string_view kListItemPattern =
    " <span>\r\n"
    "                <a target=\"_blank\" title=\"(.*?)\" href=\"(.*?)\"  onmousedown=\"\">\r\n"
    "                    (.*?)                </a>\r\n"
    "            </span>\r\n"
    "                                                                    </p>\r\n"
    "        <span class=\"t2\"><a target=\"_blank\" title=\"(.*?)\" href=\"(.*?)\">(.*?)</a></span>\r\n"
    "        <span class=\"t3\">(.*?)</span>\r\n"
    "        <span class=\"t4\">(.*?)</span>\r\n"
    "        <span class=\"t5\">(.*?)</span>";

// Log texts.
const GbkLiteral kPageCountBefore{"该关键词在"};
const GbkLiteral kPageCountAfter{"可爬取："};
const GbkLiteral kPageLimit{"按设置最多爬取"};
const GbkLiteral kSearchKeyword{"关键词："};
const GbkLiteral kSearchRegion{" 地区："};
const GbkLiteral kGiveUpBefore{"连续"};
const GbkLiteral kGiveUpAfter{"页请求失败，网站没有响应，列表爬取已停止"};
// Keyword separators besides "," and ";".
const GbkLiteral kWideComma{"，"};
const GbkLiteral kWideSemicolon{"；"};
const GbkLiteral kWideBlank{"　"};
const GbkLiteral kPageUnit{"页"};
const GbkLiteral kPageCountUnread{"因请求失败未能读取页数（并非没有结果）"};
const GbkLiteral kPageData{"第"};
const GbkLiteral kPageDataCount{"页 数据："};
const GbkLiteral kPageDataTotal{" 合计："};
const GbkLiteral kPagePartUnread{"页有部分内容无法读取，已跳过"};
const GbkLiteral kPageUnrecognised{"页的页面格式无法识别，未能读取其中的职位（并非没有结果）"};
const GbkLiteral kProgress{"开始爬取：第"};
const GbkLiteral kProgressRemaining{"页 剩余："};
const GbkLiteral kSeconds{"秒"};

// One search: a keyword in one region.
struct Search {
    Text keyword;
    std::string region;
};

// One result page into the table; subject is the storage the page is converted into. False
// when its request finally failed.
bool crawlPage(Host& host, JobTable& table, const std::string& searchHost, const Search& search,
               const Text& pageNumber, RegexSubject& subject, CrawlPace& pace)
{
    const FetchedPage page =
        fetchPage(host, listPageAddress(searchHost, search.region, search.keyword, pageNumber), pace);
    if (host.stopRequested()) return true;
    subject.assign(page.text);
    const int firstRow = table.rowCount();
    if (readListPage(host, table, pageNumber, subject) && table.rowCount() > firstRow)
        host.rowsCollected(firstRow, table.rowCount() - firstRow);
    return page.whole;
}

// A piece of the keyword box without the blanks (ASCII and wide) around it.
Text trimmedKeyword(const Text& piece)
{
    std::string_view s = piece;
    const std::string_view wide = kWideBlank.text();
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        if (s.front() == ' ' || s.front() == '\t') {
            s.remove_prefix(1);
            cut = true;
        } else if (s.substr(0, wide.size()) == wide) {
            s.remove_prefix(wide.size());
            cut = true;
        }
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
            s.remove_suffix(1);
            cut = true;
        } else if (s.size() >= wide.size() && s.substr(s.size() - wide.size()) == wide) {
            s.remove_suffix(wide.size());
            cut = true;
        }
    }
    return Text(s);
}

enum class SearchEnd { done, stopped, gaveUp };

// Every page of one search. pagesDone: the result pages requested.
SearchEnd crawlSearch(Host& host, JobTable& table, const std::string& searchHost, const Search& search,
                      CrawlPace& pace, RegexSubject& subject, int& pagesDone)
{
    const FetchedPage first = fetchPage(host, listPageAddress(searchHost, search.region, search.keyword, text::toText(1)), pace);
    if (logStopIfRequested(host)) return SearchEnd::stopped;
    int pages = 0;
    {
        RegexMatcher matcher;
        answerHostWhileMatching(matcher, host);
        subject.assign(first.text);
        const PageCountRead count = readPageCount(matcher, subject);
        if (logStopIfRequested(host)) return SearchEnd::stopped;
        pages = count.pages;
        // Without this line, the 0 pages of a failed request would read as "no results".
        if (!first.whole && !count.found) host.appendLog(kPageCountUnread);
    }
    const int maxPages = pace.settings().maxPages;
    const bool limited = maxPages > 0 && pages > maxPages;
    if (limited) host.appendLog(kPageLimit + text::toText(maxPages) + kPageUnit);
    host.appendLog(kPageCountBefore + regionNameText(search.region) + kPageCountAfter + text::toText(pages) + kPageUnit);
    if (limited) pages = maxPages;

    // A failed page-count request counts as the first of the failed pages in a row.
    int failedInARow = first.whole ? 0 : 1;
    const int giveUpAfter = std::max(1, pace.timing().listGiveUpPages);
    // Counted so that the last page number may be INT_MAX (a page may claim any count).
    for (int done = 0; done < pages; ++done) {
        const int i = done + 1;
        host.processPendingMessages();
        if (logStopIfRequested(host)) return SearchEnd::stopped;
        const bool whole = crawlPage(host, table, searchHost, search, text::toText(i), subject, pace);
        if (logStopIfRequested(host)) return SearchEnd::stopped;
        pagesDone = i;
        host.reportProgress(i, pages);
        failedInARow = whole ? 0 : failedInARow + 1;
        if (failedInARow >= giveUpAfter) {
            host.appendLog(kGiveUpBefore + text::toText(failedInARow) + kGiveUpAfter);
            return SearchEnd::gaveUp;
        }
        host.delayProcessingMessages(pace.listDelayMs());
        if (logStopIfRequested(host)) return SearchEnd::stopped;
        // The estimate counts the chosen pause; with the first-run pause of 3 s, 5 s a page.
        const double secondsPerPage = SecondsPerPage + (pace.listDelayMs() - ListPageDelayMs) / 1000.0;
        const double remaining = static_cast<double>(pages - i) * secondsPerPage;
        host.appendLog(kProgress + text::toText(i) + kProgressRemaining + text::toText(remaining) + kSeconds);
    }
    return SearchEnd::done;
}

}  // namespace

const std::string_view ListPathPrefix = kListPathPrefix;
const std::string_view ListQuery = kListQuery;
const std::string_view PageCountPattern = kPageCountPattern.text();
const std::string_view ListItemPattern = kListItemPattern;
const int ListPageDelayMs = 3000;
const int SecondsPerPage = 5;

Text listPageAddress(const std::string& searchHost, const Text& keyword, const Text& pageNumber)
{
    return listPageAddress(searchHost, std::string(kShandong), keyword, pageNumber);
}

Text listPageAddress(const std::string& searchHost, const std::string& regionCode, const Text& keyword,
                     const Text& pageNumber)
{
    Text address;
    address.reserve(kScheme.size() + searchHost.size() + kListPath.size() + regionCode.size() +
                    kListPathAfterRegion.size() + 3 * keyword.size() + kPageSeparator.size() + pageNumber.size() +
                    ListQuery.size());
    address += kScheme;
    address += searchHost;
    address += kListPath;
    address += regionCode;
    address += kListPathAfterRegion;
    // The keyword as typed: the request layer encodes what cannot travel raw. Only "#" is written
    // as "%23" here, since the request layer reads it as the start of a fragment, which is never
    // sent ("C#" would otherwise lose the rest of the address).
    for (const char c : keyword) {
        if (c == '#')
            address += kEscapedHash;
        else
            address += c;
    }
    address += kPageSeparator;
    address += pageNumber;
    address += ListQuery;
    return address;
}

std::vector<Text> splitKeywords(const Text& keywordBox)
{
    // The wide separators become "," first; "," and ";" bytes never occur inside a GBK character.
    Text commas = text::replace(text::replace(keywordBox, kWideComma, ","), kWideSemicolon, ",");
    for (char& c : commas)
        if (c == ';') c = ',';
    if (commas == keywordBox && keywordBox.find(',') == Text::npos) return {keywordBox};
    std::vector<Text> keywords;
    for (const Text& piece : text::split(commas, ","))
        if (Text keyword = trimmedKeyword(piece); !keyword.empty()) keywords.push_back(keyword);
    if (keywords.empty()) keywords.push_back(Text());
    return keywords;
}

void crawlList(Host& host, JobTable& table, const std::string& searchHost, const CrawlTiming& timing)
{
    // What the crawl searches is fixed now: later edits of the keyword box or the settings
    // change nothing in it.
    CrawlPace pace(host.crawlSettings(), timing);
    std::vector<Search> searches;
    for (const Text& keyword : splitKeywords(host.keyword()))
        for (const std::string& region : pace.settings().regions) searches.push_back({keyword, region});

    // Every page of the crawl is converted into this one subject's storage.
    RegexSubject subject;
    for (const Search& search : searches) {
        if (searches.size() > 1)
            host.appendLog(kSearchKeyword + search.keyword + kSearchRegion + regionNameText(search.region));
        host.crawlBegun(search.keyword, search.region);
        int pagesDone = 0;
        const SearchEnd end = crawlSearch(host, table, searchHost, search, pace, subject, pagesDone);
        host.crawlEnded(pagesDone);
        if (end != SearchEnd::done) return;
    }
}

void crawlListPage(Host& host, JobTable& table, const std::string& searchHost, const Text& pageNumber)
{
    RegexSubject subject;
    CrawlPace pace(host.crawlSettings(), CrawlTiming());
    crawlPage(host, table, searchHost, {host.keyword(), std::string(kShandong)}, pageNumber, subject, pace);
}

bool readListPage(Host& host, JobTable& table, const Text& pageNumber, const RegexSubject& page)
{
    RegexMatcher matcher;
    answerHostWhileMatching(matcher, host);
    const ResultPageRead read = readResultPostings(matcher, page);
    if (read.stopped || host.stopRequested()) return false;
    appendPostings(table, read.postings);
    if (read.partial) host.appendLog(kPageData + pageNumber + kPagePartUnread);
    // A page of another shape would otherwise read as a search without results. An empty page
    // is a failed request, which has its own line.
    if (read.shape == ResultPageRead::Shape::unrecognised && !page.text().empty())
        host.appendLog(kPageData + pageNumber + kPageUnrecognised);
    host.appendLog(kPageData + pageNumber + kPageDataCount + text::toText(static_cast<int>(read.postings.size())) +
                   kPageDataTotal + text::toText(table.rowCount()));
    return true;
}
