#pragma once
// How decodeResponseText (charset_decoding.h) reads a page's declared charset, and the conversion
// it runs for a page that declares a charset other than GBK.

#include <string_view>

#include "host/message_pump.h"
#include "text/text.h"

// The charset named by the first declaration in window, as the pattern
// "<meta.+?charset=[^\w]?([-\w]+)" reads it (letter case ignored); "" when there is none.
Text declaredCharset(std::string_view window);

// The body converted from the named charset to GBK, or false when no converter knows the name.
// The GBK family (gb2312, gbk, x-gbk, cp936 in any letter case) is read as code page 936, big5
// as code page 950 and Shift_JIS (shift_jis, sjis, ms_kanji, windows-31j and the other names
// browsers accept for it) as code page 932. A long body lets the pump process its pending
// messages between slices of the conversion.
bool convertToGbk(const Bytes& body, const Text& charset, Text& converted, MessagePump* pump = nullptr);
