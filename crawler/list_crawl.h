#pragma once
// The list crawl: every search-result page of each keyword in each chosen region, one row per
// posting.
//
// The keyword box is read once, when the crawl starts; edits made while it runs change nothing
// in it. Keywords separated by "," "，" ";" or "；" are crawled in turn, each in every region of
// the host's settings; with more than one such search, a line "关键词：<keyword> 地区：<region>"
// comes before each. Each search logs "该关键词在<region>可爬取：<n>页" (after "按设置最多爬取<m>页"
// when the settings limit the pages), then a data line and a progress line per page. Pages are
// fetched one after another with the chosen pause after each. A failed request is tried again
// (fetch_page.h) and then logged as "请求失败：…"; what arrived of a cut page is still read.
// After a number of result pages in a row that all failed (CrawlTiming), the crawl ends with
// "连续<n>页请求失败，网站没有响应，列表爬取已停止". When the page count cannot be read because its request
// failed, "因请求失败未能读取页数（并非没有结果）" comes before the page-count line. A page that
// the matcher could read only in part (a stretch of markup it had to give up on) adds
// "第<n>页有部分内容无法读取，已跳过" before its data line; a page of neither of the site's shapes
// (result_page.h), or whose posting blocks none could be read, adds
// "第<n>页的页面格式无法识别，未能读取其中的职位（并非没有结果）" there. The window answers while a page is read;
// when the host asks to stop, nothing more is written to the table and "已停止" ends the log of
// the crawl.

#include <string>
#include <string_view>
#include <vector>

#include "crawler/crawl_pace.h"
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

// The address of one result page (in region 120000, or the region of the code given). A "#" in
// the keyword goes as "%23": the request layer would take it for the start of a fragment.
Text listPageAddress(const std::string& searchHost, const Text& keyword, const Text& pageNumber);
Text listPageAddress(const std::string& searchHost, const std::string& regionCode, const Text& keyword,
                     const Text& pageNumber);

// The keywords of the keyword box's text: the pieces between "," "，" ";" and "；", without the
// blanks around them and without empty ones. A text without a separator is one keyword as it is.
std::vector<Text> splitKeywords(const Text& keywordBox);

// CrawlListButton: for each keyword and region, reads the page count, then crawls every page
// (up to the chosen limit) with a pause after each.
void crawlList(Host& host, JobTable& table, const std::string& searchHost, const CrawlTiming& timing = CrawlTiming());
// One result page (page number as decimal text): appends a row per posting, logs the count.
// Writes nothing when the host asks to stop during the request or while the page is read.
void crawlListPage(Host& host, JobTable& table, const std::string& searchHost, const Text& pageNumber);
// The postings of one result page's text (page number as decimal text) into the table, whatever
// its shape (result_page.h), then its log lines. False, with nothing written, when the host asked to stop while the page was read.
bool readListPage(Host& host, JobTable& table, const Text& pageNumber, const RegexSubject& page);
