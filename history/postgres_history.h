#pragma once
// The history on a PostgreSQL server, for a team whose machines share one history. The password
// comes from the standard password file (~/.pgpass or PGPASSFILE), never from the program's own
// settings or log.

#include <memory>

#include "history/history_store.h"

HistoryStatus openPostgresHistory(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store);
