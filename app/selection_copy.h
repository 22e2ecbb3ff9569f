#pragma once
// SelectionCopy: the text Ctrl+C puts on the clipboard for selected rows of the job table:
// tab-separated, the column titles as its first line, each line ended by CR LF; a cell holding a
// tab, a line break or a quote is quoted ("...", inner quotes doubled), as spreadsheets read it.
//
// Cells are copied whole, and may hold megabytes: the text is built a slice of time at a turn,
// each cell scanned and converted from GBK a piece at a time. The table may grow meanwhile (its
// cells are looked up again for every piece), but must not otherwise change: the owner drops
// the copy then.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

class JobTable;

class SelectionCopy {
public:
    // One table row to copy and its selected columns (bit c for column c).
    struct Row {
        int tableRow;
        std::uint16_t columns;
    };

    // rows in the order they are copied; columns: every column any row has selected (one for
    // each field of a line); titles: the column titles.
    SelectionCopy(const JobTable& table, const QStringList& titles, std::vector<Row> rows, std::uint16_t columns,
                  std::size_t pieceBytes = kPieceBytes);

    // Builds on for about sliceMs milliseconds (at least one piece); true when the text is whole.
    bool build(int sliceMs);
    bool done() const { return row_ >= rows_.size(); }
    // The text built so far; the whole text once done.
    const QString& text() const { return text_; }
    // How many rows are copied so far, of how many.
    std::size_t rowsDone() const { return row_; }
    std::size_t rowCount() const { return rows_.size(); }

    static constexpr std::size_t kPieceBytes = 256 * 1024;

private:
    void appendField(const QString& field);
    // The next step of the current row; false when the row is finished.
    bool stepRow();
    int nextColumn(int after) const;

    const JobTable& table_;
    std::vector<Row> rows_;
    std::uint16_t columns_;
    std::size_t pieceBytes_;
    QString text_;

    // Where the building stands: row row_, column column_ (of the line's fields); in that cell,
    // first scanning whether it needs quotes (scanned_ bytes so far), then converting it
    // (converted_ bytes so far).
    std::size_t row_ = 0;
    int column_ = -1;  // -1: the line has not started
    bool scanning_ = true;
    bool quoted_ = false;
    std::size_t scanned_ = 0;
    std::size_t converted_ = 0;
};
