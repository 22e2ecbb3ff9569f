#pragma once
// TableUndo: 撤销, one level. Before a job that may be undone (数据清洗, 去重, 清空列表, a crawl,
// 导入网页) changes the table, the rows go to a snapshot file in the data folder, with the
// document's unsaved mark and source; undo puts them back exactly and logs what was undone.
// Any other job that changes the table (loading a file) lets the snapshot go, as does undo.

#include <string>

#include "app/table_document.h"
#include "data/table_snapshot.h"
#include "host/host.h"
#include "text/text.h"

class TableUndo {
public:
    TableUndo(Host& host, TableDocument& document) : host_(host), document_(document) {}

    // The next job that changes the table may be undone; name (GBK) is what the log calls it.
    void expect(const Text& name) { expected_ = name; }
    // A job that changes the table starts: keep its rows if it was expected, else let go.
    void tableJobStarting();
    // True while there is a job to undo.
    bool available() const { return snapshot_.held(); }
    // What undo would undo (GBK), "" when nothing.
    const Text& name() const { return name_; }
    // Puts the rows before the last undoable job back (call inside a job of the window); true
    // when it did. The unsaved mark and source return with them.
    bool undo();
    // Forget the snapshot (inside a job of the window: its file is freed while the window answers).
    void discard(JobPacer& pacer);

private:
    Host& host_;
    TableDocument& document_;
    TableSnapshot snapshot_;
    Text expected_;
    Text name_;
    bool unsaved_ = false;
    std::string source_;
};
