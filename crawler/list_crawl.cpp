#include "crawler/list_crawl.h"

#include "crawler/crawl_control.h"
#include "crawler/fetch_page.h"
#include "crawler/result_page.h"
#include "text/gbk_literal.h"

const char* const SiteSearchHost = "search.51job.com";

namespace {

constexpr std::string_view kScheme = "https://";
// Region 120000 (Shandong); the keyword and ",2," + page number follow.
constexpr std::string_view kListPathPrefix = "/list/120000,000000,0000,00,9,99,";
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
const GbkLiteral kPageCount{"该关键词在山东省可爬取："};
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

// One result page into the table; subject is the storage the page is converted into.
void crawlPage(Host& host, JobTable& table, const std::string& searchHost, const Text& pageNumber,
               RegexSubject& subject)
{
    const FetchedPage page = fetchPage(host, listPageAddress(searchHost, host.keyword(), pageNumber));
    if (host.stopRequested()) return;
    subject.assign(page.text);
    readListPage(host, table, pageNumber, subject);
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
    Text address;
    address.reserve(kScheme.size() + searchHost.size() + ListPathPrefix.size() + 3 * keyword.size() +
                    kPageSeparator.size() + pageNumber.size() + ListQuery.size());
    address += kScheme;
    address += searchHost;
    address += ListPathPrefix;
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

void crawlList(Host& host, JobTable& table, const std::string& searchHost)
{
    // Every page of the crawl is converted into this one subject's storage.
    RegexSubject subject;

    const FetchedPage first = fetchPage(host, listPageAddress(searchHost, host.keyword(), text::toText(1)));
    if (logStopIfRequested(host)) return;
    int pages = 0;
    {
        RegexMatcher matcher;
        answerHostWhileMatching(matcher, host);
        subject.assign(first.text);
        const PageCountRead count = readPageCount(matcher, subject);
        if (logStopIfRequested(host)) return;
        pages = count.pages;
        // Without this line, the 0 pages of a failed request would read as "no results".
        if (!first.whole && !count.found) host.appendLog(kPageCountUnread);
    }
    host.appendLog(kPageCount + text::toText(pages) + kPageUnit);

    // Counted so that the last page number may be INT_MAX (a page may claim any count).
    for (int done = 0; done < pages; ++done) {
        const int i = done + 1;
        host.processPendingMessages();
        if (logStopIfRequested(host)) return;
        crawlPage(host, table, searchHost, text::toText(i), subject);
        if (logStopIfRequested(host)) return;
        host.delayProcessingMessages(ListPageDelayMs);
        if (logStopIfRequested(host)) return;
        const double remaining = static_cast<double>(pages - i) * SecondsPerPage;
        host.appendLog(kProgress + text::toText(i) + kProgressRemaining + text::toText(remaining) + kSeconds);
    }
}

void crawlListPage(Host& host, JobTable& table, const std::string& searchHost, const Text& pageNumber)
{
    RegexSubject subject;
    crawlPage(host, table, searchHost, pageNumber, subject);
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
