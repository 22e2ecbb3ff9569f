/*
 * Reads and writes the INI form QSettings uses, with no Qt. parse splits text into sections of key
 * and value pairs, and values stay exactly as written, escapes included. value unescapes a value
 * only when it is asked for, and setValue escapes one as it is stored. text renders the sections
 * back in order. readIniFile and writeIniFile wrap these with whole-file input and output and turn
 * errors into UTF-8 text.
 */
#include "settings/ini_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "data/file_io.h"
#include "host/job_pacer.h"
#include "text/gbk_codec.h"

namespace {

// The section that keys written before any [header] belong to.
constexpr std::string_view kGeneral = "General";

std::string_view trimmed(std::string_view s)
{
    // '\n' is not listed because lines are already split at '\n'; '\r' is listed, so a CRLF line
    // loses its trailing '\r' here.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes code as one, two or three UTF-8 bytes; for example 0xE9 gives C3 A9.
void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Key names: QSettings writes letters, digits and "-_." as they are and "%XX" for the rest.
std::string unescapedKey(std::string_view key)
{
    std::string out;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // A '%' followed by two hex digits becomes that byte, so "a%2Fb" gives "a/b"; any other
        // '%' is kept as it is.
        if (key[i] == '%' && i + 2 < key.size() && hexDigit(key[i + 1]) >= 0 && hexDigit(key[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(key[i + 1]) * 16 + hexDigit(key[i + 2]));
            i += 2;
        } else {
            out += key[i];
        }
    }
    return out;
}

}  // namespace

std::string iniEscapedValue(std::string_view value)
{
    std::string out;
    // Blanks at either end are quoted, because QSettings trims unquoted blanks when it reads.
    bool quote = !value.empty() && (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' ||
                                    value.back() == '\t');
    // iniUnescapedValue drops one '@' of a leading "@@", so the value reads back unchanged.
    if (!value.empty() && value.front() == '@') out += '@';  // "@" starts a typed value in QSettings
    for (const char c : value) {
        switch (c) {
        // Unquoted, a ',' would split the value into a list, so quoting keeps "a,b" one string.
        case ';':
        case ',':
        case '=':
            quote = true;
            out += c;
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\0':
            out += "\\0";
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        default:
            // Other control bytes become "\x" and two hex digits, so 0x1B is written as "\x1b".
            if (static_cast<unsigned char>(c) < 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                out += digits[(c >> 4) & 0xF];
                out += digits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string iniUnescapedValue(std::string_view written)
{
    std::string out;
    std::string item;
    bool inQuotes = false;
    bool first = true;
    // Blanks outside quotes at the start and end of an item are dropped.
    std::size_t keepUpTo = 0;
    const auto endItem = [&] {
        item.resize(std::min(item.size(), keepUpTo));
        if (!first) out += ',';
        out += item;
        item.clear();
        keepUpTo = 0;
        first = false;
    };
    std::string_view s = trimmed(written);
    // Undoes the '@' doubling done by iniEscapedValue.
    if (s.size() >= 2 && s[0] == '@' && s[1] == '@') s.remove_prefix(1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Quotes group text and are not kept. keepUpTo is set here so that blanks standing between
        // text and a quote survive.
        if (c == '"') {
            inQuotes = !inQuotes;
            keepUpTo = item.size();
        } else if (c == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            switch (e) {
            case 'a': item += '\a'; break;
            case 'b': item += '\b'; break;
            case 'f': item += '\f'; break;
            case 'n': item += '\n'; break;
            case 'r': item += '\r'; break;
            case 't': item += '\t'; break;
            case 'v': item += '\v'; break;
            case 'x': {
                unsigned code = 0;
                while (i + 1 < s.size() && hexDigit(s[i + 1]) >= 0) code = code * 16 + hexDigit(s[++i]);
                appendUtf8(item, code);
                break;
            }
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                unsigned code = e - '0';
                while (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') code = code * 8 + (s[++i] - '0');
                appendUtf8(item, code);
                break;
            }
            default:  // \" \' \\ \? and anything else: the character itself
                item += e;
            }
            // Escaped characters always count as text, so an escaped tab at the end of an item is
            // kept.
            keepUpTo = item.size();
        } else if (c == ',' && !inQuotes) {
            endItem();
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            // For example " a b , c" gives "a b,c": the leading blank is skipped, the inner blank
            // is kept, and the blank before the comma is cut by keepUpTo.
            if (!item.empty()) item += c;  // kept only if more text follows
        } else {
            item += c;
            keepUpTo = item.size();
        }
    }
    // The last item has no comma after it; an empty value gives "".
    endItem();
    return out;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile file;
    Section* current = nullptr;
    std::size_t at = 0;
    // Uses <= so that a last line without '\n' is still read; text ending in '\n' costs one extra
    // empty pass.
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' takes the rest of the line as its name. A name seen again
            // reuses the first section of that name.
            const std::string name = unescapedKey(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            current = file.findSection(name);
            if (!current) {
                file.sections_.push_back({name, {}});
                current = &file.sections_.back();
            }
            continue;
        }
        // The key runs only to the first '=', so the value may itself contain '='.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!current) {
            current = file.findSection(kGeneral);
            if (!current) {
                file.sections_.push_back({std::string(kGeneral), {}});
                current = &file.sections_.back();
            }
        }
        const std::string key = unescapedKey(trimmed(line.substr(0, equals)));
        // The value is stored escaped; only value() unescapes it.
        const std::string value(trimmed(line.substr(equals + 1)));
        // For a repeated key the later value wins, and it keeps the place of the first.
        bool replaced = false;
        for (auto& entry : current->entries) {
            if (entry.first == key) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced) current->entries.emplace_back(key, value);
    }
    return file;
}

std::string IniFile::text() const
{
    std::string out;
    for (const Section& section : sections_) {
        // Sections without entries are not written, so a header with only comments under it
        // disappears.
        if (section.entries.empty()) continue;
        if (!out.empty()) out += '\n';
        out += '[' + section.name + "]\n";
        for (const auto& entry : section.entries) out += entry.first + '=' + entry.second + '\n';
    }
    return out;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    const Section* found = findSection(section);
    if (!found) return std::nullopt;
    for (const auto& entry : found->entries)
        if (entry.first == key) return iniUnescapedValue(entry.second);
    return std::nullopt;
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    Section* found = findSection(section);
    if (!found) {
        // A new section goes after all existing ones.
        sections_.push_back({std::string(section), {}});
        found = &sections_.back();
    }
    for (auto& entry : found->entries) {
        if (entry.first == key) {
            // Replacing a value in place keeps the key's position in the file.
            entry.second = iniEscapedValue(value);
            return;
        }
    }
    found->entries.emplace_back(std::string(key), iniEscapedValue(value));
}

IniFile::Section* IniFile::findSection(std::string_view name)
{
    for (Section& section : sections_)
        if (section.name == name) return &section;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const
{
    for (const Section& section : sections_)
        if (section.name == name) return &section;
    return nullptr;
}

bool readIniFile(const std::string& path, IniFile& file, std::string& reason)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // Cleared so that nothing the caller had in file survives.
        file = IniFile();
        return true;
    }
    // Binary mode keeps bytes untranslated; parse handles '\r' itself.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (!in || !(content << in.rdbuf())) {
        // errno may be 0 here, so EIO stands in for an unknown cause.
        reason = text::toUtf8(fileErrorText(errno ? errno : EIO));
        return false;
    }
    file = IniFile::parse(content.str());
    return true;
}

bool writeIniFile(const std::string& path, const IniFile& file, std::string& reason)
{
    const std::filesystem::path target(path);
    std::error_code error;
    // Missing folders are made first; create_directories leaves existing ones as they are.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    JobPacer pacer;
    FileSink sink(pacer);
    Bytes bytes = file.text();
    // The steps run in order and stop at the first failure, so commit runs only after a full
    // write.
    if (!sink.open(path) || !sink.write(bytes) || !sink.commit()) {
        reason = text::toUtf8(fileErrorText(sink.error() ? sink.error() : EIO));
        return false;
    }
    return true;
}
