#pragma once
// Duplicate removal (去重): deletes every row whose posting address (column 8) equals an earlier
// row's, keeping the first; rows with an empty address are duplicates only of an earlier row
// with every one of its 13 cells the same. Logs "去重：删除N条重复，剩余M条". Rows keep their order.

#include "data/job_table.h"
#include "host/host.h"

// DedupeButton. The window gets its turn every few milliseconds; when the job must stop before
// the rows are deleted, the table stays as it was and nothing is logged.
void dedupeJobTable(Host& host, JobTable& table);
