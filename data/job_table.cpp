#include "data/job_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "host/job_pacer.h"
#include "text/gbk_literal.h"

namespace {

// A block begins with its form: kShortForm, then the 13 cells' lengths in one byte each (every
// cell under 256 bytes, as nearly every crawled cell is); or kLongForm, then 13 end offsets
// (uint32). The cells' bytes follow back to back.
constexpr char kShortForm = 0;
constexpr char kLongForm = 1;
constexpr std::size_t kShortHeaderBytes = 1 + JobTable::kColumnCount;
constexpr std::size_t kLongHeaderBytes = 1 + JobTable::kColumnCount * sizeof(std::uint32_t);
constexpr std::size_t kShortCellLimit = 255;
// The most bytes a row's cells hold together: the offsets must fit in 32 bits. Bytes beyond it
// (only a file of more than 4 GiB without terminators gets there) are cut off.
constexpr std::size_t kMaxRowBytes = UINT32_MAX;

// Slabs: blocks of up to a quarter slab share one; a larger block has a slab of its own.
constexpr std::size_t kSlabBytes = std::size_t(1) << 20;
constexpr std::size_t kMaxSharedBlock = kSlabBytes / 4;
// A row reference: slab number + 1 (20 bits), offset in the slab (20 bits), block size (24 bits;
// 0 for a block that has its slab to itself).
constexpr unsigned kSizeBits = 24;
constexpr unsigned kOffsetBits = 20;
constexpr std::uint64_t kSizeMask = (std::uint64_t(1) << kSizeBits) - 1;
constexpr std::uint64_t kOffsetMask = (std::uint64_t(1) << kOffsetBits) - 1;
constexpr std::size_t kMaxSlabs = (std::size_t(1) << (64 - kSizeBits - kOffsetBits)) - 1;
static_assert(kSlabBytes <= (std::size_t(1) << kOffsetBits), "offsets fit");
static_assert(kMaxSharedBlock < (std::size_t(1) << kSizeBits), "sizes fit");

std::size_t slabOf(std::uint64_t ref)
{
    return static_cast<std::size_t>(ref >> (kSizeBits + kOffsetBits)) - 1;
}
std::size_t offsetOf(std::uint64_t ref)
{
    return static_cast<std::size_t>((ref >> kSizeBits) & kOffsetMask);
}
std::size_t sizeOf(std::uint64_t ref)
{
    return static_cast<std::size_t>(ref & kSizeMask);
}
std::uint64_t makeRef(std::size_t slab, std::size_t offset, std::size_t size)
{
    return (static_cast<std::uint64_t>(slab + 1) << (kSizeBits + kOffsetBits)) |
           (static_cast<std::uint64_t>(offset) << kSizeBits) | static_cast<std::uint64_t>(size);
}

std::size_t headerBytes(const char* block)
{
    return block[0] == kShortForm ? kShortHeaderBytes : kLongHeaderBytes;
}

// Where each cell ends, counted from the end of the header.
void endsOf(const char* block, std::uint32_t (&ends)[JobTable::kColumnCount])
{
    if (block[0] == kShortForm) {
        std::uint32_t end = 0;
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            end += static_cast<unsigned char>(block[1 + c]);
            ends[c] = end;
        }
        return;
    }
    std::memcpy(ends, block + 1, sizeof ends);
}

std::uint32_t totalOf(const char* block)
{
    if (block[0] == kShortForm) {
        std::uint32_t total = 0;
        for (int c = 0; c < JobTable::kColumnCount; ++c) total += static_cast<unsigned char>(block[1 + c]);
        return total;
    }
    std::uint32_t end;
    std::memcpy(&end, block + 1 + (JobTable::kColumnCount - 1) * sizeof(std::uint32_t), sizeof end);
    return end;
}

std::string_view cellOf(const char* block, int column)
{
    if (!block) return {};
    if (block[0] == kShortForm) {
        std::size_t begin = 0;
        for (int c = 0; c < column; ++c) begin += static_cast<unsigned char>(block[1 + c]);
        return std::string_view(block + kShortHeaderBytes + begin, static_cast<unsigned char>(block[1 + column]));
    }
    std::uint32_t ends[JobTable::kColumnCount];
    std::memcpy(ends, block + 1, sizeof ends);
    const std::uint32_t begin = column == 0 ? 0 : ends[column - 1];
    return std::string_view(block + kLongHeaderBytes + begin, ends[column] - begin);
}

// Writes a block's header for cells of the given sizes (the form chosen by the caller).
void writeHeader(char* block, bool shortForm, const std::size_t (&sizes)[JobTable::kColumnCount])
{
    block[0] = shortForm ? kShortForm : kLongForm;
    std::uint32_t end = 0;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        if (shortForm) {
            block[1 + c] = static_cast<char>(static_cast<unsigned char>(sizes[c]));
        } else {
            end += static_cast<std::uint32_t>(sizes[c]);
            std::memcpy(block + 1 + c * sizeof(std::uint32_t), &end, sizeof end);
        }
    }
}

const GbkLiteral kTitles[JobTable::kColumnCount] = {
    GbkLiteral{"发布时间 0"},  GbkLiteral{"薪资 1"},     GbkLiteral{"公司名称 2"},  GbkLiteral{"公司规模 3"},
    GbkLiteral{"公司类型 4"},  GbkLiteral{"招聘人数 5"}, GbkLiteral{"学历要求 6"},  GbkLiteral{"工作城市 7"},
    GbkLiteral{"页面url 8"},   GbkLiteral{"公司url 9"},  GbkLiteral{"职位名称 10"}, GbkLiteral{"公司行业 11"},
    GbkLiteral{"工作经验 12"},
};

// tidy moves the rows of a slab whose unused bytes reach this share of it.
constexpr std::size_t kCompactedShareDivisor = 16;

}  // namespace

JobTable::JobTable() = default;
JobTable::~JobTable() = default;

Text JobTable::columnTitle(int column)
{
    if (column < 0 || column >= kColumnCount) return Text();
    return kTitles[column];
}

const char* JobTable::blockOf(RowRef ref) const
{
    if (ref == 0) return nullptr;
    return slab(slabOf(ref)).bytes.get() + offsetOf(ref);
}

std::size_t JobTable::newSlab()
{
    if (!freeSlabNumbers_.empty()) {
        const std::size_t index = freeSlabNumbers_.back();
        freeSlabNumbers_.pop_back();
        return index;
    }
    if (slabCount_ >= kMaxSlabs) throw std::bad_alloc();
    if (!slabPages_) slabPages_.reset(new std::unique_ptr<Slab[]>[kMaxSlabs / kSlabsPerPage + 1]);
    std::unique_ptr<Slab[]>& page = slabPages_[slabCount_ / kSlabsPerPage];
    if (!page) page.reset(new Slab[kSlabsPerPage]);
    return slabCount_++;
}

JobTable::RowRef JobTable::allocate(std::size_t bytes, char*& at)
{
    const bool own = bytes > kMaxSharedBlock;
    if (own || currentSlab_ == SIZE_MAX || slab(currentSlab_).size - slab(currentSlab_).used < bytes) {
        // The memory first, so that a failure to get it leaves the table as it was.
        std::unique_ptr<char[]> memory;
        if (!own && !spares_.empty()) {
            memory = std::move(spares_.back());
            spares_.pop_back();
        } else {
            memory.reset(new char[own ? bytes : kSlabBytes]);
        }
        const std::size_t index = newSlab();
        Slab& made = slab(index);
        made.bytes = std::move(memory);
        made.size = own ? bytes : kSlabBytes;
        if (own) {
            made.used = made.live = bytes;
            at = made.bytes.get();
            return makeRef(index, 0, 0);
        }
        made.used = made.live = 0;
        // The slab before it is left to its rows; it goes when they have.
        const std::size_t before = currentSlab_;
        currentSlab_ = index;
        if (before != SIZE_MAX && slab(before).live == 0) dropSlab(before);
    }
    Slab& current = slab(currentSlab_);
    at = current.bytes.get() + current.used;
    const RowRef ref = makeRef(currentSlab_, current.used, bytes);
    current.used += bytes;
    current.live += bytes;
    return ref;
}

void JobTable::free(RowRef ref)
{
    if (ref == 0) return;
    const std::size_t index = slabOf(ref);
    Slab& freed = slab(index);
    const std::size_t size = sizeOf(ref);
    if (size == 0) {
        dropSlab(index);
        return;
    }
    freed.live -= size;
    if (freed.live > 0) return;
    if (index == currentSlab_) {
        // The newest slab starts over instead.
        freed.used = 0;
        return;
    }
    dropSlab(index);
}

void JobTable::dropSlab(std::size_t index)
{
    Slab& dropped = slab(index);
    if (dropped.size == kSlabBytes) {
        spares_.push_back(std::move(dropped.bytes));
    } else {
        dropped.bytes.reset();  // a row's own slab: one free of any size
    }
    dropped = Slab();
    if (index == currentSlab_) currentSlab_ = SIZE_MAX;
    freeSlabNumbers_.push_back(index);
}

JobTable::RowRef JobTable::makeBlock(const std::string_view* cells, int count)
{
    std::size_t sizes[kColumnCount] = {};
    std::size_t total = 0;
    bool shortForm = true;
    for (int c = 0; c < count && c < kColumnCount; ++c) {
        sizes[c] = std::min(cells[c].size(), kMaxRowBytes - total);
        total += sizes[c];
        shortForm = shortForm && sizes[c] <= kShortCellLimit;
    }
    if (total == 0) return 0;
    const std::size_t header = shortForm ? kShortHeaderBytes : kLongHeaderBytes;
    char* block = nullptr;
    const RowRef ref = allocate(header + total, block);
    writeHeader(block, shortForm, sizes);
    char* bytes = block + header;
    for (int c = 0; c < kColumnCount; ++c) {
        // An empty view may carry a null pointer, which memcpy must not be given.
        if (sizes[c] > 0) {
            std::memcpy(bytes, cells[c].data(), sizes[c]);
            bytes += sizes[c];
        }
    }
    return ref;
}

bool JobTable::rewriteInPlace(RowRef& ref, const std::string_view* cells, int count)
{
    // A row that keeps its size or shrinks (as cleaning shrinks rows) needs no new block; the
    // block keeps its form and the row now uses its first bytes.
    if (ref == 0) return false;
    char* block = const_cast<char*>(blockOf(ref));
    const bool shortForm = block[0] == kShortForm;
    const std::size_t header = headerBytes(block);
    std::uint32_t oldEnds[kColumnCount];
    endsOf(block, oldEnds);
    const std::size_t room = oldEnds[kColumnCount - 1];
    const char* const bytesBegin = block + header;
    std::size_t sizes[kColumnCount] = {};
    std::size_t total = 0;
    bool ownCells = false;
    bool shrinksAtEveryColumn = true;
    for (int c = 0; c < kColumnCount; ++c) {
        const std::string_view cell = c < count ? cells[c] : std::string_view();
        if (shortForm && cell.size() > kShortCellLimit) return false;
        if (!cell.empty() && cell.data() < bytesBegin + room && cell.data() + cell.size() > block) {
            // A cell of this very block can stay only as (a part of) the same column's cell:
            // written in column order to places no later than where they were, no cell is
            // overwritten before it is copied.
            const std::uint32_t begin = c == 0 ? 0 : oldEnds[c - 1];
            if (cell.data() < bytesBegin + begin || cell.data() + cell.size() > bytesBegin + oldEnds[c]) return false;
            ownCells = true;
        }
        sizes[c] = cell.size();
        total += cell.size();
        shrinksAtEveryColumn = shrinksAtEveryColumn && total <= oldEnds[c];
    }
    if (total == 0 || total > room || (ownCells && !shrinksAtEveryColumn)) return false;
    char* bytes = block + header;
    for (int c = 0; c < kColumnCount; ++c) {
        if (sizes[c] > 0) {
            if (cells[c].data() != bytes) std::memmove(bytes, cells[c].data(), sizes[c]);
            bytes += sizes[c];
        }
    }
    // The header last: the cells were read through the old one.
    writeHeader(block, shortForm, sizes);
    const std::size_t oldSize = sizeOf(ref);
    if (oldSize > 0) {
        // The bytes the row no longer uses are given up.
        const std::size_t newSize = header + total;
        slab(slabOf(ref)).live -= oldSize - newSize;
        ref = makeRef(slabOf(ref), offsetOf(ref), newSize);
    }
    return true;
}

int JobTable::insertRow()
{
    const bool told = aboutToAppend(1);
    rows_.push_back(0);
    if (told) appended();
    return rowCount() - 1;
}

int JobTable::appendRow(const std::vector<std::string_view>& cells)
{
    // Room for the row first: a failure to make it leaves no block behind.
    if (rows_.size() == rows_.capacity()) rows_.reserve(std::max<std::size_t>(16, rows_.capacity() * 2));
    const RowRef ref = makeBlock(cells.data(), static_cast<int>(cells.size()));
    const bool told = aboutToAppend(1);
    rows_.push_back(ref);
    if (told) appended();
    return rowCount() - 1;
}

void JobTable::replaceRow(int row, const std::string_view* cells, int count)
{
    if (row < 0 || row >= rowCount()) return;
    RowRef& ref = rows_[row];
    if (!rewriteInPlace(ref, cells, count)) {
        // The cells may point into the old block: it goes once the new one is made.
        const RowRef old = ref;
        ref = makeBlock(cells, count);
        free(old);
    }
    notifyCellsChanged(row);
}

void JobTable::setCellText(int row, int column, std::string_view text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return;
    RowRef& ref = rows_[row];
    const char* block = blockOf(ref);
    const std::string_view old = cellOf(block, column);
    if (block && old.size() == text.size()) {
        if (!text.empty()) std::memmove(const_cast<char*>(old.data()), text.data(), text.size());
    } else {
        std::string_view cells[kColumnCount];
        for (int c = 0; c < kColumnCount; ++c) cells[c] = cellOf(block, c);
        cells[column] = text;
        // text may point into the old block: build the new one before releasing it.
        const RowRef previous = ref;
        ref = makeBlock(cells, kColumnCount);
        free(previous);
    }
    notifyCellsChanged(row);
}

Text JobTable::cellText(int row, int column) const
{
    return Text(cellView(row, column));
}

std::string_view JobTable::cellView(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return {};
    return cellOf(blockOf(rows_[row]), column);
}

void JobTable::cellEnds(int row, std::uint32_t (&ends)[kColumnCount]) const
{
    if (row < 0 || row >= rowCount() || rows_[row] == 0) {
        std::fill(std::begin(ends), std::end(ends), 0u);
        return;
    }
    endsOf(blockOf(rows_[row]), ends);
}

std::string_view JobTable::rowView(int row) const
{
    if (row < 0 || row >= rowCount() || rows_[row] == 0) return {};
    const char* block = blockOf(rows_[row]);
    return std::string_view(block + headerBytes(block), totalOf(block));
}

void JobTable::deleteRow(int row)
{
    if (row < 0 || row >= rowCount()) return;
    const bool told = aboutToRemove(row, 1);
    free(rows_[row]);
    rows_.erase(rows_.begin() + row);
    if (told) removed();
}

void JobTable::deleteRows(const std::vector<char>& doomed)
{
    const std::size_t n = std::min(doomed.size(), rows_.size());
    std::size_t first = n;
    std::size_t last = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!doomed[i]) continue;
        if (first == n) first = i;
        last = i;
        ++count;
    }
    if (count == 0) return;
    // Adjacent rows go as one removal; rows scattered over the table as a reset.
    const bool adjacent = last - first + 1 == count;
    const bool told = adjacent ? aboutToRemove(static_cast<int>(first), static_cast<int>(count)) : aboutToReset();

    std::size_t kept = first;
    for (std::size_t i = first; i < rows_.size(); ++i) {
        if (i < n && doomed[i]) {
            free(rows_[i]);
            continue;
        }
        if (kept != i) rows_[kept] = rows_[i];
        ++kept;
    }
    rows_.resize(kept);
    if (told) adjacent ? removed() : resetDone();
}

void JobTable::deleteAllRows()
{
    if (rows_.empty()) return;
    const bool told = aboutToReset();
    std::vector<RowRef>().swap(rows_);
    // Every slab goes, without a look at the rows.
    for (std::size_t i = 0; i < slabCount_; ++i) {
        if (slab(i).bytes) dropSlab(i);
    }
    slabPages_.reset();
    slabCount_ = 0;
    freeSlabNumbers_.clear();
    currentSlab_ = SIZE_MAX;
    if (told) resetDone();
}

void JobTable::reserve(int rows)
{
    if (rows > 0) rows_.reserve(static_cast<std::size_t>(rows));
}

void JobTable::tidy(JobPacer& pacer)
{
    // Both parts are short enough to finish also when the job was told to stop.
    compact(pacer);
    freeSpares(pacer);
}

void JobTable::freeSpares(JobPacer& pacer)
{
    // Highest address first: each free then shortens the heap by one slab at its top, instead of
    // the last one handing back every slab below it in one go.
    std::sort(spares_.begin(), spares_.end(), [](const auto& a, const auto& b) {
        return reinterpret_cast<std::uintptr_t>(a.get()) < reinterpret_cast<std::uintptr_t>(b.get());
    });
    const std::int64_t total = static_cast<std::int64_t>(spares_.size());
    while (!spares_.empty()) {
        spares_.pop_back();
        pacer.tick(total - static_cast<std::int64_t>(spares_.size()), total, kSlabBytes);
    }
    std::vector<std::unique_ptr<char[]>>().swap(spares_);
}

void JobTable::compact(JobPacer& pacer)
{
    // The slabs whose rows move: every full-size one but the newest with a sixteenth unused.
    std::vector<char> moving(slabCount_, 0);
    bool any = false;
    for (std::size_t i = 0; i < slabCount_; ++i) {
        const Slab& s = slab(i);
        if (i == currentSlab_ || s.size != kSlabBytes || !s.bytes) continue;
        if ((s.used - s.live) * kCompactedShareDivisor >= s.size) moving[i] = 1;
        any = any || moving[i];
    }
    if (!any) return;
    const std::int64_t rows = static_cast<std::int64_t>(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const RowRef ref = rows_[r];
        const std::size_t size = sizeOf(ref);
        std::size_t bytes = 0;
        // A slab number emptied by the walk may be taken again for a new slab, but only by rows
        // the walk has passed: a row not reached yet never lies in a new slab.
        if (ref != 0 && size > 0 && slabOf(ref) < moving.size() && moving[slabOf(ref)]) {
            char* at = nullptr;
            const RowRef moved = allocate(size, at);
            std::memcpy(at, blockOf(ref), size);
            rows_[r] = moved;
            free(ref);
            bytes = size;
        }
        pacer.tick(static_cast<std::int64_t>(r), rows, static_cast<std::int64_t>(bytes));
    }
}

std::size_t JobTable::unusedBytes() const
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < slabCount_; ++i) {
        const Slab& s = slab(i);
        if (i != currentSlab_ && s.bytes) bytes += s.used - s.live;
    }
    return bytes;
}

void JobTable::beginBatch()
{
    if (batchDepth_++ > 0) return;
    batchResetting_ = false;
    batchFirstChanged_ = -1;
    batchLastChanged_ = -1;
}

void JobTable::endBatch()
{
    if (batchDepth_ == 0 || --batchDepth_ > 0) return;
    if (batchResetting_) {
        batchResetting_ = false;
        resetDone();
        return;
    }
    const int known = announcedRows_;
    if (rowCount() > known) {
        if (listener_) listener_->rowsAboutToBeAppended(known, rowCount() - known);
        appended();
    }
    // Changes to appended rows are covered by the append itself.
    const int last = std::min(batchLastChanged_, known - 1);
    if (listener_ && batchFirstChanged_ >= 0 && batchFirstChanged_ <= last)
        listener_->cellsChanged(batchFirstChanged_, last);
}

std::size_t JobTable::memoryUsage() const
{
    std::size_t bytes = rows_.capacity() * sizeof(RowRef) + spares_.size() * kSlabBytes;
    if (slabPages_) bytes += (kMaxSlabs / kSlabsPerPage + 1) * sizeof(slabPages_[0]);
    for (std::size_t i = 0; i < slabCount_; ++i) {
        if (i % kSlabsPerPage == 0) bytes += kSlabsPerPage * sizeof(Slab);
        bytes += slab(i).size;
    }
    return bytes;
}

bool JobTable::aboutToAppend(int count)
{
    if (batchDepth_ > 0) return false;  // endBatch announces the rows appended
    if (listener_) listener_->rowsAboutToBeAppended(rowCount(), count);
    return true;
}

void JobTable::appended()
{
    announcedRows_ = rowCount();
    if (listener_) listener_->rowsAppended();
}

bool JobTable::aboutToRemove(int first, int count)
{
    if (batchDepth_ > 0) return aboutToReset();
    if (listener_) listener_->rowsAboutToBeRemoved(first, count);
    return true;
}

void JobTable::removed()
{
    announcedRows_ = rowCount();
    if (listener_) listener_->rowsRemoved();
}

bool JobTable::aboutToReset()
{
    if (batchDepth_ > 0) {
        // The batch's first structural change announces the reset; its end reports it.
        if (!batchResetting_ && listener_) listener_->tableAboutToBeReset();
        batchResetting_ = true;
        return false;
    }
    if (listener_) listener_->tableAboutToBeReset();
    return true;
}

void JobTable::resetDone()
{
    announcedRows_ = rowCount();
    if (listener_) listener_->tableReset();
}

void JobTable::notifyCellsChanged(int row)
{
    if (batchDepth_ > 0) {
        if (batchFirstChanged_ < 0 || row < batchFirstChanged_) batchFirstChanged_ = row;
        batchLastChanged_ = std::max(batchLastChanged_, row);
        return;
    }
    if (listener_) listener_->cellsChanged(row, row);
}
