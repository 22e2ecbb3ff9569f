#pragma once
// The request header block. A header block is header lines ("Name: value") joined by
// "\r\n". buildRequestHeaders makes the block every request carries: the caller's lines, the
// browser-like default lines the caller did not give, and the cookie line. Texts are GBK.

#include "text/text.h"

// The request block from the caller's extra lines: defaults added when completeHeaders (each
// only when its name is absent, case ignored; the form content type only for method 1), names
// capitalised when capitaliseHeaderNames, a redundant "Connection: keep-alive" line dropped and a
// "Cookie: " line for sendCookies unless the block already has one. May be empty.
Text buildRequestHeaders(const Text& extraHeaders, int method, const Text& sendCookies, bool completeHeaders,
                         bool capitaliseHeaderNames);
