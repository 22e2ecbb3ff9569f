// Writes the code page 936 conversion tables as C++ source, from glibc's iconv "CP936", at build
// time: the program then starts without building them (a third of the command line's start-up
// went into asking iconv about every one of 90,000 code points).
//
// Usage: make_cp936_tables <output.cpp>

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

char16_t decodeOne(iconv_t cd, const char* bytes, size_t n)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    char out[8];
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 || outPtr - out != 2)
        return 0;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

uint16_t encodeOne(iconv_t cd, char16_t u)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char bytes[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    char* in = bytes;
    size_t inLeft = 2;
    char out[8];
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    const size_t len = static_cast<size_t>(outPtr - out);
    if (len == 1) return static_cast<unsigned char>(out[0]);
    if (len == 2)
        return static_cast<uint16_t>((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
    return 0;
}

bool writeArray(std::FILE* out, const char* type, const char* name, const std::vector<uint16_t>& values)
{
    std::fprintf(out, "const %s %s[%zu] = {", type, name, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 16 == 0) std::fputs("\n   ", out);
        std::fprintf(out, " 0x%04X,", values[i]);
    }
    return std::fputs("\n};\n\n", out) >= 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    iconv_t dec = iconv_open("UTF-16LE", "CP936");
    iconv_t enc = iconv_open("CP936", "UTF-16LE");
    if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open CP936");
        return 1;
    }
    // Single bytes 0x80..0xFF that stand alone (0x80 is the euro sign); 0 = not a character.
    std::vector<uint16_t> single(256, 0);
    // Two-byte characters: index (lead - 0x81) * 192 + (trail - 0x40); 0 = not a character.
    std::vector<uint16_t> pair(126 * 192, 0);
    // UTF-16 code unit -> GBK bytes (high byte first; a value below 0x100 is one byte);
    // 0 = no GBK form (except for U+0000 itself).
    std::vector<uint16_t> encode(65536, 0);
    for (int c = 0; c < 0x80; ++c) {
        single[c] = static_cast<uint16_t>(c);
        encode[c] = static_cast<uint16_t>(c);
    }
    for (int c = 0x80; c < 0x100; ++c) {
        const char in[1] = {static_cast<char>(c)};
        single[c] = decodeOne(dec, in, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            pair[(lead - 0x81) * 192 + (trail - 0x40)] = decodeOne(dec, in, 2);
        }
    }
    for (int u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        encode[u] = encodeOne(enc, static_cast<char16_t>(u));
    }
    iconv_close(dec);
    iconv_close(enc);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Made at build time by make_cp936_tables from iconv's CP936; not to be edited.\n"
               "#include \"text/gbk_codec_internal.h\"\n\nnamespace text::cp936 {\n\n",
               out);
    const bool written = writeArray(out, "char16_t", "kSingle", single) &&
                         writeArray(out, "char16_t", "kPair", pair) &&
                         writeArray(out, "std::uint16_t", "kEncode", encode) &&
                         std::fputs("}  // namespace text::cp936\n", out) >= 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
