#pragma once
// The jobs a front end runs on the history: where it is for a Host, reading postings back
// beside the window, and putting them in the table.

#include <string_view>
#include <vector>

#include "data/job_table.h"
#include "history/history_store.h"
#include "host/host.h"

// The history's file name in the data folder.
extern const char* const kHistoryFileName;  // "history.sqlite"
// True for the history's file and the files SQLite keeps beside it (-wal, -shm, -journal): no
// data files, so the data folder's list leaves them out.
bool isHistoryFileName(std::string_view name);

// The history the Host's settings name: the shared server, else history.sqlite in the data
// folder.
HistoryLocation historyLocation(const Host& host);

// Reads the postings the query selects on a thread of its own; the window answers meanwhile.
HistoryStatus readHistoryPostings(Host& host, const HistoryLocation& where, const PostingQuery& query,
                                  std::vector<StoredPosting>& postings);

// Replaces every row of the table by the postings' cells, in their order, with the window
// answering between parts.
void fillTableFromHistory(Host& host, JobTable& table, const std::vector<StoredPosting>& postings);

// 载入到表格 / 只载入新职位: replaces the table by the postings the query selects and logs how many
// came; loadedUrls (when given) gets their page addresses. A history that cannot be read is
// logged and leaves the table as it was (false).
bool loadHistoryIntoTable(Host& host, JobTable& table, const HistoryLocation& where, const PostingQuery& query,
                          std::vector<std::string>* loadedUrls = nullptr);

// 导出CSV / Excel of the history's postings: the Host's save dialog chooses the file, as for the
// table's own export. False when the history could not be read (logged).
enum class HistoryExport { csv, xlsx };
bool exportHistory(Host& host, const HistoryLocation& where, const PostingQuery& query, HistoryExport format);
