/*
 * Helpers shared by the history tests. A single PostgreSQL test cluster is started on first use.
 * Each call of `freshLocation` gives an unused history: a new database on that cluster, or a
 * SQLite file in a new temporary folder that is removed when the process exits. `posting` builds
 * rows with four cells set, and `backendName` names test instances.
 */
#include "tests/history/history_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "data/job_table.h"
#include "tests/support/fake_host.h"

PostgresCluster* testCluster()
{
    // Created on the first call and kept until exit. A cluster that is not running yields null,
    // which callers check before PostgreSQL work.
    static std::unique_ptr<PostgresCluster> cluster = std::make_unique<PostgresCluster>();
    return cluster->running() ? cluster.get() : nullptr;
}

namespace {

// The temporary folders of this process, removed when it ends (not in a forked child, which
// leaves through _exit).
struct TemporaryFolders {
    std::vector<std::string> folders;
    ~TemporaryFolders()
    {
        // Each folder is removed through the shell.
        for (const std::string& f : folders) std::system(("rm -rf '" + f + "'").c_str());
    }
};

}  // namespace

HistoryLocation freshLocation(Backend backend)
{
    static TemporaryFolders temporary;
    // Atomic so that calls made at once still get distinct numbers.
    static std::atomic<int> counter{0};
    HistoryLocation where;
    where.busyTimeoutMs = 2000;
    if (backend == Backend::Postgres) {
        where.server = testCluster()->database("history_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        return where;
    }
    // `mkdtemp` rewrites the X's in place, so the template must be a writable array.
    char folder[] = "/tmp/jc-history-XXXXXX";
    temporary.folders.push_back(mkdtemp(folder));
    where.sqlitePath = temporary.folders.back() + "/history.sqlite";
    return where;
}

PostingRow posting(const std::string& url, const std::string& title, const std::string& salary, const std::string& size)
{
    PostingCells cells;
    cells[JobColumn::pageUrl] = gbk(url);
    cells[JobColumn::jobTitle] = gbk(title);
    cells[JobColumn::salary] = gbk(salary);
    cells[JobColumn::companySize] = gbk(size);
    // Only these four cells are set. Every other cell is left as `PostingCells` makes it.
    return PostingRow::of(cells);
}

std::string backendName(Backend backend)
{
    return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}
