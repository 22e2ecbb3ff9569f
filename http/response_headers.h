#pragma once
// Reading a response header block into httpRequest's outputs: the block itself, the status text,
// the redirect target and the cookies the response set. Texts are GBK.

#include "host/message_pump.h"
#include "text/text.h"

// Where readResponseHeaders writes; a null target is not written.
struct ResponseHeaderTargets {
    Text* returnedHeaders = nullptr;
    Text* statusText = nullptr;
    Text* redirectLocation = nullptr;
    Text* returnedCookies = nullptr;  // Set-Cookie values are appended (see cookies.h)
};

// Reads a raw response block (status line, header lines, each ended by "\r\n"; cut at a zero
// byte): the block itself, the status text after the nine-byte "HTTP/1.1 " prefix, the value of
// the last "Location: " line (case ignored) and every Set-Cookie value. Lets the pump process
// its pending messages after each line.
void readResponseHeaders(const Bytes& rawBlock, const ResponseHeaderTargets& targets, MessagePump* pump = nullptr);
