#include "data/csv_export.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "data/file_io.h"
#include "text/gbk_literal.h"

namespace {

const char* const kLineBreak = "\r\n";
const char kSeparator = ',';
const char kQuote = '"';
// Put before a cell that a spreadsheet would otherwise run as a formula.
const char kFormulaGuard = '\'';
// The save dialog: its title, its one filter and the extension a typed name gets.
const GbkLiteral kExportTitle{"导出CSV"};
const GbkLiteral kCsvFilter{"csv文件 (*.csv)"};
const Text kCsvExtension = ".csv";
const GbkLiteral kExportFailed{"导出失败"};
// Between the outcome and its reason in the message box.
const char* const kReasonBreak = "\n";

// A plain number such as -5 or 3.25: -?[0-9]+(\.[0-9]+)?
bool isPlainNumber(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// A cell a spreadsheet would run as a formula (=, +, -, @), or whose leading Tab, CR or LF it
// would take as the start of one or drop: the first characters OWASP's CSV-injection advice
// names, and LF as well.
bool needsFormulaGuard(std::string_view cell)
{
    if (cell.empty()) return false;
    switch (cell.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
    case '\n':
        return !isPlainNumber(cell);
    default:
        return false;
    }
}

// Comma, double quote, CR and LF never occur as the second byte of a GBK character, so a byte
// scan finds exactly the characters that need quoting (and any stray such byte as well).
bool needsQuotes(std::string_view cell)
{
    for (const char c : cell) {
        if (c == kSeparator || c == kQuote || c == '\r' || c == '\n') return true;
    }
    return false;
}

}  // namespace

void appendCsvField(Text& out, std::string_view cell)
{
    const bool guard = needsFormulaGuard(cell);
    if (!needsQuotes(cell)) {
        if (guard) out += kFormulaGuard;
        out.append(cell.data(), cell.size());
        return;
    }
    out += kQuote;
    if (guard) out += kFormulaGuard;
    std::size_t from = 0;
    for (;;) {
        const std::size_t q = cell.find(kQuote, from);
        if (q == std::string_view::npos) break;
        out.append(cell.data() + from, q + 1 - from);
        out += kQuote;
        from = q + 1;
    }
    out.append(cell.data() + from, cell.size() - from);
    out += kQuote;
}

namespace {

// Lines go to the sink in pieces of about this size; the job's progress moves every
// kRowsPerStep rows.
constexpr std::size_t kPieceBytes = 1 << 20;
constexpr int kRowsPerStep = 256;

// The header line with its line break.
void appendHeader(const JobTable& table, Text& out)
{
    for (int c = 0; c < table.columnCount(); ++c) {
        if (c > 0) out += kSeparator;
        out += JobTable::columnTitle(c);
    }
    out += kLineBreak;
}

// Row r's line, preceded by the line break that ends the line before it (the last row has
// none after it).
void appendRow(const JobTable& table, int r, Text& out)
{
    if (r > 0) out += kLineBreak;
    // The row's cells read once, back to back.
    const std::string_view bytes = table.rowView(r);
    std::uint32_t ends[JobTable::kColumnCount];
    table.cellEnds(r, ends);
    std::uint32_t begin = 0;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        if (c > 0) out += kSeparator;
        appendCsvField(out, bytes.substr(begin, ends[c] - begin));
        begin = ends[c];
    }
}

}  // namespace

bool buildCsvText(const JobTable& table, ByteSink& sink, JobPacer* pacer)
{
    const int rows = table.rowCount();
    Bytes piece;
    piece.reserve(kPieceBytes + kPieceBytes / 8);
    appendHeader(table, piece);
    for (int row = 0; row < rows;) {
        appendRow(table, row++, piece);
        if (pacer && row % kRowsPerStep == 0) pacer->step(row, rows);
        if (piece.size() >= kPieceBytes && !sink.write(piece)) return false;
    }
    return sink.write(piece);
}

void exportCsv(Host& host, const JobTable& table)
{
    const std::optional<std::string> path = host.chooseSaveFile(kExportTitle, kCsvFilter, kCsvExtension);
    if (!path) return;
    // A failed write leaves any earlier file as it was.
    JobPacer pacer(host);
    FileSink file(pacer);
    if (!file.open(*path) || !buildCsvText(table, file, &pacer) || !file.commit())
        host.messageBox(kExportFailed + kReasonBreak + fileErrorText(file.error()));
}
