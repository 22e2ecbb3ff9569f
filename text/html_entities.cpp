/*
 * Replaces HTML character references in GBK text by the GBK bytes of their characters.
 * decodeHtmlEntities finds "&", reads a body up to ";", resolves it as a number or a name from
 * kNamed, and appendGbk encodes the result; a reference that fails any step stays as written.
 */
#include "text/html_entities.h"

#include <algorithm>
#include <cstdint>

#include "text/gbk_codec.h"

namespace text {
namespace {

struct NamedReference {
    std::string_view name;
    char32_t character;
};

// Sorted by name, for a binary search. The references pages of the site use, and the common
// ones of Latin-1 and general punctuation.
constexpr NamedReference kNamed[] = {
    {"Alpha", 0x391}, {"Beta", 0x392},   {"Omega", 0x3A9},  {"acute", 0xB4},   {"alpha", 0x3B1},  {"amp", '&'},
    {"apos", '\''},   {"beta", 0x3B2},   {"brvbar", 0xA6},  {"bull", 0x2022},  {"cent", 0xA2},    {"copy", 0xA9},
    {"deg", 0xB0},    {"divide", 0xF7},  {"emsp", 0x2003},  {"ensp", 0x2002},  {"euro", 0x20AC},  {"frac12", 0xBD},
    {"frac14", 0xBC}, {"frac34", 0xBE},  {"ge", 0x2265},    {"gt", '>'},       {"hellip", 0x2026}, {"laquo", 0xAB},
    {"larr", 0x2190}, {"ldquo", 0x201C}, {"le", 0x2264},    {"lsaquo", 0x2039}, {"lsquo", 0x2018}, {"lt", '<'},
    {"mdash", 0x2014}, {"micro", 0xB5},  {"middot", 0xB7},  {"nbsp", ' '},     {"ndash", 0x2013}, {"ne", 0x2260},
    {"not", 0xAC},    {"omega", 0x3C9},  {"para", 0xB6},    {"permil", 0x2030}, {"plusmn", 0xB1}, {"pound", 0xA3},
    {"quot", '"'},    {"raquo", 0xBB},   {"rarr", 0x2192},  {"rdquo", 0x201D}, {"reg", 0xAE},     {"rsaquo", 0x203A},
    {"rsquo", 0x2019}, {"sect", 0xA7},   {"shy", 0xAD},     {"sup2", 0xB2},    {"sup3", 0xB3},    {"thinsp", 0x2009},
    {"times", 0xD7},  {"trade", 0x2122}, {"uarr", 0x2191},  {"yen", 0xA5},
};

constexpr std::size_t kLongestName = 8;
constexpr std::size_t kLongestNumber = 8;  // "x10FFFF" and a little room

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiLetterOrDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    // (c | 0x20) turns an uppercase letter into lowercase, so 'B' gives 'b' - 'a' + 10 = 11; only
    // called after isHexDigit accepts c.
    return (c | 0x20) - 'a' + 10;
}

// The character of a numeric reference's body ("#39", "#x4e2d"); 0 when it is not one.
char32_t numericCharacter(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#') return 0;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (hex ? !isHexDigit(c) : !isDigit(c)) return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex ? hexValue(c) : c - '0');
        // Checked after every digit, so the next step starts from at most 0x10FFFF and cannot
        // overflow 32 bits; "#1114112" fails here.
        if (value > 0x10FFFF) return 0;
    }
    return static_cast<char32_t>(value);
}

char32_t namedCharacter(std::string_view name)
{
    const auto* end = std::end(kNamed);
    // Needs kNamed in std::string_view byte order, where capitals sort before small letters
    // ("Omega" before "acute"); an entry out of order may not be found.
    const auto* found = std::lower_bound(std::begin(kNamed), end, name,
                                         [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return found != end && found->name == name ? found->character : 0;
}

// The GBK form of a character; false when GBK has none (or it is a control character that
// has no place in a cell: NUL).
bool appendGbk(char32_t c, Text& out)
{
    // Rejects NUL, values beyond the basic plane and lone surrogates, none of which fit one UTF-16
    // unit here.
    if (c == 0 || c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x80) {
        out += static_cast<char>(c);
        return true;
    }
    const char16_t unit = static_cast<char16_t>(c);
    const Text gbk = fromUtf16(std::u16string_view(&unit, 1));
    // fromUtf16 writes "?" for a unit without a GBK form; a real question mark is below 0x80 and
    // returned earlier.
    if (gbk == "?") return false;
    out += gbk;
    return true;
}

}  // namespace

Text decodeHtmlEntities(std::string_view gbk)
{
    Text out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const unsigned char b = static_cast<unsigned char>(gbk[i]);
        // A byte of 0x80 or more is taken as a lead byte and skipped with the byte after it, so
        // neither is searched for "&".
        if (b >= 0x80) {
            i += 2;
            continue;
        }
        if (b != '&') {
            ++i;
            continue;
        }
        // The body runs to the ";" after letters and digits (and the "#" of a number).
        std::size_t end = i + 1;
        if (end < gbk.size() && gbk[end] == '#') ++end;
        while (end < gbk.size() && isAsciiLetterOrDigit(gbk[end]) && end - i <= kLongestName + kLongestNumber) ++end;
        // An empty body, as in "&;", or no ";" right after the body leaves this "&" as text, and
        // scanning resumes at the next byte.
        if (end >= gbk.size() || gbk[end] != ';' || end == i + 1) {
            ++i;
            continue;
        }
        const std::string_view body = gbk.substr(i + 1, end - i - 1);
        const char32_t c = body[0] == '#' ? numericCharacter(body)
                                          : (body.size() <= kLongestName ? namedCharacter(body) : 0);
        Text character;
        if (c == 0 || !appendGbk(c, character)) {
            ++i;
            continue;
        }
        if (out.empty()) out.reserve(gbk.size());
        out.append(gbk.substr(copied, i - copied));
        out += character;
        i = end + 1;
        copied = i;
    }
    if (copied == 0) return Text(gbk);
    out.append(gbk.substr(copied));
    return out;
}

}  // namespace text
