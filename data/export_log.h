#pragma once
// The lines an export (CSV, Excel) leaves in the activity log, so that it says what it did.

#include <string>

#include "host/host.h"

// "已导出：<path>（N行）": the full path written (path made absolute, UTF-8) and the data rows in it.
void logExported(Host& host, const std::string& path, int rows);
// "已停止导出：<path>（未写入文件）": the export was stopped; nothing was written there, and a file
// that was there is as it was.
void logExportStopped(Host& host, const std::string& path);
