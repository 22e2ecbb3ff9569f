#pragma once
// The steps buildRequestHeaders (request_headers.h) is made of. A header block is header lines
// ("Name: value") joined by "\r\n"; texts are GBK.

#include "text/text.h"

// Every header name capitalised per dash-separated word (user-agent -> User-Agent); lines
// without a colon dropped; no byte after a name changes. No line break at the end.
Text normaliseHeaderNames(const Text& block);

// The first byte upper-cased when it is an ASCII letter; the rest unchanged.
Text capitaliseFirst(const Text& t);

// The value after the last name + ": " of the first line that starts with name; "" when no line
// starts with name.
Text headerValue(const Text& block, const Text& name);
