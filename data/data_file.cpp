#include "data/data_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/job_pacer.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"
#include "text/text.h"

const char* const CellTerminator = "<?nr.#p>";
const char* const RowTerminator = "<?h.#p>";

namespace {

const GbkLiteral kAskFileName{"请输入文件名"};
const GbkLiteral kSaved{"保存成功"};
const GbkLiteral kSaveFailed{"保存失败"};
const GbkLiteral kReplaceQuestion{"文件已存在，是否替换？"};
const GbkLiteral kNoName{"没有输入文件名"};
const GbkLiteral kControlCharacters{"文件名不能含有控制字符或换行"};
const GbkLiteral kTwoDots{"文件名不能含有“..”"};
const GbkLiteral kLeadingDot{"文件名不能以“.”开头"};
const GbkLiteral kOutsideDataFolder{"文件名指向数据文件夹以外"};
const char* const kDataFileExtension = ".txt";
// A zero byte ends what is read of a data file: the log says where (0-based) and that the rest
// was not read; the file itself is not touched.
const GbkLiteral kZeroByteBefore{"文件在偏移"};
const GbkLiteral kZeroByteAfter{"字节处有空字节，其后内容未读取，文件保持原样"};
// Between the outcome and its reason in the message box.
const char* const kReasonBreak = "\n";

// Rows go to the sink in pieces of about this size; the job's progress moves every
// kRowsPerStep rows.
constexpr std::size_t kPieceBytes = 1 << 20;
constexpr int kRowsPerStep = 256;

void appendRowText(const JobTable& table, int row, Text& out)
{
    const std::string_view cellEnd(CellTerminator);
    // The row's cells read once, back to back.
    const std::string_view bytes = table.rowView(row);
    std::uint32_t ends[JobTable::kColumnCount];
    table.cellEnds(row, ends);
    std::uint32_t begin = 0;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        out.append(bytes.data() + begin, ends[c] - begin);
        out.append(cellEnd.data(), cellEnd.size());
        begin = ends[c];
    }
    out.append(RowTerminator);
}

bool isHighByte(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// Reads a data-file text into rows in one pass. Reading it is splitting the text by the row
// terminator and each row's text by the cell terminator, where a terminator only counts when it
// starts on a character boundary: a byte of 0x80 or more leads a two-byte character and so
// hides the byte after it. Both terminators start with "<" and hold no other "<", so they never
// overlap, and a boundary of the whole text is a boundary of the row text it lies in: one scan
// for "<" on boundaries finds exactly what the two splits find.
//
// The scan jumps from "<" to "<" (memchr) and decides whether a "<" starts a character by
// counting the run of high bytes right before it: the byte after any ASCII byte starts a
// character, so the "<" does exactly when that run has an even length.
//
// The text comes in pieces (a file read a piece at a time): rows are appended as soon as they
// are complete, and only the unfinished row is kept.
class DataFileReader {
public:
    explicit DataFileReader(JobTable& table) : table_(table) {}

    // Adds the next piece of the text.
    void feed(std::string_view piece)
    {
        dropFinishedRows();
        buffer_.append(piece.data(), piece.size());
        text_ = buffer_;
        scan(false);
    }

    // The text has ended.
    void finish()
    {
        text_ = buffer_;
        scan(true);
        finishRows();
    }

private:
    // Decides every "<" from pos_ on. Before the end of the text a "<" too near the end to hold
    // a whole terminator waits for the next piece.
    void scan(bool atEnd)
    {
        const std::string_view rowEnd(RowTerminator);
        const std::string_view cellEnd(CellTerminator);
        const char* const p = text_.data();
        const std::size_t n = text_.size();
        while (pos_ < n) {
            const void* hit = std::memchr(p + pos_, '<', n - pos_);
            if (!hit) {
                skipToEnd();
                return;
            }
            const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
            std::size_t k = q;
            while (k > pos_ && isHighByte(p[k - 1])) --k;
            if ((q - k) % 2 != 0) {  // the "<" is the second byte of a character
                pos_ = q + 1;
                continue;
            }
            if (!atEnd && n - q < cellEnd.size()) {
                pos_ = q;
                return;
            }
            if (text_.compare(q, rowEnd.size(), rowEnd) == 0) {
                endRow(q);
                pos_ = rowStart_ = cellStart_ = q + rowEnd.size();
            } else if (text_.compare(q, cellEnd.size(), cellEnd) == 0) {
                addCell(q);
                pos_ = cellStart_ = q + cellEnd.size();
            } else {
                pos_ = q + 1;
            }
        }
    }

    // No "<" from pos_ on: moves pos_ to the last character boundary known so far. The byte
    // after the last ASCII byte is one, and the high bytes after it pair up.
    void skipToEnd()
    {
        const std::size_t n = text_.size();
        std::size_t k = n;
        while (k > pos_ && isHighByte(text_[k - 1])) --k;
        pos_ = k + ((n - k) & ~static_cast<std::size_t>(1));
    }

    // Text after the last row terminator is a row of its own; nothing after it is none.
    void finishRows()
    {
        if (rowStart_ < text_.size()) endRow(text_.size());
        rowStart_ = cellStart_ = pos_ = text_.size();
    }

    // Forgets the bytes of the rows already appended once they are the larger part of the
    // buffer, so that the unfinished row is moved only now and then.
    void dropFinishedRows()
    {
        if (rowStart_ == 0 || rowStart_ < buffer_.size() / 2) return;
        buffer_.erase(0, rowStart_);
        for (auto& cell : cells_) {
            cell.first -= rowStart_;
            cell.second -= rowStart_;
        }
        pos_ -= rowStart_;
        cellStart_ -= rowStart_;
        rowStart_ = 0;
    }

    void addCell(std::size_t end)
    {
        // Parts beyond the last column are ignored.
        if (cells_.size() < static_cast<std::size_t>(JobTable::kColumnCount)) cells_.emplace_back(cellStart_, end);
    }

    void endRow(std::size_t end)
    {
        // The part after the row's last cell terminator counts only when it is not empty (and an
        // empty row text has no parts at all); missing cells stay empty.
        if (cellStart_ < end) addCell(end);
        views_.clear();
        for (const auto& cell : cells_) views_.push_back(text_.substr(cell.first, cell.second - cell.first));
        table_.appendRow(views_);
        cells_.clear();
    }

    JobTable& table_;
    std::string buffer_;                                      // the pieces fed and not yet dropped
    std::string_view text_;                                   // what is being read: the whole text, or the buffer
    std::vector<std::pair<std::size_t, std::size_t>> cells_;  // the unfinished row's cells
    std::vector<std::string_view> views_;
    std::size_t pos_ = 0;  // a character boundary: every "<" before it is decided
    std::size_t rowStart_ = 0;
    std::size_t cellStart_ = 0;
};

}  // namespace

bool serializeJobTable(const JobTable& table, ByteSink& sink, JobPacer* pacer)
{
    const int rows = table.rowCount();
    Bytes piece;
    piece.reserve(kPieceBytes + kPieceBytes / 8);
    for (int row = 0; row < rows;) {
        appendRowText(table, row++, piece);
        if (pacer && row % kRowsPerStep == 0) pacer->step(row, rows);
        if ((piece.size() >= kPieceBytes || row == rows) && !sink.write(piece)) return false;
    }
    return true;
}

bool fillJobTable(JobTable& table, ByteSource& source, std::int64_t* zeroByteOffset)
{
    // The old rows go at once; the new ones reach the table's listener together at the end, so
    // that a view over a long table is told of them once rather than piece by piece. The text
    // ends at the first zero byte.
    table.deleteAllRows();
    if (zeroByteOffset) *zeroByteOffset = -1;
    bool failed = false;
    {
        JobTable::Batch batch(table);
        DataFileReader reader(table);
        std::string_view piece;
        std::int64_t offset = 0;  // of the piece in the source
        bool zero = false;
        while (!zero && source.read(piece)) {
            const void* found = std::memchr(piece.data(), 0, piece.size());
            if (found) {
                piece = piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(found) - piece.data()));
                zero = true;
                if (zeroByteOffset) *zeroByteOffset = offset + static_cast<std::int64_t>(piece.size());
            }
            offset += static_cast<std::int64_t>(piece.size());
            reader.feed(piece);
        }
        failed = !zero && source.error() != 0;
        if (!failed) reader.finish();
    }
    if (failed) table.deleteAllRows();  // an unreadable file gives no bytes, hence no rows
    return !failed;
}

namespace {

// Why a typed name is refused, or nullptr when it may be used. The name is GBK, whose second
// bytes are never below 0x40, so a byte scan finds exactly the characters asked about.
const GbkLiteral* refusedNameReason(const Text& typed)
{
    if (typed.empty()) return &kNoName;
    for (const char c : typed) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return &kControlCharacters;
    }
    if (typed.find("..") != Text::npos) return &kTwoDots;
    if (typed.front() == '/') return &kOutsideDataFolder;
    // Every part between slashes names a file or folder that the file list would show.
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = typed.find('/', from);
        const std::size_t end = slash == Text::npos ? typed.size() : slash;
        if (end == from) return &kNoName;  // "a//b", or a name ending in "/"
        if (typed[from] == '.') return &kLeadingDot;
        if (slash == Text::npos) return nullptr;
        from = slash + 1;
    }
}

// Creates the data directory again when it has gone since start-up; 0 or the errno value.
int recreateMissingDirectory(const std::string& directory)
{
    struct stat st;
    if (::stat(directory.c_str(), &st) == 0 || errno != ENOENT) return 0;
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::u8path(directory), failure);
    return failure.value();
}

// Whether path's directory lies inside directory (symbolic links followed); 0 when it does,
// else the errno value that says why it could not be told, or -1 for a folder outside.
int checkInside(const std::string& path, const std::string& directory)
{
    char base[PATH_MAX];
    char parent[PATH_MAX];
    if (!::realpath(directory.c_str(), base)) return errno;
    if (!::realpath(path.substr(0, path.rfind('/')).c_str(), parent)) return errno;
    const std::string root(base);
    const std::string folder(parent);
    if (folder == root) return 0;
    const std::string prefix = root == "/" ? root : root + "/";
    return folder.compare(0, prefix.size(), prefix) == 0 ? 0 : -1;
}

std::optional<std::string> reportSaveFailure(Host& host, const Text& reason)
{
    host.messageBox(kSaveFailed + kReasonBreak + reason);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> saveDataFile(Host& host, const JobTable& table)
{
    Text typed;
    if (!host.inputBox(kAskFileName, typed)) return std::nullopt;
    if (const GbkLiteral* reason = refusedNameReason(typed)) return reportSaveFailure(host, *reason);

    const std::string directory = host.dataDirectory();
    if (const int error = recreateMissingDirectory(directory)) return reportSaveFailure(host, fileErrorText(error));
    const std::string path = directory + "/" + text::toUtf8(typed) + kDataFileExtension;
    const int inside = checkInside(path, directory);
    if (inside < 0) return reportSaveFailure(host, kOutsideDataFolder);
    if (inside > 0) return reportSaveFailure(host, fileErrorText(inside));

    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !host.askYesNo(kReplaceQuestion)) return std::nullopt;

    JobPacer pacer(host);
    if (const Result written = writeDataFile(path, table, pacer); !written)
        return reportSaveFailure(host, written.reason());
    host.messageBox(kSaved);
    return path;
}

void loadChosenDataFile(Host& host, JobTable& table, const std::string& directory, const std::string& chosenFile)
{
    // The file is read ahead in the background and its rows appended a piece at a time, so a
    // large file is never held whole next to the table and the window keeps answering.
    JobPacer pacer(host);
    std::int64_t zeroByte = -1;
    const bool read = readDataFile(directory + "/" + chosenFile, table, pacer, &zeroByte).ok();
    // The old table's slabs the new one did not take go now.
    table.tidy(pacer);
    if (read && zeroByte >= 0) host.appendLog(kZeroByteBefore + std::to_string(zeroByte) + kZeroByteAfter);
}

Result writeDataFile(const std::string& path, const JobTable& table, JobPacer& pacer)
{
    return replaceFile(path, pacer, [&](ByteSink& sink) { return serializeJobTable(table, sink, &pacer); });
}

Result readDataFile(const std::string& path, JobTable& table, JobPacer& pacer, std::int64_t* zeroByteOffset)
{
    const Result read =
        readWholeFile(path, pacer, [&](ByteSource& source) { return fillJobTable(table, source, zeroByteOffset); });
    if (!read) table.deleteAllRows();  // an unreadable file gives no bytes, hence no rows
    return read;
}
