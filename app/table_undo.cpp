/*
 * Takes a snapshot of the table when an expected job starts, and on undo restores it together with
 * the document's unsaved mark and source; each outcome goes to the host's log.
 */
#include "app/table_undo.h"

#include "data/file_io.h"
#include "host/job_pacer.h"
#include "text/gbk_literal.h"

namespace {

const GbkLiteral kUndone{"已撤销"};
const GbkLiteral kUndoneRows{"，表格恢复为"};
const GbkLiteral kRowsUnit{"条"};
const GbkLiteral kNoSnapshot{"无法保存撤销所需的副本（"};
const GbkLiteral kUndoFailed{"撤销失败："};
const GbkLiteral kNoUndo{"），本次操作不能撤销"};

}  // namespace

void TableUndo::tableJobStarting()
{
    // The expectation is consumed first, so it covers this job only; the old snapshot is freed
    // even when this job is not undoable.
    const Text name = expected_;
    expected_.clear();
    JobPacer pacer(host_);
    discard(pacer);
    if (name.empty()) return;
    int error = 0;
    if (!snapshot_.take(document_.table(), host_.dataDirectory(), pacer, &error)) {
        host_.appendLog(kNoSnapshot + fileErrorText(error) + kNoUndo);
        return;
    }
    name_ = name;
    unsaved_ = document_.unsaved();
    source_ = document_.source();
}

bool TableUndo::undo()
{
    if (!snapshot_.held()) return false;
    JobPacer pacer(host_);
    int error = 0;
    if (!snapshot_.restore(document_.table(), pacer, &error)) {
        host_.appendLog(kUndoFailed + fileErrorText(error));
        return false;
    }
    // markIsFile clears the mark, so markChanged sets it again when the table was unsaved before
    // the job.
    document_.markIsFile(source_);
    if (unsaved_) document_.markChanged();
    host_.appendLog(kUndone + name_ + kUndoneRows + text::toText(document_.table().rowCount()) + kRowsUnit);
    name_.clear();
    return true;
}

void TableUndo::discard(JobPacer& pacer)
{
    snapshot_.discard(pacer);
    name_.clear();
}
