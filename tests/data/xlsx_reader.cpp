/*
 * A test-only reader that reads an .xlsx back into sheets of cells. It loads the whole file, finds
 * each entry through the zip central directory, inflates it and checks its CRC. It then takes the
 * sheet tags of xl/workbook.xml in order, pairs the nth with xl/worksheets/sheetN.xml, and scans
 * that XML for `<c>` elements. Each cell becomes an XlsxCell recording its text, whether it was a
 * plain value and whether it had a style. Cells in inline strings are decoded as a reader would
 * see them. Any other cell type is an error, so shared strings are refused.
 */
#include "tests/data/xlsx_reader.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Little-endian read of 2 or 4 bytes, as the zip format stores its fields: bytes 50 4B 05 06 give
// 0x06054b50.
uint32_t le(const std::string& b, std::size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

bool unzip(const std::string& zip, std::map<std::string, std::string>& entries, std::string& error)
{
    // 22 bytes is the end-of-central-directory record without a comment, the smallest a zip can
    // end with.
    if (zip.size() < 22) return error = "too short", false;
    std::size_t eocd = zip.size() - 22;
    // Steps back one byte at a time from the last place the record can start, so a trailing
    // archive comment is skipped over.
    while (le(zip, eocd, 4) != 0x06054b50) {
        if (eocd == 0) return error = "no end of central directory", false;
        --eocd;
    }
    // The record's entry count and the offset where the central directory starts.
    const uint32_t count = le(zip, eocd + 10, 2);
    std::size_t at = le(zip, eocd + 16, 4);
    for (uint32_t i = 0; i < count; ++i) {
        // Each central header has 46 fixed bytes, followed by the name, extra field and comment.
        // The fields are read from that header because it carries the sizes and CRC.
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) return error = "bad central header", false;
        const uint32_t method = le(zip, at + 10, 2);
        const uint32_t crc = le(zip, at + 16, 4);
        const uint32_t packed = le(zip, at + 20, 4);
        const uint32_t size = le(zip, at + 24, 4);
        const uint32_t nameLength = le(zip, at + 28, 2);
        const uint32_t extra = le(zip, at + 30, 2);
        const uint32_t comment = le(zip, at + 32, 2);
        const uint32_t local = le(zip, at + 42, 4);
        const std::string name = zip.substr(at + 46, nameLength);
        at += 46 + nameLength + extra + comment;
        // The local header has 30 fixed bytes plus its own name and extra lengths, which can
        // differ from the central ones, so the data offset is taken from here.
        if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50) return error = "bad local header", false;
        const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        if (data + packed > zip.size()) return error = "entry beyond the file", false;
        std::string bytes;
        // Method 0 is stored as is; method 8 is raw deflate, hence the negative window bits, which
        // tell zlib there is no zlib header.
        if (method == 0) {
            bytes = zip.substr(data, packed);
        } else if (method == 8) {
            bytes.resize(size);
            z_stream z = {};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return error = "inflateInit2", false;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            z.avail_in = packed;
            z.next_out = reinterpret_cast<Bytef*>(&bytes[0]);
            z.avail_out = size;
            const int result = inflate(&z, Z_FINISH);
            inflateEnd(&z);
            // The inflated size must match the size recorded in the central header exactly.
            if (result != Z_STREAM_END || z.total_out != size) return error = "inflate failed: " + name, false;
        } else {
            return error = "unknown method", false;
        }
        if (crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())) != crc) {
            return error = "crc mismatch: " + name, false;
        }
        // A later entry with the same name replaces an earlier one.
        entries[name] = std::move(bytes);
    }
    return true;
}

// One byte below 0x80, two below 0x800, otherwise three. That is enough for the at most four hex
// digits of an _xHHHH_ escape.
void appendUtf8(std::string& out, unsigned long u)
{
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// XML text as a reader sees it: entities decoded, CR LF and lone CR read as LF (XML's line-end
// rule), then Excel's _xHHHH_ escapes decoded.
std::string decodeText(const std::string& xml)
{
    std::string plain;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        // A literal CR or CR LF becomes LF. A CR written as &#13; is decoded below and stays a CR,
        // so "a&#13;&#10;b" comes back as "a\r\nb".
        if (xml[i] == '\r') {
            plain.push_back('\n');
            if (i + 1 < xml.size() && xml[i + 1] == '\n') ++i;
            continue;
        }
        if (xml[i] != '&') {
            plain.push_back(xml[i]);
            continue;
        }
        // An entity runs to the next ';'. Named entities other than these five are dropped, and
        // numeric ones are decimal unless they start with #x.
        const std::size_t semi = xml.find(';', i);
        const std::string entity = xml.substr(i + 1, semi - i - 1);
        if (entity == "amp")
            plain += '&';
        else if (entity == "lt")
            plain += '<';
        else if (entity == "gt")
            plain += '>';
        else if (entity == "quot")
            plain += '"';
        else if (entity == "apos")
            plain += '\'';
        else if (!entity.empty() && entity[0] == '#')
            appendUtf8(plain, entity[1] == 'x' ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                               : std::strtoul(entity.c_str() + 1, nullptr, 10));
        i = semi;
    }
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The second pass runs on decoded text and matches only a lowercase x with four hex
        // digits: "_x0041_" becomes "A", while "_X004a_" is kept. So for the LooksLikeAnEscape
        // case to read back unchanged, the sheet cannot hold "_x0041_" literally.
        if (plain[i] == '_' && i + 6 < plain.size() && plain[i + 1] == 'x' && isHex(plain[i + 2]) &&
            isHex(plain[i + 3]) && isHex(plain[i + 4]) && isHex(plain[i + 5]) && plain[i + 6] == '_') {
            appendUtf8(out, std::strtoul(plain.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 6;
            continue;
        }
        out.push_back(plain[i]);
    }
    return out;
}

std::string attribute(const std::string& tag, const std::string& name)
{
    // The leading space keeps a name from matching the end of a longer one. An absent attribute
    // gives an empty string, the same as an empty value.
    const std::string key = " " + name + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + key.size();
    return tag.substr(start, tag.find('"', start) - start);
}

// "C12" -> column 2, row 11 (0-based).
void cellPlace(const std::string& ref, int& row, int& column)
{
    column = 0;
    std::size_t i = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') column = column * 26 + (ref[i++] - 'A' + 1);
    --column;
    row = std::atoi(ref.c_str() + i) - 1;
}

bool parseSheet(XlsxSheet& sheet, std::string& error)
{
    const std::string& xml = sheet.xml;
    std::size_t at = 0;
    for (;;) {
        // The trailing space matches cell elements only, not `<col>` or `<cols>`.
        const std::size_t open = xml.find("<c ", at);
        if (open == std::string::npos) break;
        const std::size_t tagEnd = xml.find('>', open);
        const std::string tag = xml.substr(open, tagEnd - open + 1);
        int row = 0;
        int column = 0;
        cellPlace(attribute(tag, "r"), row, column);
        XlsxCell cell;
        // Any s attribute counts as styled, whatever its value.
        cell.styled = !attribute(tag, "s").empty();
        std::size_t close = tagEnd;
        // A self-closing `<c .../>` has no content: it stays an empty text cell, and close stays
        // at the tag's end.
        if (tag[tag.size() - 2] != '/') {
            close = xml.find("</c>", tagEnd);
            const std::string inner = xml.substr(tagEnd + 1, close - tagEnd - 1);
            const std::string type = attribute(tag, "t");
            if (type == "inlineStr") {
                const std::size_t t = inner.find("<t");
                // The `<t>` tag can carry attributes, so the text starts after its '>' rather than
                // straight after "<t>".
                const std::size_t start = inner.find('>', t) + 1;
                cell.text = decodeText(inner.substr(start, inner.rfind("</t>") - start));
            } else if (type.empty()) {
                const std::size_t v = inner.find("<v>");
                cell.text = inner.substr(v + 3, inner.find("</v>") - v - 3);
                cell.number = true;
            } else {
                return error = "unexpected cell type " + type, false;
            }
        }
        // Rows and cells grow to fit the reference, so any gaps are filled with default, empty
        // cells.
        if (sheet.rows.size() <= static_cast<std::size_t>(row)) sheet.rows.resize(static_cast<std::size_t>(row) + 1);
        auto& cells = sheet.rows[static_cast<std::size_t>(row)];
        if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
        cells[static_cast<std::size_t>(column)] = cell;
        // The next search resumes after this cell, so its content is never read as another cell.
        at = close;
    }
    return true;
}

}  // namespace

bool readXlsx(const std::string& path, XlsxFile& file, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot open " + path, false;
    std::ostringstream bytes;
    // Reads the whole file into memory; unzip needs random access to the central directory at its
    // end.
    bytes << in.rdbuf();
    if (!unzip(bytes.str(), file.entries, error)) return false;
    const auto workbook = file.entries.find("xl/workbook.xml");
    if (workbook == file.entries.end()) return error = "no xl/workbook.xml", false;
    std::size_t at = 0;
    for (int n = 1;; ++n) {
        // Sheet tags are taken in workbook order, and the nth is paired with sheetN.xml. A missing
        // file for any of them is an error.
        at = workbook->second.find("<sheet ", at);
        if (at == std::string::npos) break;
        const std::string tag = workbook->second.substr(at, workbook->second.find('>', at) - at + 1);
        XlsxSheet sheet;
        sheet.name = decodeText(attribute(tag, "name"));
        const auto xml = file.entries.find("xl/worksheets/sheet" + std::to_string(n) + ".xml");
        if (xml == file.entries.end()) return error = "no sheet " + std::to_string(n), false;
        sheet.xml = xml->second;
        if (!parseSheet(sheet, error)) return false;
        file.sheets.push_back(std::move(sheet));
        // Moves past the start of this tag so the next search finds the following sheet.
        ++at;
    }
    return true;
}
