#include "data/save_name.h"

#include <cctype>
#include <cstring>

#include "text/gbk_literal.h"

namespace {

const GbkLiteral kNoName{"没有输入文件名"};
const GbkLiteral kControlCharacters{"文件名不能含有控制字符或换行"};
// "文件名不能含有“*”（\ / : * ? " < > | 在Windows中不能用于文件名）"
const GbkLiteral kForbiddenBefore{"文件名不能含有“"};
const GbkLiteral kForbiddenAfter{"”（\\ / : * ? \" < > | 在Windows中不能用于文件名）"};
const GbkLiteral kLeadingDot{"文件名不能以“.”开头"};
const GbkLiteral kTrailingDot{"文件名不能以“.”结尾"};
const GbkLiteral kTrailingBlank{"文件名不能以空格结尾"};
// "“con”是Windows的保留设备名，不能用作文件名"
const GbkLiteral kReservedBefore{"“"};
const GbkLiteral kReservedAfter{"”是Windows的保留设备名，不能用作文件名"};

const char* const kForbiddenCharacters = "\\/:*?\"<>|";
const char* const kDataFileExtension = ".txt";

bool isControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Windows takes a name for a device when the part before its first dot, less blanks at its end,
// is one of the device names: "con", "CON.txt" and "nul .csv" all are.
bool isReservedDeviceName(std::string_view name)
{
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
        if (equalsIgnoringCase(base, device)) return true;
    }
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        const std::string_view stem = base.substr(0, 3);
        return equalsIgnoringCase(stem, "COM") || equalsIgnoringCase(stem, "LPT");
    }
    return false;
}

}  // namespace

Text refusedSaveNameReason(std::string_view name)
{
    if (name.empty()) return kNoName;
    // In UTF-8 every byte below 0x80 is a character of its own, so a byte scan finds exactly the
    // characters asked about.
    for (const char c : name) {
        if (isControl(c)) return kControlCharacters;
    }
    for (const char c : name) {
        if (std::strchr(kForbiddenCharacters, c)) return kForbiddenBefore + Text(1, c) + kForbiddenAfter;
    }
    if (name.front() == '.') return kLeadingDot;
    if (name.back() == '.') return kTrailingDot;
    if (name.back() == ' ') return kTrailingBlank;
    if (isReservedDeviceName(name)) {
        const std::string_view base = name.substr(0, name.find('.'));
        return kReservedBefore + Text(base.substr(0, base.find_last_not_of(' ') + 1)) + kReservedAfter;
    }
    return Text();
}

std::string dataFileName(const std::string& name)
{
    const std::string_view extension(kDataFileExtension);
    if (name.size() >= extension.size() &&
        equalsIgnoringCase(std::string_view(name).substr(name.size() - extension.size()), extension)) {
        return name;
    }
    return name + kDataFileExtension;
}
