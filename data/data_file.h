#pragma once
// The data-file format and the save and load jobs.
//
// A data file is the table's cells as GBK bytes, each cell followed by "<?nr.#p>", each row
// followed by "<?h.#p>", and nothing else.

#include <cstdint>
#include <optional>
#include <string>

#include "data/file_io.h"
#include "data/job_table.h"
#include "host/host.h"
#include "host/job_pacer.h"

extern const char* const CellTerminator;  // "<?nr.#p>"
extern const char* const RowTerminator;   // "<?h.#p>"

// Writes the data-file bytes of the whole table to sink, a piece at a time. Cells are written
// raw, so the file reads back exactly unless a cell holds a terminator or ends in the lead byte
// of an unfinished two-byte character (which then swallows the "<" of the terminator after it).
// pacer: told the rows written (nullptr: no window to keep answering). False when the sink
// failed.
bool serializeJobTable(const JobTable& table, ByteSink& sink, JobPacer* pacer = nullptr);
// Replaces every row of the table by the rows of the data-file text read from source; the text
// ends at the source's end or at its first zero byte. Rows are appended a piece of the text at
// a time. False when the source failed: the table is then left empty. zeroByteOffset, when
// given, gets the 0-based offset of the zero byte that ended the text, or -1.
bool fillJobTable(JobTable& table, ByteSource& source, std::int64_t* zeroByteOffset = nullptr);

// The table written to path as a data file, replacing the file only once it is whole.
Result writeDataFile(const std::string& path, const JobTable& table, JobPacer& pacer);
// Every row of the table replaced by those of the data file at path (fillJobTable): the table is
// left empty when the file cannot be read.
Result readDataFile(const std::string& path, JobTable& table, JobPacer& pacer,
                     std::int64_t* zeroByteOffset = nullptr);

// SaveButton: asks for a name and writes the table to <data directory>/<name>.txt, asking
// before it replaces a file, and reports "保存成功", or "保存失败" and the reason on a second line.
// A data directory deleted since start-up is created again. The path written (UTF-8), or nothing
// when no file was written.
std::optional<std::string> saveDataFile(Host& host, const JobTable& table);
// A DataFileList entry chosen: reads directory/chosenFile (UTF-8) into the table. A zero byte
// ends what is read: the rows before it are kept and the log says where the reading stopped.
void loadChosenDataFile(Host& host, JobTable& table, const std::string& directory, const std::string& chosenFile);
