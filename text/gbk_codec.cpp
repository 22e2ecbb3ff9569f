#include "text/gbk_codec.h"
#include "text/gbk_codec_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace text {
namespace {

constexpr char16_t kReplacementChar = 0xFFFD;
constexpr char kNoGbkForm = '?';

// Conversion tables for code page 936, made from glibc's iconv "CP936" when the program is built
// (cp936_tables.cpp): every conversion is a table lookup, and nothing is built at start-up.
struct Cp936Tables {
    // Single bytes 0x80..0xFF that stand alone (0x80 is the euro sign); 0 = not a character.
    const char16_t* single;
    // Two-byte characters: index (lead - 0x81) * 192 + (trail - 0x40); 0 = not a character.
    const char16_t* pair;
    // UTF-16 code unit -> GBK bytes (high byte first; a value below 0x100 is one byte);
    // 0 = no GBK form (except for U+0000 itself).
    const uint16_t* encode;
};

const Cp936Tables& tables()
{
    static constexpr Cp936Tables instance{cp936::kSingle, cp936::kPair, cp936::kEncode};
    return instance;
}

// Appends the GBK form of one code unit, "?" when it has none.
inline void appendGbk(Text& out, const Cp936Tables& tb, char16_t u)
{
    const uint16_t g = tb.encode[u];
    if (g == 0) {
        out.push_back(kNoGbkForm);
    } else if (g < 0x100) {
        out.push_back(static_cast<char>(g));
    } else {
        out.push_back(static_cast<char>(g >> 8));
        out.push_back(static_cast<char>(g & 0xFF));
    }
}

// Precomposed forms for a base letter followed by a combining mark, where GBK has the
// precomposed letter (the pinyin vowels and a few more). Windows' code page conversion
// composes these; so do we, so that decomposed text from the web keeps its accents.
struct Composition {
    char16_t base;
    char16_t mark;
    char16_t composed;
};
constexpr Composition kCompositions[] = {
    {u'a', 0x0304, 0x0101},   {u'a', 0x0301, 0x00E1},   {u'a', 0x030C, 0x01CE},   {u'a', 0x0300, 0x00E0},
    {u'e', 0x0304, 0x0113},   {u'e', 0x0301, 0x00E9},   {u'e', 0x030C, 0x011B},   {u'e', 0x0300, 0x00E8},
    {u'e', 0x0302, 0x00EA},   {u'i', 0x0304, 0x012B},   {u'i', 0x0301, 0x00ED},   {u'i', 0x030C, 0x01D0},
    {u'i', 0x0300, 0x00EC},   {u'o', 0x0304, 0x014D},   {u'o', 0x0301, 0x00F3},   {u'o', 0x030C, 0x01D2},
    {u'o', 0x0300, 0x00F2},   {u'u', 0x0304, 0x016B},   {u'u', 0x0301, 0x00FA},   {u'u', 0x030C, 0x01D4},
    {u'u', 0x0300, 0x00F9},   {u'u', 0x0308, 0x00FC},   {0x00FC, 0x0304, 0x01D6}, {0x00FC, 0x0301, 0x01D8},
    {0x00FC, 0x030C, 0x01DA}, {0x00FC, 0x0300, 0x01DC}, {u'n', 0x0301, 0x0144},   {u'n', 0x030C, 0x0148},
    {u'n', 0x0300, 0x01F9},   {u'm', 0x0301, 0x1E3F},
};

inline bool isCombiningMark(char16_t u)
{
    return u >= 0x0300 && u <= 0x036F;
}

char16_t compose(char16_t base, char16_t mark)
{
    for (const Composition& c : kCompositions)
        if (c.base == base && c.mark == mark) return c.composed;
    return 0;
}

// Decodes GBK into out (resized to the unit count), one unit per character or per byte that
// starts no character. When checkpoints is given, it receives the first byte of every
// kUtf16CheckpointStride-th unit.
//
// With baseBytes (the GBK byte count already decoded into out), the units are appended to those
// out holds instead, and the checkpoints go on from theirs, counting bytes from baseBytes.
void decodeGbk(std::string_view gbk, std::u16string& out, std::vector<uint32_t>* checkpoints,
               const size_t* baseBytes = nullptr)
{
    const Cp936Tables& tb = tables();
    size_t o = 0;
    uint32_t base = 0;
    if (baseBytes) {
        o = out.size();
        base = static_cast<uint32_t>(*baseBytes);
    } else if (checkpoints) {
        checkpoints->clear();
    }
    out.resize(o + gbk.size());
    char16_t* dst = out.data();
    const size_t n = gbk.size();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    size_t i = 0;
    while (i < n) {
        // Pages are mostly ASCII markup: widen whole runs of ASCII bytes at once, sixteen bytes
        // at a time where the processor allows.
        size_t run = 0;
#if defined(__SSE2__)
        const __m128i zeroes = _mm_setzero_si128();
        bool runEnded = false;
        while (i + run + 16 <= n) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + run));
            const int high = _mm_movemask_epi8(sixteen);
            // All sixteen are widened (out has room: no byte gives more than one unit); only
            // those before the first byte of 0x80 or more count.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o + run), _mm_unpacklo_epi8(sixteen, zeroes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + o + run + 8), _mm_unpackhi_epi8(sixteen, zeroes));
            if (high != 0) {
                run += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
                runEnded = true;
                break;
            }
            run += 16;
        }
        while (!runEnded && i + run < n && p[i + run] < 0x80) {
#else
        while (i + run < n && p[i + run] < 0x80) {
#endif
            dst[o + run] = p[i + run];
            ++run;
        }
        if (run > 0) {
            if (checkpoints) {
                for (size_t u = (o + kUtf16CheckpointStride - 1) / kUtf16CheckpointStride * kUtf16CheckpointStride;
                     u < o + run; u += kUtf16CheckpointStride)
                    checkpoints->push_back(base + static_cast<uint32_t>(i + (u - o)));
            }
            o += run;
            i += run;
            continue;
        }
        // A run of two-byte characters (Chinese text).
        while (i < n && p[i] >= 0x80) {
            if (checkpoints && o % kUtf16CheckpointStride == 0)
                checkpoints->push_back(base + static_cast<uint32_t>(i));
            const unsigned char c = p[i];
            if (i + 1 < n && isGbkPair(c, p[i + 1])) {
                const char16_t u = tb.pair[(c - 0x81) * 192 + (p[i + 1] - 0x40)];
                dst[o++] = u ? u : kReplacementChar;
                i += 2;
            } else {
                // A byte that starts no valid character: one replacement, and the next byte
                // is read afresh (an ASCII byte after a stray lead byte is kept).
                const char16_t u = tb.single[c];
                dst[o++] = u ? u : kReplacementChar;
                ++i;
            }
        }
    }
    out.resize(o);
}

}  // namespace

std::u16string toUtf16(std::string_view gbk)
{
    std::u16string out;
    decodeGbk(gbk, out, nullptr);
    return out;
}

void toUtf16(std::string_view gbk, std::u16string& out)
{
    decodeGbk(gbk, out, nullptr);
}

void toUtf16(std::string_view gbk, std::u16string& out, std::vector<uint32_t>& checkpoints)
{
    decodeGbk(gbk, out, &checkpoints);
}

void appendUtf16(std::string_view gbk, std::size_t decodedBytes, std::u16string& out,
                 std::vector<uint32_t>& checkpoints)
{
    decodeGbk(gbk, out, &checkpoints, &decodedBytes);
}

Text fromUtf16(std::u16string_view utf16)
{
    const Cp936Tables& tb = tables();
    Text out;
    out.reserve(utf16.size() * 2);
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char16_t u = utf16[i];
        if (u == 0) break;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            // Characters beyond the basic plane have no GBK form.
            out.push_back(kNoGbkForm);
            ++i;
            continue;
        }
        if (i + 1 < n && isCombiningMark(utf16[i + 1])) {
            if (const char16_t composed = compose(u, utf16[i + 1])) {
                if (tb.encode[composed] != 0) {
                    u = composed;
                    ++i;
                }
            }
        }
        appendGbk(out, tb, u);
    }
    return out;
}

namespace {

inline void appendUtf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // GBK decodes to the basic plane only, never to a surrogate.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

void toUtf8(std::string_view gbk, std::string& out)
{
    const Cp936Tables& tb = tables();
    out.clear();
    out.reserve(gbk.size() + gbk.size() / 2);
    const size_t n = gbk.size();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    size_t i = 0;
    while (i < n) {
        // ASCII runs are copied as they are.
        size_t run = 0;
        while (i + run < n && p[i + run] < 0x80) ++run;
        if (run > 0) {
            out.append(gbk.data() + i, run);
            i += run;
            continue;
        }
        const unsigned char c = p[i];
        char16_t u;
        if (i + 1 < n && isGbkPair(c, p[i + 1])) {
            u = tb.pair[(c - 0x81) * 192 + (p[i + 1] - 0x40)];
            i += 2;
        } else {
            // As on the way to UTF-16: a byte that starts no character is one replacement.
            u = tb.single[c];
            ++i;
        }
        appendUtf8(out, u ? u : kReplacementChar);
    }
}

std::string toUtf8(std::string_view gbk)
{
    std::string out;
    toUtf8(gbk, out);
    return out;
}

namespace {

// The UTF-8 sequence starting at p[i] (of n bytes): its code point and length when it is well
// formed (shortest form, no surrogate, at most U+10FFFF); otherwise how many bytes the malformed
// sequence takes, at least one.
struct Utf8Sequence {
    uint32_t codePoint = 0;
    size_t length = 1;
    bool wellFormed = false;
};

Utf8Sequence readUtf8Sequence(const unsigned char* p, size_t i, size_t n)
{
    const unsigned char c = p[i];
    // Length and smallest value of a well-formed sequence with this first byte.
    size_t len = 0;
    uint32_t cp = 0;
    uint32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, minimum = 0x10000;
    } else {
        return {};
    }
    size_t k = 1;
    while (k < len && i + k < n && (p[i + k] & 0xC0) == 0x80) {
        cp = (cp << 6) | (p[i + k] & 0x3F);
        ++k;
    }
    if (k < len || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, k, false};
    return {cp, len, true};
}

}  // namespace

Text fromUtf8(std::string_view utf8)
{
    // Text that is all ASCII (addresses, numbers, most names of fields) is the same in GBK.
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    std::size_t ascii = 0;
    while (ascii < utf8.size() && bytes[ascii] != 0 && bytes[ascii] < 0x80) ++ascii;
    if (ascii == utf8.size()) return Text(utf8);

    // One buffer per thread for the way through UTF-16 (readers convert many short texts).
    thread_local std::u16string u;
    u.clear();
    u.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            u.push_back(c);
            ++i;
            continue;
        }
        const Utf8Sequence sequence = readUtf8Sequence(p, i, n);
        if (!sequence.wellFormed) {
            u.push_back(kReplacementChar);  // one replacement per malformed sequence
            i += sequence.length;
            continue;
        }
        uint32_t cp = sequence.codePoint;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            u.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
            u.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            u.push_back(static_cast<char16_t>(cp));
        }
        i += sequence.length;
    }
    return fromUtf16(u);
}

bool isUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t eight;
            std::memcpy(&eight, p + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const Utf8Sequence sequence = readUtf8Sequence(p, i, n);
        if (!sequence.wellFormed) return false;
        i += sequence.length;
    }
    return true;
}

}  // namespace text
