#pragma once
// The GBK decoding that the regex matcher uses to map UTF-16 positions back to GBK bytes.
// Internal to text/: callers outside it convert with text/gbk_codec.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

namespace cp936 {
// The code page 936 tables, made from iconv at build time (make_cp936_tables.cpp).
extern const char16_t kSingle[256];
extern const char16_t kPair[126 * 192];
extern const std::uint16_t kEncode[65536];
}  // namespace cp936

// Decodes gbk into out, reusing its storage, and stores in checkpoints the 0-based offset of the
// first GBK byte of every unit whose index is a multiple of kUtf16CheckpointStride. From the
// checkpoint before a unit, gbkUnitBytes steps to the unit itself: every unit comes from 1 or 2
// bytes.
constexpr size_t kUtf16CheckpointStride = 32;
void toUtf16(std::string_view gbk, std::u16string& out, std::vector<uint32_t>& checkpoints);
// The same for more GBK text after the decodedBytes already decoded into out and checkpoints:
// its units and checkpoints are appended. gbk must begin where a character may begin after the
// text before it (before an ASCII byte below 0x40, say, which never ends a two-byte character),
// so that the result is the one of decoding both texts as one.
void appendUtf16(std::string_view gbk, std::size_t decodedBytes, std::u16string& out,
                 std::vector<uint32_t>& checkpoints);
// Whether bytes c, t form a two-byte character (defined or not: an undefined pair is one
// replacement character).
inline bool isGbkPair(unsigned char c, unsigned char t)
{
    return c >= 0x81 && c <= 0xFE && t >= 0x40 && t <= 0xFE && t != 0x7F;
}

// How many bytes of gbk, from byte offset i (< gbk.size()), make up one UTF-16 unit.
inline size_t gbkUnitBytes(std::string_view gbk, size_t i)
{
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    return i + 1 < gbk.size() && isGbkPair(p[i], p[i + 1]) ? 2 : 1;
}

}  // namespace text
