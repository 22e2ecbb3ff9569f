/*
 * Formats the activity-log lines an export leaves behind. Before the path goes into a line,
 * fullPath makes it absolute and normalized, then converts it to GBK.
 */
#include "data/export_log.h"

#include <filesystem>
#include <system_error>

#include "text/gbk_codec.h"
#include "text/gbk_literal.h"
#include "text/text.h"

namespace {

const GbkLiteral kExportedBefore{"已导出："};
const GbkLiteral kExportedRowsBefore{"（"};
const GbkLiteral kExportedRowsAfter{"行）"};
const GbkLiteral kStoppedBefore{"已停止导出："};
const GbkLiteral kStoppedAfter{"（未写入文件）"};

// The path as the log shows it: absolute, GBK.
Text fullPath(const std::string& path)
{
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(path), failure);
    // If the path cannot be made absolute, the UTF-8 path is converted as given, so the log line
    // still names the file.
    return text::fromUtf8(failure ? path : absolute.lexically_normal().u8string());
}

}  // namespace

void logExported(Host& host, const std::string& path, int rows)
{
    host.appendLog(kExportedBefore + fullPath(path) + kExportedRowsBefore + text::toText(rows) + kExportedRowsAfter);
}

void logExportStopped(Host& host, const std::string& path)
{
    host.appendLog(kStoppedBefore + fullPath(path) + kStoppedAfter);
}
