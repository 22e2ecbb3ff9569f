#pragma once
// Turns a response body into the GBK text httpRequest returns. The charset a page declares in a
// meta tag within its first 1024 bytes decides: "gbk" or "gb2312" (exactly so written) or no
// declaration means the bytes are GBK already; any other name is converted from that charset to
// GBK. A name no converter knows leaves the body unconverted; bytes invalid in the declared
// charset, and characters with no GBK form, become "?" and never end the conversion early. A
// converted page's byte-order mark is dropped.
//
// Memory: the body is taken by value, so a caller that moves it in holds at most the body and the
// text at once; an unconverted page reuses the body's own storage.

#include "host/message_pump.h"
#include "text/text.h"

// The body as text (the unconverted text stops at the first zero byte; a converted one at the
// first NUL character). Lets the pump process its pending messages before returning, and
// between slices of a long conversion.
Text decodeResponseText(Bytes body, MessagePump* pump = nullptr);
