#pragma once
// TableSnapshot: the rows of the table as they were before a job changed them, kept in a
// temporary file in the data directory (not in memory), so that the job can be undone.
//
// The file holds each row as its 13 cell sizes and its bytes, so every cell comes back exactly,
// whatever bytes it holds. It has the temporary name file writes use (hidden, locked while held),
// so a running program's snapshot is never taken for a leftover, and the start-up cleaning of
// temporary files removes one left by a program that ended without removing it. One snapshot
// is held at a time; it is removed when replaced, discarded, restored or destroyed.
//
// Used on the job's thread; the pacer keeps the window answering while the disk works.

#include <memory>
#include <string>

#include "data/file_io.h"
#include "data/job_table.h"
#include "text/text.h"
#include "host/job_pacer.h"

class TableSnapshot {
public:
    TableSnapshot() = default;
    ~TableSnapshot();
    TableSnapshot(const TableSnapshot&) = delete;
    TableSnapshot& operator=(const TableSnapshot&) = delete;

    // Writes the table's rows to a new snapshot file in directory, replacing the one held. False,
    // with the errno value in *error, when the file could not be written (nothing is held then).
    bool take(const JobTable& table, const std::string& directory, JobPacer& pacer, int* error = nullptr);
    // True while a snapshot is held.
    bool held() const { return sink_ != nullptr; }
    // Replaces every row of the table by the snapshot's, in their order, and lets the snapshot
    // go. False, with the errno value in *error, when the file could not be read: the snapshot
    // is then kept (so undo can be tried again) and the table is left as the job left it when
    // the file could not be opened, or holds the rows read before the failure.
    bool restore(JobTable& table, JobPacer& pacer, int* error = nullptr);
    // Lets the snapshot go (its file is removed).
    void discard();
    // The same while the window answers: the file of a large table takes a while to free.
    void discard(JobPacer& pacer);

private:
    JobPacer pacer_;  // the pacer of the operation at hand, for the sink
    std::unique_ptr<FileSink> sink_;
    int rows_ = 0;
};
