#pragma once
// The edge between the program's GBK texts and the widgets' QStrings.

#include <cstddef>
#include <string_view>

#include <QString>

#include "text/text.h"

// GBK bytes as the widgets show them (invalid bytes become U+FFFD).
QString gbkToQString(std::string_view gbk);
// At most the first maxBytes bytes of gbk (never half a character) as the widgets show them, with
// "…" after them when the text goes on: what a widget may show of a text of any size.
QString gbkPrefixToQString(std::string_view gbk, std::size_t maxBytes);
// A widget's text as GBK (characters GBK lacks become "?").
Text qstringToGbk(const QString& s);
