#pragma once
// The list crawl: every search-result page of the keyword, one row per posting.
//
// Pages are fetched one after another with a pause after each; the keyword is read from the
// host afresh for every page. A failed request is logged as "请求失败：…" (fetch_page.h); what
// arrived of a cut page is still read. When the page count cannot be read because its request
// failed, "因请求失败未能读取页数（并非没有结果）" comes before the page-count line. A page that
// the matcher could read only in part (a stretch of markup it had to give up on) adds
// "第<n>页有部分内容无法读取，已跳过" before its data line; a page of neither of the site's shapes
// (result_page.h), or whose posting blocks none could be read, adds
// "第<n>页的页面格式无法识别，未能读取其中的职位（并非没有结果）" there. The window answers while a page is read;
// when the host asks to stop, nothing more is written to the table and "已停止" ends the log of
// the crawl.

#include <string>
#include <string_view>

#include "data/job_table.h"
#include "host/host.h"
#include "text/regex_matcher.h"

// The site's search host. Tests pass their local server ("127.0.0.1:port") instead.
extern const char* const SiteSearchHost;  // "search.51job.com"

// Pieces of a result-page address: "https://" + host + ListPathPrefix + keyword + ",2," + page +
// ListQuery.
extern const std::string_view ListPathPrefix;
extern const std::string_view ListQuery;
// Group 1 of the first match on page 1 is the number of result pages (GBK bytes, 9).
extern const std::string_view PageCountPattern;
// One match per posting on a result page: nine lines joined by CR LF, 435 bytes.
extern const std::string_view ListItemPattern;
// Pause after each result page, and the seconds per remaining page in the progress line.
extern const int ListPageDelayMs;
extern const int SecondsPerPage;

// The address of one result page. A "#" in the keyword goes as "%23": the request layer would
// take it for the start of a fragment.
Text listPageAddress(const std::string& searchHost, const Text& keyword, const Text& pageNumber);

// CrawlListButton: reads the page count, then crawls every page with a pause after each.
void crawlList(Host& host, JobTable& table, const std::string& searchHost);
// One result page (page number as decimal text): appends a row per posting, logs the count.
// Writes nothing when the host asks to stop during the request or while the page is read.
void crawlListPage(Host& host, JobTable& table, const std::string& searchHost, const Text& pageNumber);
// The postings of one result page's text (page number as decimal text) into the table, whatever
// its shape (result_page.h), then its log lines. False, with nothing written, when the host asked to stop while the page was read.
bool readListPage(Host& host, JobTable& table, const Text& pageNumber, const RegexSubject& page);
