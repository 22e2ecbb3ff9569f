#pragma once
// The detail crawl: requests the posting page of every row that still lacks a detail cell and
// fills the row's six detail cells from it.
//
// The rows present when the crawl starts are visited in order. A row whose six detail cells all
// hold text is skipped without a request, so clicking again resumes where a crawl failed or
// stopped. Up to the chosen concurrency of posting pages are in flight at once (each on a
// connection of its own, kept open), the next request starting no sooner than the chosen pause
// after the one before; a row is written as soon as its page arrives, and its log lines come in
// row order. A request that fails for a reason that may pass is tried again (crawl_pace.h). A row's cells are written only from a page that arrived whole with a 2xx status (a
// cell the page lacks becomes empty); after any failure they keep what they held, and the
// request's "请求失败：…" line (fetch_page.h) comes before the row's line
// "正在爬取：<row number>条详情". A crawl that runs to its end writes one summary line:
//   "详情爬取完成：成功<n>条，失败<m>条，跳过<k>条（已完整）"
// followed, when rows failed, by "；再次点击“爬取详情”将重试失败的<m>条". An empty table logs nothing.
// When the host asks to stop, the row in flight keeps its cells, nothing more is written and
// "已停止" ends the log of the crawl. After a number of rows in a row whose requests all failed
// (CrawlTiming), the crawl ends with
//   "连续<n>条详情请求失败，网站没有响应，已停止；再次点击“爬取详情”将从未完成的行继续"
// While it runs, the host's status shows "详情 <row>/<rows>，剩余约<time>".
//
//
// A posting page is read whatever its line ends and layout: the summary's parts by what they say
// (experience, education, headcount; others ignored), the industry from its paragraph's title
// however many links follow, the size without "人" ("10000以上"); references are decoded.

#include <string_view>

#include "crawler/crawl_pace.h"
#include "data/job_table.h"
#include "host/host.h"
#include "text/regex_matcher.h"

// Group 1 of the first match of each is the value (GBK bytes).
extern const std::string_view CompanySizePattern;  // 71 bytes
extern const std::string_view CompanyTypePattern;  // 65 bytes
extern const std::string_view IndustryPattern;     // 168 bytes, four lines joined by CR LF
extern const std::string_view SummaryPattern;      // 42 bytes

// CrawlDetailsButton.
void crawlDetails(Host& host, JobTable& table, const CrawlTiming& timing = CrawlTiming());

// What became of one requested row: its cells written, kept after a failure, or kept because
// the host asked to stop.
enum class DetailRowResult { filled, failed, stopped };
// One row (0-based index), on its own: requests its posting page (with the host's settings) and
// writes the six cells from it. page is the storage the posting page is converted into.
DetailRowResult crawlDetailRow(Host& host, JobTable& table, int row, RegexSubject& page);
// The work on a fetched posting page: scrapes it and writes the six cells of the row. False,
// with nothing written, when the host asked to stop while the page was read.
bool writeDetailCells(Host& host, JobTable& table, int row, const RegexSubject& page);
// The same from the page's GBK bytes, converted only as far as the first matches need: first
// pieceBytes of it, then twice as much at each step; scratch is the storage they are converted
// into. Writes the same cells as writeDetailCells over the whole page.
constexpr std::size_t kDetailPieceBytes = 1024;
bool writeDetailCellsFromPage(Host& host, JobTable& table, int row, std::string_view page, RegexSubject& scratch,
                              std::size_t pieceBytes = kDetailPieceBytes);
// The same from the part of the page where the patterns can match: from the first "<p class=\""
// (any case) on.
bool writeDetailCellsFromPart(Host& host, JobTable& table, int row, std::string_view part, RegexSubject& scratch,
                              std::size_t pieceBytes = kDetailPieceBytes);
