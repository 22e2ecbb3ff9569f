#pragma once
// CSV export: the header line of the 13 column titles, then one line per row, GBK, lines
// separated by CR LF (none after the last row), fields quoted as RFC 4180 wants. A cell that a
// spreadsheet would take for a formula or mangle (starting with =, +, -, @, Tab, CR or LF and
// not a plain number) gets an apostrophe in front.

#include <string_view>

#include "data/file_io.h"
#include "data/job_table.h"
#include "host/host.h"
#include "host/job_pacer.h"

// Writes the CSV bytes of the whole table to sink, a piece at a time. pacer: told the rows
// written (nullptr: no window to keep answering). False when the sink failed (it stops at the
// first piece the sink refuses) or the job was told to stop.
bool buildCsvText(const JobTable& table, ByteSink& sink, JobPacer* pacer = nullptr);
// Appends one field as the export writes it: guarded against formulas, then quoted with inner
// quotes doubled when it holds a comma, a quote or a line break.
void appendCsvField(Text& out, std::string_view cell);
// ExportCsvButton: asks for a path in the save dialog and writes the CSV file there. A success
// logs "已导出：<path>（N行）"; a failure shows "导出失败" and the reason on a second line. Stopped
// (停止), it logs so and leaves no file: one that was there stays as it was.
void exportCsv(Host& host, const JobTable& table);
