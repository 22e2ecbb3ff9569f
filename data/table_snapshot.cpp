#include "data/table_snapshot.h"

#include <algorithm>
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

// A row in the file: its form, the cells' sizes, then the cells back to back. The short form
// (every cell under 256 bytes, nearly every row) gives each size in one byte; the long form
// gives where each cell ends, as 32-bit numbers.
constexpr char kShortForm = 0;
constexpr char kLongForm = 1;
constexpr std::size_t kShortHeader = 1 + JobTable::kColumnCount;
constexpr std::size_t kLongHeader = 1 + JobTable::kColumnCount * sizeof(std::uint32_t);

using Ends = std::uint32_t[JobTable::kColumnCount];

void appendRecord(Bytes& piece, const Ends& ends, std::string_view bytes)
{
    char header[kLongHeader];
    bool shortForm = true;
    std::uint32_t begin = 0;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        const std::uint32_t size = ends[c] - begin;
        shortForm = shortForm && size <= 255;
        header[1 + c] = static_cast<char>(static_cast<unsigned char>(size));
        begin = ends[c];
    }
    if (shortForm) {
        header[0] = kShortForm;
        piece.append(header, kShortHeader);
    } else {
        header[0] = kLongForm;
        std::memcpy(header + 1, ends, sizeof(Ends));
        piece.append(header, kLongHeader);
    }
    piece.append(bytes.data(), bytes.size());
}

// The bytes of the record at the start of text, once its header is there; 0 while it is not.
std::size_t recordBytes(std::string_view text, Ends& ends)
{
    if (text.empty()) return 0;
    if (text[0] == kShortForm) {
        if (text.size() < kShortHeader) return 0;
        std::uint32_t end = 0;
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            end += static_cast<unsigned char>(text[1 + static_cast<std::size_t>(c)]);
            ends[c] = end;
        }
        return kShortHeader + end;
    }
    if (text.size() < kLongHeader) return 0;
    std::memcpy(ends, text.data() + 1, sizeof(Ends));
    return kLongHeader + ends[JobTable::kColumnCount - 1];
}

}  // namespace

TableSnapshot::~TableSnapshot()
{
    discard();
}

bool TableSnapshot::take(const JobTable& table, const std::string& directory, JobPacer& pacer, int* error)
{
    discard(pacer);
    pacer_ = pacer;
    auto sink = std::make_unique<FileSink>(pacer_);
    bool written = sink->open(directory + "/" + kSnapshotName);
    Bytes piece;
    const int rows = table.rowCount();
    for (int r = 0; written && r < rows; ++r) {
        Ends ends;
        table.cellEnds(r, ends);
        appendRecord(piece, ends, table.rowView(r));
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
        // Appends the whole records at the start of text; the bytes used.
        auto appendRows = [&](std::string_view text) {
            std::size_t at = 0;
            Ends ends;
            for (;;) {
                const std::size_t size = recordBytes(text.substr(at), ends);
                if (size == 0 || text.size() - at < size) break;
                const char* bytes = text.data() + at + size - ends[JobTable::kColumnCount - 1];
                std::uint32_t begin = 0;
                for (int c = 0; c < JobTable::kColumnCount; ++c) {
                    cells[static_cast<std::size_t>(c)] = std::string_view(bytes + begin, ends[c] - begin);
                    begin = ends[c];
                }
                table.appendRow(cells);
                at += size;
            }
            return at;
        };
        Bytes carry;  // a record cut by the end of a piece
        std::string_view piece;
        while (source.read(piece)) {
            // A cut record is completed from the start of the next pieces, a header's worth at a
            // time until its size is known; the rest of the piece is read where it lies.
            while (!carry.empty() && !piece.empty()) {
                Ends ends;
                const std::size_t size = recordBytes(carry, ends);
                const std::size_t wanted = size == 0 ? (carry[0] == kShortForm ? kShortHeader : kLongHeader) : size;
                const std::size_t taken = std::min(wanted - carry.size(), piece.size());
                carry.append(piece.data(), taken);
                piece.remove_prefix(taken);
                if (size != 0 && carry.size() == size) {
                    appendRows(carry);
                    carry.clear();
                }
            }
            const std::size_t used = appendRows(piece);
            carry.append(piece.data() + used, piece.size() - used);
        }
        failed = source.error() != 0 || !carry.empty();
        if (failed && error) *error = source.error() != 0 ? source.error() : EIO;
    }
    table.tidy(pacer);
    if (failed) return false;
    // The snapshot's file goes. Its blocks are freed when the source, the last to hold it,
    // closes it (a tenth of a second and more at millions of rows), while the window answers.
    discard();
    source.close();
    return true;
}

void TableSnapshot::discard(JobPacer& pacer)
{
    if (sink_) {
        // The sink waits with the pacer it was made with: this one, for now.
        pacer_ = pacer;
        sink_->remove();
        pacer_ = JobPacer();
    }
    discard();
}

void TableSnapshot::discard()
{
    sink_.reset();
    rows_ = 0;
}
