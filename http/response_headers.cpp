#include "http/response_headers.h"

#include "http/cookies.h"
#include "text/extract.h"

namespace {

const Text LineBreak = "\r\n";
const Text StatusLinePrefixLength = "HTTP/1.1 ";  // only its length is used
const Text LocationKey = "Location: ";

}  // namespace

void readResponseHeaders(const Bytes& rawBlock, const ResponseHeaderTargets& targets, MessagePump* pump)
{
    const Text block = text::bytesToText(rawBlock);
    if (targets.returnedHeaders) *targets.returnedHeaders = block;
    if (targets.statusText) {
        const int statusStart = text::length(StatusLinePrefixLength) + 1;
        const int lineEnd = text::find(block, LineBreak, statusStart);
        *targets.statusText = lineEnd == -1 ? Text() : text::mid(block, statusStart, lineEnd - statusStart);
    }
    for (const Text& line : text::split(block, LineBreak)) {
        if (targets.returnedCookies) collectSetCookie(line, *targets.returnedCookies);
        if (targets.redirectLocation &&
            text::compareIgnoringCase(text::left(line, text::length(LocationKey)), LocationKey))
            *targets.redirectLocation = text::mid(line, text::length(LocationKey) + 1, text::length(line));
        if (pump) pump->processPendingMessages();
    }
}
