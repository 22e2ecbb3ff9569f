#include "data/xlsx_export.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "data/cell_rules.h"
#include "data/export_log.h"
#include "data/file_io.h"
#include "host/job_pacer.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

using Clock = JobPacer::Clock;

// The save dialog: its title, its one filter and the extension a typed name gets.
const GbkLiteral kExportTitle{"导出Excel"};
const GbkLiteral kXlsxFilter{"Excel文件 (*.xlsx)"};
const Text kXlsxExtension = ".xlsx";

const GbkLiteral kExportFailed{"导出失败"};
// The first sheet's name; later ones add their number (职位2, 职位3, ...).
const GbkLiteral kSheetName{"职位"};
// "导出Excel：N个单元格超过32767个字符，已截断"
const GbkLiteral kCutCellsBefore{"导出Excel："};
const GbkLiteral kCutCellsAfter{"个单元格超过32767个字符，已截断"};

// Why an export failed, shown below kExportFailed, when it is not a file error.
const GbkLiteral kOutOfMemory{"内存不足"};
const GbkLiteral kWorkbookError{"生成Excel文件失败："};

// The limit of one cell, in characters (UTF-16 units, as Excel counts them).
constexpr std::size_t kMaxCellChars = 32767;
// The columns whose cells become numbers when they hold one in the form cleaning writes.
constexpr int kNumberColumns[] = {JobColumn::salary, JobColumn::headcount, JobColumn::experience};
// Column widths in Excel's units (about one Latin letter; a Chinese character is two).
constexpr double kMaxColumnWidth = 60;
constexpr double kTitleFilterRoom = 3;  // the title row's filter button
constexpr double kCellPadding = 1;

// A row costs libxlsxwriter more than a row of CSV: the pacer reads the clock every few rows, or
// sooner after rows with many bytes.
constexpr JobPacer::Grain kPaceGrain{64, 256 * 1024};

// The status line during the export: "导出Excel：1200/100000行", then while the workbook is packed.
const GbkLiteral kRowsStatusBefore{"导出Excel："};
const GbkLiteral kRowsStatusAfter{"行"};
const GbkLiteral kPackingStatus{"导出Excel：正在压缩打包"};

// Progress in steps of a thousand: the rows take the first part, the packing the rest (the
// packing's share is a guess from the time the rows took).
constexpr int kProgressSteps = 1000;
constexpr int kRowsProgressSteps = 400;
constexpr double kPackingToRowsTime = 1.5;

// Beyond this estimate of a sheet's XML the zip container needs its 64-bit extensions, which
// some older readers warn about, so small workbooks go without.
constexpr double kZip64Threshold = 3.0 * 1024 * 1024 * 1024;
constexpr double kXmlBytesPerCell = 48;

bool isNumberColumn(int column)
{
    return std::find(std::begin(kNumberColumns), std::end(kNumberColumns), column) != std::end(kNumberColumns);
}

bool isHex(unsigned u)
{
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A cell's text made ready for the sheet: UTF-8, cut to Excel's limit, with the two things a
// spreadsheet would not read back as written escaped its way: a zero character, and text that
// looks like the _xHHHH_ escape itself (its underscore becomes _x005F_). libxlsxwriter escapes
// the other control characters.
class CellText {
public:
    // Converts a GBK cell; false when it had to be cut.
    bool convert(std::string_view gbk)
    {
        utf8_.clear();
        width_ = 0;
        bool ascii = true;
        for (const char c : gbk) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) return encode(gbk);
        text::toUtf16(gbk, utf16_);
        return encode(utf16_);
    }

    const char* c_str() const { return utf8_.c_str(); }
    // The widest line, in Excel's width units.
    double width() const { return width_; }

private:
    template <typename Units>
    bool encode(const Units& units)
    {
        const std::size_t n = units.size();
        std::size_t chars = 0;
        double line = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned u = static_cast<std::make_unsigned_t<typename Units::value_type>>(units[i]);
            const char* escape = nullptr;
            if (u == 0) {
                escape = "_x0000_";
            } else if (u == '_' && i + 6 < n && (units[i + 1] == 'x' || units[i + 1] == 'X') && isHex(units[i + 2]) &&
                       isHex(units[i + 3]) && isHex(units[i + 4]) && isHex(units[i + 5]) && units[i + 6] == '_') {
                escape = "_x005F_";
            }
            const std::size_t adds = escape ? std::strlen(escape) : 1;
            if (chars + adds > kMaxCellChars) {
                width_ = std::max(width_, line);
                return false;
            }
            chars += adds;
            if (escape) {
                utf8_ += escape;
            } else if (u < 0x80) {
                utf8_.push_back(static_cast<char>(u));
            } else if (u < 0x800) {
                utf8_.push_back(static_cast<char>(0xC0 | (u >> 6)));
                utf8_.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            } else {
                // GBK decodes to the basic plane only, never to a surrogate.
                utf8_.push_back(static_cast<char>(0xE0 | (u >> 12)));
                utf8_.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
                utf8_.push_back(static_cast<char>(0x80 | (u & 0x3F)));
            }
            if (u == '\n') {
                width_ = std::max(width_, line);
                line = 0;
            } else {
                line += u >= 0x1100 ? 2 : 1;
            }
        }
        width_ = std::max(width_, line);
        return true;
    }

    std::string utf8_;
    std::u16string utf16_;
    double width_ = 0;
};

enum class Outcome { written, stopped, failed };

// Runs work on a worker thread (packing the workbook: seconds for a large table) while the
// window keeps working on this one; onTurn runs before each of its turns.
void runBesideTheWindow(JobPacer& pacer, const std::function<void()>& work, const std::function<void()>& onTurn)
{
    std::future<void> done;
    try {
        done = std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        work();  // no thread to be had: work here
        return;
    }
    pacer.wait(done, onTurn);
}

// Writes the workbook with libxlsxwriter: the rows on the window's thread, a turn for the window
// every few milliseconds; then the packing on a worker thread while the window keeps working.
class WorkbookWriter {
public:
    WorkbookWriter(Host& host, JobPacer& pacer, const JobTable& table, int rowsPerSheet)
        : host_(host), table_(table), rowsPerSheet_(rowsPerSheet), pacer_(pacer)
    {
    }

    Outcome write(const std::string& file, const std::string& tempDirectory, Text& reason)
    {
        const auto started = Clock::now();
        std::vector<char> tmpdir(tempDirectory.begin(), tempDirectory.end());
        tmpdir.push_back('\0');
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir.data();
        options.use_zip64 = needsZip64() ? LXW_TRUE : LXW_FALSE;
        errno = 0;
        lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
        if (!workbook) {
            reason = errno ? fileErrorText(errno) : Text(kOutOfMemory);
            return Outcome::failed;
        }
        Outcome outcome = writeSheets(workbook, reason);
        if (outcome == Outcome::written && host_.stopRequested()) outcome = Outcome::stopped;
        if (outcome != Outcome::written) {
            // Nothing of a stopped or failed export is packed: it is thrown away at once.
            discard(workbook);
            return outcome;
        }
        host_.reportStatus(kPackingStatus);
        const double rowsSeconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::optional<Closed> closed = close(workbook, rowsSeconds);
        if (!closed || host_.stopRequested()) return Outcome::stopped;
        if (closed->error != LXW_NO_ERROR) {
            reason = closed->errorNumber ? fileErrorText(closed->errorNumber)
                                         : kWorkbookError + Text(lxw_strerror(closed->error));
            return Outcome::failed;
        }
        return Outcome::written;
    }

    int cutCells() const { return cutCells_; }

private:
    // Whether a sheet's XML might pass the 4 GB a plain zip entry holds.
    bool needsZip64() const
    {
        const double rows = std::min(table_.rowCount(), rowsPerSheet_);
        const double bytesPerRow =
            table_.rowCount() > 0 ? static_cast<double>(table_.memoryUsage()) / table_.rowCount() : 0;
        // UTF-8 takes at most one and a half times the GBK bytes; each cell has its markup.
        const double estimate = rows * (bytesPerRow * 1.5 + JobTable::kColumnCount * kXmlBytesPerCell);
        return estimate > kZip64Threshold;
    }

    Outcome writeSheets(lxw_workbook* workbook, Text& reason)
    {
        lxw_format* bold = workbook_add_format(workbook);
        if (!bold) {
            reason = kOutOfMemory;
            return Outcome::failed;
        }
        format_set_bold(bold);
        const int rows = table_.rowCount();
        const int sheets = rows == 0 ? 1 : (rows - 1) / rowsPerSheet_ + 1;
        for (int s = 0; s < sheets; ++s) {
            std::string name(kSheetName.utf8());
            if (s > 0) name += std::to_string(s + 1);
            errno = 0;
            lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
            if (!sheet) {  // no memory, or no temporary file for its rows
                reason = errno ? fileErrorText(errno) : Text(kOutOfMemory);
                return Outcome::failed;
            }
            const int first = s * rowsPerSheet_;
            const int end = std::min(rows, first + rowsPerSheet_);
            const Outcome outcome = writeSheet(sheet, bold, first, end, reason);
            if (outcome != Outcome::written) return outcome;
        }
        return Outcome::written;
    }

    // The title row and rows first .. end-1 of the table.
    Outcome writeSheet(lxw_worksheet* sheet, lxw_format* bold, int first, int end, Text& reason)
    {
        double widths[JobTable::kColumnCount];
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            cell_.convert(JobTable::columnTitle(c));
            widths[c] = cell_.width() + kTitleFilterRoom;
            if (!check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), cell_.c_str(), bold), reason)) {
                return Outcome::failed;
            }
        }
        worksheet_freeze_panes(sheet, 1, 0);

        std::size_t lastRowBytes = 0;
        bool failed = false;
        // Before each of the window's turns: a disk that fills up ends the export now, not when
        // the rows are done, and the status line tells the row reached.
        int reached = first;
        const auto beforeTurn = [&] {
            if (!rowsWritten(sheet, reason)) {
                failed = true;
                return false;
            }
            host_.reportStatus(kRowsStatusBefore + text::toText(reached) + "/" + text::toText(table_.rowCount()) +
                               kRowsStatusAfter);
            return true;
        };
        for (int r = first; r < end; ++r) {
            reached = r;
            if (!pacer_.tick(rowsProgress(r), kProgressSteps, static_cast<std::int64_t>(lastRowBytes), beforeTurn)) {
                return failed ? Outcome::failed : Outcome::stopped;
            }
            lastRowBytes = 0;
            const auto row = static_cast<lxw_row_t>(r - first + 1);
            for (int c = 0; c < JobTable::kColumnCount; ++c) {
                const std::string_view text = table_.cellView(r, c);
                if (text.empty()) continue;
                lastRowBytes += text.size();
                const auto column = static_cast<lxw_col_t>(c);
                double number = 0;
                if (isNumberColumn(c) && isWrittenNumber(text) &&
                    std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc()) {
                    widths[c] = std::max(widths[c], static_cast<double>(text.size()));
                    if (!check(worksheet_write_number(sheet, row, column, number, nullptr), reason)) {
                        return Outcome::failed;
                    }
                    continue;
                }
                if (!cell_.convert(text)) ++cutCells_;
                widths[c] = std::max(widths[c], cell_.width());
                if (!check(worksheet_write_string(sheet, row, column, cell_.c_str(), nullptr), reason)) {
                    return Outcome::failed;
                }
            }
        }
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            const double width = std::min(kMaxColumnWidth, widths[c] + kCellPadding);
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        }
        worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(end - first), JobTable::kColumnCount - 1);
        return rowsWritten(sheet, reason) ? Outcome::written : Outcome::failed;
    }

    // Whether the rows written so far are in the sheet's scratch file: libxlsxwriter does not
    // look at its own writes of the rows there, so the export does, every turn of the window.
    static bool rowsWritten(lxw_worksheet* sheet, Text& reason)
    {
        std::FILE* rows = sheet->optimize_tmpfile;
        if (!rows) return true;
        errno = 0;
        if (std::fflush(rows) == 0 && !std::ferror(rows)) return true;
        reason = fileErrorText(errno ? errno : EIO);
        return false;
    }

    bool check(lxw_error error, Text& reason)
    {
        if (error == LXW_NO_ERROR) return true;
        reason = kWorkbookError + Text(lxw_strerror(error));
        return false;
    }

    int rowsProgress(int row) const
    {
        const int rows = std::max(table_.rowCount(), 1);
        return static_cast<int>(static_cast<long long>(row) * kRowsProgressSteps / rows);
    }

    // libxlsxwriter's outcome of packing: its error and the errno value it left.
    struct Closed {
        lxw_error error = LXW_NO_ERROR;
        int errorNumber = 0;
    };

    // workbook_close packs every sheet into the zip file: seconds for a large table, in one call
    // that cannot be interrupted. It runs in a child process, so that 停止 ends it at once (the
    // child is killed), while the window keeps working here. The outcome, or nothing when the job
    // was stopped. Without a child to be had it runs on a worker thread, and a stop is seen after.
    std::optional<Closed> close(lxw_workbook* workbook, double rowsSeconds)
    {
        const auto started = Clock::now();
        const double expected = std::max(rowsSeconds * kPackingToRowsTime, 0.001);
        const auto onTurn = [this, started, expected] {
            const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
            const double share = std::min(0.98, elapsed / expected);
            pacer_.show(kRowsProgressSteps + static_cast<int>(share * (kProgressSteps - kRowsProgressSteps)),
                        kProgressSteps);
        };
        std::optional<Closed> closed = closeInChild(workbook, onTurn);
        if (!closed) return std::nullopt;
        if (closed->error == kNoChild) {
            closed = Closed();
            runBesideTheWindow(
                pacer_,
                [workbook, &closed] {
                    errno = 0;
                    closed->error = workbook_close(workbook);
                    closed->errorNumber = closed->error == LXW_NO_ERROR ? 0 : errno;
                },
                onTurn);
        }
        pacer_.show(kProgressSteps, kProgressSteps);
        return closed;
    }

    // Not one of libxlsxwriter's errors: no child process could be made.
    static constexpr lxw_error kNoChild = static_cast<lxw_error>(-1);

    // Packs the workbook in a child process; this process's copy of it is freed unpacked in every
    // case. The outcome; kNoChild when there was no child (the workbook is then still whole);
    // nothing when stopped.
    std::optional<Closed> closeInChild(lxw_workbook* workbook, const std::function<void()>& onTurn)
    {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) return Closed{kNoChild, 0};
        // Everything buffered is written before the child takes its copy of the buffers.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) {
            ::close(channel[0]);
            ::close(channel[1]);
            return Closed{kNoChild, 0};
        }
        if (child == 0) {
            // Only libxlsxwriter's own work here, and out with _exit: nothing of the program's
            // (threads, windows, exit handlers) is touched in the child.
            errno = 0;
            Closed result;
            result.error = workbook_close(workbook);
            result.errorNumber = result.error == LXW_NO_ERROR ? 0 : errno;
            const ssize_t sent = ::write(channel[1], &result, sizeof result);
            ::_exit(sent == static_cast<ssize_t>(sizeof result) ? 0 : 1);
        }
        ::close(channel[1]);
        std::optional<Closed> closed;
        bool stopped = false;
        for (;;) {
            pollfd answer = {channel[0], POLLIN, 0};
            const int ready = ::poll(&answer, 1, static_cast<int>(JobPacer::kInterval.count()));
            if (ready > 0) break;
            if (ready < 0 && errno != EINTR) break;
            onTurn();
            if (!pacer_.pump()) {
                ::kill(child, SIGKILL);
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            Closed result;
            ssize_t got;
            do {
                got = ::read(channel[0], &result, sizeof result);
            } while (got < 0 && errno == EINTR);
            // A child that ended without telling (killed from outside, crashed) packed nothing whole.
            closed = got == static_cast<ssize_t>(sizeof result) ? result : Closed{LXW_ERROR_CREATING_XLSX_FILE, EIO};
        }
        ::close(channel[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        discard(workbook);
        return closed;
    }

    // Frees a workbook without packing it: its sheets' scratch files are closed first, which
    // lxw_workbook_free leaves open.
    static void discard(lxw_workbook* workbook)
    {
        lxw_worksheet* sheet = nullptr;
        LXW_FOREACH_WORKSHEET(sheet, workbook)
        {
            if (sheet->optimize_tmpfile) {
                std::fclose(sheet->optimize_tmpfile);
                sheet->optimize_tmpfile = nullptr;
            }
        }
        lxw_workbook_free(workbook);
    }

    Host& host_;
    const JobTable& table_;
    const int rowsPerSheet_;
    CellText cell_;
    // The window's turns and the progress bar, from the first row to the end of the packing.
    JobPacer& pacer_;
    int cutCells_ = 0;
};

}  // namespace

void exportExcel(Host& host, const JobTable& table, int rowsPerSheet)
{
    if (rowsPerSheet <= 0 || rowsPerSheet > kXlsxRowsPerSheet) rowsPerSheet = kXlsxRowsPerSheet;
    const std::optional<std::string> path = host.chooseSaveFile(kExportTitle, kXlsxFilter, kXlsxExtension);
    if (!path) return;

    Text reason;
    JobPacer pacer(host, kPaceGrain);
    FileSink file(pacer);
    if (!file.open(*path)) {
        host.messageBox(kExportFailed + "\n" + fileErrorText(file.error()));
        return;
    }
    // libxlsxwriter writes the workbook by name, into the sink's temporary file, and keeps its
    // own scratch files beside it.
    const std::string& temporary = file.temporaryPath();
    const std::size_t slash = temporary.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : temporary.substr(0, std::max<std::size_t>(slash, 1));
    // The status line tells how far the export is, and nothing once it is over.
    struct StatusCleared {
        Host& host;
        ~StatusCleared() { host.reportStatus(Text()); }
    } statusCleared{host};
    WorkbookWriter writer(host, pacer, table, rowsPerSheet);
    const Outcome outcome = writer.write(temporary, directory, reason);
    if (outcome == Outcome::stopped) {
        logExportStopped(host, *path);  // the temporary file goes with the sink
        return;
    }
    if (outcome == Outcome::written) {
        if (file.commit()) {
            if (writer.cutCells() > 0)
                host.appendLog(kCutCellsBefore + text::toText(writer.cutCells()) + kCutCellsAfter);
            logExported(host, *path, table.rowCount());
            return;
        }
        reason = fileErrorText(file.error());
    }
    host.messageBox(kExportFailed + "\n" + reason);
}
