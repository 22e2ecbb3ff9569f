#pragma once
// What the two history stores share: the column names, the merging of a batch by page address,
// and the table layout's SQL pieces.

#include <string>
#include <vector>

#include "history/history_store.h"

namespace history_schema {

// The columns of the 13 cells, in cell order.
extern const char* const kCellColumns[13];
constexpr int kPageUrlCell = 8;

// "publish_date, salary, ..." (prefix before each name).
std::string cellColumnList(const char* prefix = "");
// The SET list of an upsert: each cell keeps its old text when the new one is empty, the earlier
// first-seen time wins and brings the keyword, region and crawl that found the posting with it.
// least/greatest are the dialect's names for the smaller and larger of two values.
std::string upsertAssignments(const char* least, const char* greatest);

// The rows with a page address, each address once (its later non-empty cells win), in the
// order of their first appearance.
using CellViews = std::array<std::string_view, 13>;
void mergeByPageUrl(const PostingRow* rows, std::size_t count, std::vector<CellViews>& merged);

// The GBK text as UTF-8: the text itself when it is ASCII, else converted into buffer, so that
// converting many cells allocates nothing once the buffers are grown.
std::string_view utf8Of(std::string_view gbk, std::string& buffer);

}  // namespace history_schema

namespace history_schema {

// The statements that bring a database of version v - 1 to version v, for v = 1 ..
// kHistorySchemaVersion. identity: the dialect's type of a crawl's generated id; keyedTable: what
// follows a table kept in the order of its key alone (" WITHOUT ROWID" in SQLite).
std::vector<std::string> migrationTo(int version, const char* identity, const char* bigint, const char* keyedTable);

}  // namespace history_schema
