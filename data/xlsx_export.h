#pragma once
// Excel export (导出Excel): the table as an .xlsx workbook, written with libxlsxwriter.
//
// One sheet "职位" holds the 13 column titles (bold, frozen, with an autofilter) and then the rows
// in table order; rows beyond a sheet's capacity go on "职位2", "职位3", ..., each with its own
// title row. Every cell is text (UTF-8 from GBK, never a formula), except the salary, headcount
// and experience cells in the form cleaning writes its numbers in, which are numbers. A cell
// longer than Excel's 32,767 characters is cut there, and one log line says how many were.
// Column widths follow the content (capped).
//
// The workbook is written to a temporary file beside the target, synced and renamed over it, so
// a failed or stopped export leaves any earlier file as it was and no part of the new one. A
// success logs "已导出：<path>（N行）"; a failure is shown in a message box ("导出失败" and the
// reason on a second line) as soon as it happens (a disk that fills up while the rows are
// written ends the export then). The window keeps working throughout and shows the progress,
// and 停止 ends the export at once: libxlsxwriter's constant-memory mode keeps memory flat
// whatever the row count, and its final packing runs in a child process, which a stop kills.

#include "data/job_table.h"
#include "host/host.h"

// Rows below the title row that one sheet holds (Excel's 1,048,576 rows, less the title).
constexpr int kXlsxRowsPerSheet = 1048575;

// ExportExcelButton: asks for a path in the save dialog and writes the workbook there. When the
// job must stop (停止, the window closes), the export is abandoned, the target left alone and the
// log says so.
void exportExcel(Host& host, const JobTable& table, int rowsPerSheet = kXlsxRowsPerSheet);
