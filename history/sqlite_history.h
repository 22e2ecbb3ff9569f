#pragma once
// The history in a SQLite file (WAL mode, so readers never wait for the writer and a program
// killed inside a write leaves every committed crawl behind).

#include <memory>

#include "history/history_store.h"

HistoryStatus openSqliteHistory(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store);
