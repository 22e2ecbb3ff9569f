#pragma once
// Conversions between GBK (code page 936) and UTF-16 / UTF-8.
//
// A character with no GBK form becomes "?"; bytes that are not valid GBK never stop a
// conversion (each becomes U+FFFD on the way to UTF-16). Conversions happen at the edges only:
// the regex engine, the HTTP layer, the widgets and file names on disk.

#include <string>
#include <string_view>

#include "text/text.h"

namespace text {

std::u16string toUtf16(std::string_view gbk);
// The same into out, reusing its storage (for callers converting many texts in a row).
void toUtf16(std::string_view gbk, std::u16string& out);
Text fromUtf16(std::u16string_view utf16);  // stops at the first NUL character

std::string toUtf8(std::string_view gbk);
// The same into out, reusing its storage.
void toUtf8(std::string_view gbk, std::string& out);
Text fromUtf8(std::string_view utf8);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or sequences cut short).
bool isUtf8(std::string_view bytes);

}  // namespace text
