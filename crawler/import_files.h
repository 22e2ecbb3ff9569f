#pragma once
// 导入网页: postings from files saved from a browser, appended to the table.
//
// Files are read in the order given; a folder gives its files (.html, .htm, .json, .har) in name
// order. What a file is, is seen from what it holds:
//  - a result page of either shape (result_page.h), in GBK, UTF-8 or the charset it declares (a
//    file that is valid UTF-8 is read as UTF-8 whatever it declares: browsers save pages so);
//  - an answer of the site's search API, or a bare search-result object (search_json.h);
//  - an HTTP Archive (.har): every entry whose response body is one of the above.
// Postings are appended in file order and page order; one whose posting address the table
// already holds, or an earlier posting of the import gave, is skipped.
//
// The log gets a line per file that gives nothing, "无法读取：<file name>（<why>）", and ends with
//   "导入：文件N个，新增M条，跳过K条重复，无法读取J个"
// (N every file, J those read not at all). The host hears of the import as of a crawl without
// keyword or region: crawlBegun, rowsCollected per file that added rows, crawlEnded with the
// number of files read. Files are read on a helper thread while the window keeps answering; when
// the host asks to stop, files not yet appended are left, the closing line counts what was done
// and "已停止" follows it.

#include <string>
#include <vector>

#include "data/job_table.h"
#include "host/host.h"

struct ImportCounts {
    int files = 0;
    int added = 0;
    int duplicates = 0;
    int unreadable = 0;
};

// paths: UTF-8 paths of files or folders.
ImportCounts importFiles(Host& host, JobTable& table, const std::vector<std::string>& paths);

// The file names a folder gives an import, in name order (UTF-8 paths).
std::vector<std::string> importableFilesOf(const std::string& folder);
