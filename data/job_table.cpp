#include "data/job_table.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "text/gbk_literal.h"

namespace {

// A block holds kColumnCount end offsets (uint32), then the cells' bytes back to back.
constexpr std::size_t kHeaderBytes = JobTable::kColumnCount * sizeof(std::uint32_t);
// The most bytes a row's cells hold together: the offsets must fit in 32 bits. Bytes beyond it
// (only a file of more than 4 GiB without terminators gets there) are cut off.
constexpr std::size_t kMaxRowBytes = UINT32_MAX;

std::uint32_t endOf(const char* block, int column)
{
    std::uint32_t end;
    std::memcpy(&end, block + column * sizeof(std::uint32_t), sizeof end);
    return end;
}

std::string_view cellOf(const char* block, int column)
{
    if (!block) return {};
    const std::uint32_t begin = column == 0 ? 0 : endOf(block, column - 1);
    const std::uint32_t end = endOf(block, column);
    return std::string_view(block + kHeaderBytes + begin, end - begin);
}

const GbkLiteral kTitles[JobTable::kColumnCount] = {
    GbkLiteral{"发布时间 0"},  GbkLiteral{"薪资 1"},     GbkLiteral{"公司名称 2"},  GbkLiteral{"公司规模 3"},
    GbkLiteral{"公司类型 4"},  GbkLiteral{"招聘人数 5"}, GbkLiteral{"学历要求 6"},  GbkLiteral{"工作城市 7"},
    GbkLiteral{"页面url 8"},   GbkLiteral{"公司url 9"},  GbkLiteral{"职位名称 10"}, GbkLiteral{"公司行业 11"},
    GbkLiteral{"工作经验 12"},
};

// Fewer blocks than this are freed at once; more are held for releaseDeletedRows.
constexpr std::size_t kBlocksFreedInPlace = 4096;

}  // namespace

// Frees blocks on a thread of its own, one bundle at a time.
class JobTable::Releaser {
public:
    ~Releaser() { wait(); }
    void release(std::vector<Block>&& blocks)
    {
        wait();
        thread_ = std::thread([doomed = std::move(blocks)]() mutable { std::vector<Block>().swap(doomed); });
    }

private:
    void wait()
    {
        if (thread_.joinable()) thread_.join();
    }
    std::thread thread_;
};

JobTable::JobTable() = default;
JobTable::~JobTable() = default;

Text JobTable::columnTitle(int column)
{
    if (column < 0 || column >= kColumnCount) return Text();
    return kTitles[column];
}

JobTable::Block JobTable::makeBlock(const std::string_view* cells, int count)
{
    std::size_t total = 0;
    for (int c = 0; c < count && c < kColumnCount; ++c) total += std::min(cells[c].size(), kMaxRowBytes - total);
    if (total == 0) return nullptr;
    Block block(new char[kHeaderBytes + total]);
    std::uint32_t end = 0;
    char* bytes = block.get() + kHeaderBytes;
    for (int c = 0; c < kColumnCount; ++c) {
        const std::size_t size = c < count ? std::min(cells[c].size(), total - end) : 0;
        // An empty view may carry a null pointer, which memcpy must not be given.
        if (size > 0) {
            std::memcpy(bytes + end, cells[c].data(), size);
            end += static_cast<std::uint32_t>(size);
        }
        std::memcpy(block.get() + c * sizeof(std::uint32_t), &end, sizeof end);
    }
    return block;
}

bool JobTable::rewriteInPlace(char* block, const std::string_view* cells, int count)
{
    // A row that keeps its size or shrinks (as cleaning shrinks rows) needs no new block; the
    // block keeps the bytes it was made with, of which the row now uses the first ones.
    if (!block) return false;
    std::uint32_t oldEnds[kColumnCount];
    std::memcpy(oldEnds, block, kHeaderBytes);
    const std::size_t room = oldEnds[kColumnCount - 1];
    const char* const bytesBegin = block + kHeaderBytes;
    std::size_t total = 0;
    bool ownCells = false;
    bool shrinksAtEveryColumn = true;
    for (int c = 0; c < kColumnCount; ++c) {
        const std::string_view cell = c < count ? cells[c] : std::string_view();
        if (!cell.empty() && cell.data() < bytesBegin + room && cell.data() + cell.size() > block) {
            // A cell of this very block can stay only as the same column's cell: written in
            // column order to places no later than where they were, no cell is overwritten
            // before it is copied.
            const std::uint32_t begin = c == 0 ? 0 : oldEnds[c - 1];
            if (cell.data() != bytesBegin + begin || cell.size() != oldEnds[c] - begin) return false;
            ownCells = true;
        }
        total += cell.size();
        shrinksAtEveryColumn = shrinksAtEveryColumn && total <= oldEnds[c];
    }
    if (total == 0 || total > room || (ownCells && !shrinksAtEveryColumn)) return false;
    std::uint32_t end = 0;
    char* bytes = block + kHeaderBytes;
    for (int c = 0; c < kColumnCount; ++c) {
        const std::size_t size = c < count ? cells[c].size() : 0;
        if (size > 0) {
            if (cells[c].data() != bytes + end) std::memmove(bytes + end, cells[c].data(), size);
            end += static_cast<std::uint32_t>(size);
        }
        std::memcpy(block + c * sizeof(std::uint32_t), &end, sizeof end);
    }
    return true;
}

int JobTable::insertRow()
{
    const bool told = aboutToAppend(1);
    rows_.emplace_back();
    if (told) appended();
    return rowCount() - 1;
}

int JobTable::appendRow(const std::vector<std::string_view>& cells)
{
    Block block = makeBlock(cells.data(), static_cast<int>(cells.size()));
    const bool told = aboutToAppend(1);
    rows_.push_back(std::move(block));
    if (told) appended();
    return rowCount() - 1;
}

void JobTable::replaceRow(int row, const std::string_view* cells, int count)
{
    if (row < 0 || row >= rowCount()) return;
    if (!rewriteInPlace(rows_[row].get(), cells, count)) rows_[row] = makeBlock(cells, count);
    notifyCellsChanged(row);
}

void JobTable::setCellText(int row, int column, std::string_view text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount) return;
    Block& block = rows_[row];
    const std::string_view old = cellOf(block.get(), column);
    if (block && old.size() == text.size()) {
        if (!text.empty()) std::memmove(const_cast<char*>(old.data()), text.data(), text.size());
    } else {
        std::string_view cells[kColumnCount];
        for (int c = 0; c < kColumnCount; ++c) cells[c] = cellOf(block.get(), c);
        cells[column] = text;
        // text may point into the old block: build the new one before releasing it.
        Block replacement = makeBlock(cells, kColumnCount);
        block = std::move(replacement);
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
    return cellOf(rows_[row].get(), column);
}

void JobTable::cellEnds(int row, std::uint32_t (&ends)[kColumnCount]) const
{
    if (row < 0 || row >= rowCount() || !rows_[row]) {
        std::fill(std::begin(ends), std::end(ends), 0u);
        return;
    }
    std::memcpy(ends, rows_[row].get(), kHeaderBytes);
}

std::string_view JobTable::rowView(int row) const
{
    if (row < 0 || row >= rowCount() || !rows_[row]) return {};
    const char* block = rows_[row].get();
    return std::string_view(block + kHeaderBytes, endOf(block, kColumnCount - 1));
}

void JobTable::deleteRow(int row)
{
    if (row < 0 || row >= rowCount()) return;
    const bool told = aboutToRemove(row, 1);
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

    std::vector<Block> freed;
    freed.reserve(count);
    std::size_t kept = first;
    for (std::size_t i = first; i < rows_.size(); ++i) {
        if (i < n && doomed[i]) {
            if (rows_[i]) freed.push_back(std::move(rows_[i]));
            continue;
        }
        if (kept != i) rows_[kept] = std::move(rows_[i]);
        ++kept;
    }
    rows_.resize(kept);
    release(std::move(freed));
    if (told) adjacent ? removed() : resetDone();
}

void JobTable::deleteAllRows()
{
    if (rows_.empty()) return;
    const bool told = aboutToReset();
    std::vector<Block> all;
    all.swap(rows_);
    release(std::move(all));
    if (told) resetDone();
}

void JobTable::reserve(int rows)
{
    if (rows > 0) rows_.reserve(static_cast<std::size_t>(rows));
}

void JobTable::release(std::vector<Block>&& blocks)
{
    if (blocks.size() < kBlocksFreedInPlace) {
        std::vector<Block>().swap(blocks);
        return;
    }
    // Rows still held from an earlier deletion were not asked for: the helper frees them.
    if (!released_.empty()) {
        if (!releaser_) releaser_ = std::make_unique<Releaser>();
        releaser_->release(std::move(released_));
    }
    released_ = std::move(blocks);
}

bool JobTable::releaseDeletedRows(std::size_t count)
{
    for (; count > 0 && !released_.empty(); --count) released_.pop_back();
    if (released_.empty()) std::vector<Block>().swap(released_);
    return !released_.empty();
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
    std::size_t bytes = rows_.capacity() * sizeof(Block);
    for (const Block& block : rows_) {
        if (block) bytes += kHeaderBytes + endOf(block.get(), kColumnCount - 1);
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
