#include "app/selection_copy.h"

#include <string_view>

#include <QElapsedTimer>

#include "app/gbk_qstring.h"
#include "data/job_table.h"

namespace {

// A field needs quotes when it holds one of these. None of them is ever the second byte of a
// two-byte GBK character (those are 0x40 and above), so the GBK bytes can be searched as they are.
bool needsQuotes(std::string_view bytes)
{
    return bytes.find_first_of("\t\n\r\"") != std::string_view::npos;
}

// The end of the longest run of whole characters of bytes from 0 that is at most n long (at
// least one character, so that the copy always moves on).
std::size_t wholeCharacters(std::string_view bytes, std::size_t n)
{
    if (bytes.size() <= n) return bytes.size();
    std::size_t end = 0;
    while (end < n) {
        const std::size_t next = end + (static_cast<unsigned char>(bytes[end]) >= 0x81 ? 2 : 1);
        if (next > n) break;
        end = next;
    }
    return end > 0 ? end : std::min<std::size_t>(bytes.size(), 2);
}

}  // namespace

SelectionCopy::SelectionCopy(const JobTable& table, const QStringList& titles, std::vector<Row> rows,
                             std::uint16_t columns, std::size_t pieceBytes)
    : table_(table), rows_(std::move(rows)), columns_(columns), pieceBytes_(pieceBytes)
{
    bool first = true;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        if (!(columns_ & (1u << c))) continue;
        if (!first) text_ += QLatin1Char('\t');
        first = false;
        appendField(titles.value(c));
    }
    text_ += QLatin1String("\r\n");
}

void SelectionCopy::appendField(const QString& field)
{
    if (!field.contains(QLatin1Char('\t')) && !field.contains(QLatin1Char('\n')) &&
        !field.contains(QLatin1Char('\r')) && !field.contains(QLatin1Char('"'))) {
        text_ += field;
        return;
    }
    QString doubled = field;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    text_ += QLatin1Char('"') + doubled + QLatin1Char('"');
}

int SelectionCopy::nextColumn(int after) const
{
    for (int c = after + 1; c < JobTable::kColumnCount; ++c) {
        if (columns_ & (1u << c)) return c;
    }
    return JobTable::kColumnCount;
}

bool SelectionCopy::build(int sliceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (!stepRow()) {
            text_ += QLatin1String("\r\n");
            ++row_;
            column_ = -1;
        }
        if (clock.elapsed() >= sliceMs) break;
    }
    return done();
}

bool SelectionCopy::stepRow()
{
    const Row& row = rows_[row_];
    if (column_ < 0) {
        column_ = nextColumn(-1);
        scanning_ = true;
        scanned_ = converted_ = 0;
        quoted_ = false;
    }
    // Columns the row has not selected are empty fields; a selected cell is scanned and then
    // converted, a piece per step.
    while (column_ < JobTable::kColumnCount) {
        const std::string_view cell =
            (row.columns & (1u << column_)) ? table_.cellView(row.tableRow, column_) : std::string_view();
        if (scanning_) {
            if (scanned_ < cell.size() && !quoted_) {
                const std::size_t n = std::min(pieceBytes_, cell.size() - scanned_);
                quoted_ = needsQuotes(cell.substr(scanned_, n));
                scanned_ += n;
                return true;
            }
            scanning_ = false;
            if (quoted_) text_ += QLatin1Char('"');
        }
        if (converted_ < cell.size()) {
            const std::string_view rest = cell.substr(converted_);
            const std::size_t n = wholeCharacters(rest, pieceBytes_);
            QString piece = gbkToQString(rest.substr(0, n));
            if (quoted_) piece.replace(QLatin1Char('"'), QLatin1String("\"\""));
            text_ += piece;
            converted_ += n;
            return true;
        }
        if (quoted_) text_ += QLatin1Char('"');
        column_ = nextColumn(column_);
        if (column_ < JobTable::kColumnCount) text_ += QLatin1Char('\t');
        scanning_ = true;
        scanned_ = converted_ = 0;
        quoted_ = false;
    }
    return false;
}
