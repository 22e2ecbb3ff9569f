#include "data/table_snapshot.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The name the snapshot's temporary file is made from (it is never put in this name's place).
constexpr const char* kSnapshotName = ".undo";
// Bytes handed to the sink at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

using Ends = std::uint32_t[JobTable::kColumnCount];
constexpr std::size_t kEndsBytes = sizeof(Ends);

}  // namespace

TableSnapshot::~TableSnapshot()
{
    discard();
}

bool TableSnapshot::take(const JobTable& table, const std::string& directory, JobPacer& pacer, int* error)
{
    discard();
    pacer_ = pacer;
    auto sink = std::make_unique<FileSink>(pacer_);
    bool written = sink->open(directory + "/" + kSnapshotName);
    Bytes piece;
    const int rows = table.rowCount();
    for (int r = 0; written && r < rows; ++r) {
        Ends ends;
        table.cellEnds(r, ends);
        const std::string_view bytes = table.rowView(r);
        piece.append(reinterpret_cast<const char*>(ends), kEndsBytes);
        piece.append(bytes.data(), bytes.size());
        if (piece.size() >= kPieceBytes) {
            written = sink->write(piece);
            pacer_.step(r, rows);
        }
    }
    written = written && (piece.empty() || sink->write(piece)) && sink->finish();
    pacer_ = JobPacer();
    if (!written) {
        if (error) *error = sink->error();
        return false;
    }
    sink_ = std::move(sink);
    rows_ = rows;
    return true;
}

bool TableSnapshot::restore(JobTable& table, JobPacer& pacer, int* error)
{
    if (!sink_) {
        if (error) *error = ENOENT;
        return false;
    }
    FileSource source(pacer);
    if (!source.open(sink_->temporaryPath())) {
        if (error) *error = source.error();
        return false;
    }
    table.deleteAllRows();
    table.reserve(rows_);
    bool failed = false;
    {
        JobTable::Batch batch(table);
        std::vector<std::string_view> cells(JobTable::kColumnCount);
        Bytes carry;  // a row cut by the end of a piece
        std::string_view piece;
        // Appends the whole rows at the start of text; the bytes used.
        auto appendRows = [&](std::string_view text) {
            std::size_t at = 0;
            while (text.size() - at >= kEndsBytes) {
                Ends ends;
                std::memcpy(ends, text.data() + at, kEndsBytes);
                const std::size_t size = ends[JobTable::kColumnCount - 1];
                if (text.size() - at - kEndsBytes < size) break;
                const char* bytes = text.data() + at + kEndsBytes;
                std::uint32_t begin = 0;
                for (int c = 0; c < JobTable::kColumnCount; ++c) {
                    cells[static_cast<std::size_t>(c)] = std::string_view(bytes + begin, ends[c] - begin);
                    begin = ends[c];
                }
                table.appendRow(cells);
                at += kEndsBytes + size;
            }
            return at;
        };
        while (source.read(piece)) {
            if (!carry.empty()) {
                // Complete the cut row from this piece first.
                carry.append(piece.data(), piece.size());
                const std::size_t used = appendRows(carry);
                carry.erase(0, used);
                continue;
            }
            const std::size_t used = appendRows(piece);
            carry.assign(piece.data() + used, piece.size() - used);
        }
        failed = source.error() != 0 || !carry.empty();
        if (failed && error) *error = source.error() != 0 ? source.error() : EIO;
    }
    if (failed) return false;
    discard();
    return true;
}

void TableSnapshot::discard()
{
    sink_.reset();
    rows_ = 0;
}
