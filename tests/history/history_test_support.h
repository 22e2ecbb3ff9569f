#pragma once
// What the history tests share: the PostgreSQL cluster (started once per test binary), fresh
// locations of either kind, and postings made of a few cells.

#include <string>

#include "history/history_store.h"
#include "tests/history/postgres_cluster.h"

enum class Backend { Sqlite, Postgres };

// The cluster of this test binary, started on first use; null when PostgreSQL is missing.
PostgresCluster* testCluster();

// A fresh, empty history of the kind (a new SQLite file in a temporary folder, or a new database).
HistoryLocation freshLocation(Backend backend);

// A posting whose page address is url (and the other cells as given; empty when left out).
PostingRow posting(const std::string& url, const std::string& title = "", const std::string& salary = "",
                     const std::string& size = "");

std::string backendName(Backend backend);
