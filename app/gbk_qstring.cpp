/*
 * Converts between GBK byte strings and QString. Text of only ASCII bytes takes a Latin-1
 * shortcut, and other text goes through the text module's UTF-16 conversion. The prefix variant
 * first cuts at a character boundary and then converts.
 */
#include "app/gbk_qstring.h"

#include "text/gbk_codec.h"

QString gbkToQString(std::string_view gbk)
{
    bool ascii = true;
    for (char c : gbk) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Most cells (addresses, numbers) are ASCII: no conversion needed.
    if (ascii) return QString::fromLatin1(gbk.data(), static_cast<qsizetype>(gbk.size()));
    const std::u16string utf16 = text::toUtf16(gbk);
    // QChar and char16_t are both 16-bit UTF-16 code units, so the converted units are handed to
    // QString as they are.
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

QString gbkPrefixToQString(std::string_view gbk, std::size_t maxBytes)
{
    if (gbk.size() <= maxBytes) return gbkToQString(gbk);
    // A byte of 0x81 or more leads a two-byte character.
    std::size_t end = 0;
    while (end < maxBytes) {
        // Steps by characters, not bytes: with maxBytes 3 over bytes 41 B0 A1 42, end goes 1, then
        // 3, and 42 is left out, followed by "…".
        const std::size_t next = end + (static_cast<unsigned char>(gbk[end]) >= 0x81 ? 2 : 1);
        if (next > maxBytes) break;
        end = next;
    }
    return gbkToQString(gbk.substr(0, end)) + QChar(0x2026);
}

Text qstringToGbk(const QString& s)
{
    return text::fromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())));
}
