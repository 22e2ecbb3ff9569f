#pragma once
// JobTable: the program's one store of job postings. Every row (a JobRow) has 13 GBK text cells,
// addressed by 0-based row and column indexes.
//
// Each row's cells are packed into one block (the cells' lengths, then the bytes), and the blocks
// lie back to back in slabs of a megabyte, so a million rows cost little more than their text:
// per row an 8-byte reference and 14 bytes of lengths (53 bytes of offsets for a row with a cell
// over 255 bytes), no allocator overhead. A row too large for a slab has a slab of its own.
// Appends are amortised O(1). A row rewritten larger moves to the end of the newest slab; one
// rewritten smaller stays in its block, whose tail is then unused. One listener (the window's
// table model) hears of each change before and after it happens. Work that changes many rows
// wraps itself in a Batch, so the listener hears of the whole batch once (see JobTableListener).
//
// Memory. A slab left without rows is kept as a spare for the next rows (loading a file after
// the table was emptied reuses the old table's slabs), not handed back at once: handing hundreds
// of megabytes back to the system would keep the thread busy for a while. A job that deletes or
// rewrites rows calls tidy() at its end, which frees the spares and moves the rows of slabs with
// many unused bytes together, a step at a time through the job's pacer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/text.h"

class JobPacer;

// Column indexes of the cells.
namespace JobColumn {
constexpr int publishDate = 0;
constexpr int salary = 1;
constexpr int companyName = 2;
constexpr int companySize = 3;
constexpr int companyType = 4;
constexpr int headcount = 5;
constexpr int education = 6;
constexpr int workCity = 7;
constexpr int pageUrl = 8;
constexpr int companyUrl = 9;
constexpr int jobTitle = 10;
constexpr int industry = 11;
constexpr int experience = 12;
}  // namespace JobColumn

// Hears of the table's changes: each structural change is announced before it happens and
// reported when done, in pairs that never nest; cell changes are reported after they happened.
// Between the pairs, the rows the listener knows are JobTable::announcedRowCount().
//
// Inside a batch: appended rows are announced once, when the outermost batch ends (one
// about-to-append / appended pair for all of them, then cellsChanged for the older rows that
// changed). The first removal or reset inside a batch announces a reset at once, and the batch's
// end reports it done; everything the batch did is covered by that one reset.
class JobTableListener {
public:
    virtual ~JobTableListener() = default;
    // Rows first .. first+count-1 are about to be appended at the end.
    virtual void rowsAboutToBeAppended(int first, int count) = 0;
    virtual void rowsAppended() = 0;
    // Rows first .. first+count-1 are about to be removed; later rows move up.
    virtual void rowsAboutToBeRemoved(int first, int count) = 0;
    virtual void rowsRemoved() = 0;
    // Anything may change: rows, their number and their cells.
    virtual void tableAboutToBeReset() = 0;
    virtual void tableReset() = 0;
    // Cells of rows firstRow .. lastRow changed.
    virtual void cellsChanged(int firstRow, int lastRow) = 0;
};

// Threads. The table belongs to the thread that made it (the job's thread, the window's); only
// that thread changes it, and only it hears the listener. Another thread may read rows
// (rowCount, cellView, cellText, rowView, cellEnds) while the owner
//   - waits for it (a split row search), or
//   - changes only other rows, each in place (setCellText, replaceRow), as cleaning does while a
//     helper works out the next chunk;
// never while the owner appends, deletes, reserves, resets or tidies rows, which move rows. The
// owner takes the reader's results through a join or a future before such a change, and a reader
// keeps no view (string_view) of a row beyond that hand-over.
class JobTable {
public:
    static constexpr int kColumnCount = 13;

    JobTable();
    ~JobTable();
    JobTable(const JobTable&) = delete;
    JobTable& operator=(const JobTable&) = delete;

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The rows the listener has been told of: rowCount() less the rows appended by a running
    // batch; during an announced reset, the count from before it.
    int announcedRowCount() const { return announcedRows_; }
    int columnCount() const { return kColumnCount; }
    // The header title ("发布时间 0" ... "工作经验 12" in GBK); "" for a missing column.
    static Text columnTitle(int column);

    // Appends one empty row; returns its index.
    int insertRow();
    // Appends one row with the given cells (missing ones empty, extra ones ignored).
    int appendRow(const std::vector<std::string_view>& cells);
    // Replaces every cell of a row at once (missing ones empty, extra ones ignored); a missing
    // row is ignored. The cells may point into that row.
    void replaceRow(int row, const std::string_view* cells, int count);
    // Sets one cell; a missing row or column is ignored.
    void setCellText(int row, int column, std::string_view text);
    // The whole text; "" for a missing row or column.
    Text cellText(int row, int column) const;
    // The same without a copy; valid until the row changes.
    std::string_view cellView(int row, int column) const;
    // Every cell of the row back to back, in column order (cellView's texts are parts of it),
    // for searching a whole row at once; valid until the row changes.
    std::string_view rowView(int row) const;
    // Where each cell ends in rowView(row): cell c is bytes [ends[c-1], ends[c]) (0 for c = 0).
    void cellEnds(int row, std::uint32_t (&ends)[kColumnCount]) const;

    // Removes the row; later rows move up by one. A missing row is ignored.
    void deleteRow(int row);
    // Removes every row whose flag is non-zero, in one sweep: the same result as deleting them
    // one by one. Flags beyond doomed.size() count as zero. Announced as one removal when the
    // doomed rows are adjacent, else as a reset.
    void deleteRows(const std::vector<char>& doomed);
    void deleteAllRows();
    void reserve(int rows);
    // After a job that deleted or rewrote rows: frees the spare slabs and, where a slab's unused
    // bytes reach a sixteenth of it, moves its rows to the newest slab (each row's cells stay as
    // they are; views of a moved row end). Rows move, as in a deletion: no other thread reads.
    // The pacer lets the window answer between steps.
    void tidy(JobPacer& pacer);

    // The listener must not be changed inside a batch.
    void setListener(JobTableListener* listener) { listener_ = listener; }

    // Coalesces notifications until the outermost batch ends.
    void beginBatch();
    void endBatch();
    class Batch {
    public:
        explicit Batch(JobTable& table) : table_(table) { table_.beginBatch(); }
        ~Batch() { table_.endBatch(); }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        JobTable& table_;
    };

    // Bytes held for the rows (slabs, spare slabs and row index), for measurements.
    std::size_t memoryUsage() const;
    // Bytes of the slabs that no row uses (blocks given up, tails of shrunk blocks), not counting
    // the newest slab's free end or the spares.
    std::size_t unusedBytes() const;

private:
    // A row: where its block lies (slab number + 1, offset, size; 0 for a row whose cells are
    // all empty).
    using RowRef = std::uint64_t;
    struct Slab {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;  // bytes of the slab
        std::size_t used = 0;  // bytes handed out from its start
        std::size_t live = 0;  // bytes of the blocks still in use
    };
    // The slabs' entries lie in pages that never move, so a thread reading rows may look a slab
    // up while the owner makes new slabs (a cleaning rewrites rows while a helper reads others).
    static constexpr std::size_t kSlabsPerPage = 1024;

    Slab& slab(std::size_t index) { return slabPages_[index / kSlabsPerPage][index % kSlabsPerPage]; }
    const Slab& slab(std::size_t index) const { return slabPages_[index / kSlabsPerPage][index % kSlabsPerPage]; }
    const char* blockOf(RowRef ref) const;
    // A new slab entry (a free number if there is one).
    std::size_t newSlab();
    // Room for a block of bytes; at: where to write it.
    RowRef allocate(std::size_t bytes, char*& at);
    // The block is no longer used; a slab it empties becomes a spare.
    void free(RowRef ref);
    void dropSlab(std::size_t index);
    RowRef makeBlock(const std::string_view* cells, int count);
    // Writes the cells over the row's own block when they fit there; false when they do not.
    bool rewriteInPlace(RowRef& ref, const std::string_view* cells, int count);
    // tidy's two parts.
    void compact(JobPacer& pacer);
    void freeSpares(JobPacer& pacer);

    // Announcements around one structural change; each returns whether a batch swallowed it.
    bool aboutToAppend(int count);
    void appended();
    bool aboutToRemove(int first, int count);
    void removed();
    bool aboutToReset();
    void resetDone();
    void notifyCellsChanged(int row);

    std::vector<RowRef> rows_;
    std::unique_ptr<std::unique_ptr<Slab[]>[]> slabPages_;  // made with the first slab
    std::size_t slabCount_ = 0;                              // entries in use or free
    std::vector<std::size_t> freeSlabNumbers_;
    std::size_t currentSlab_ = SIZE_MAX;  // the slab new blocks go to
    std::vector<std::unique_ptr<char[]>> spares_;  // emptied slabs of the standard size
    JobTableListener* listener_ = nullptr;
    int announcedRows_ = 0;

    int batchDepth_ = 0;
    bool batchResetting_ = false;  // a reset was announced inside the running batch
    int batchFirstChanged_ = -1;
    int batchLastChanged_ = -1;
};
