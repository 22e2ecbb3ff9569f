/*
 * Fills the outputs httpRequest asks for from one raw response block. Each Set-Cookie line is
 * passed to collectSetCookie, and the pump handles its pending messages after every line.
 */
#include "http/response_headers.h"

#include "http/cookies.h"
#include "text/extract.h"
#include "text/text.h"

namespace {

const Text LineBreak = "\r\n";
const Text StatusLinePrefixLength = "HTTP/1.1 ";  // only its length is used
const Text LocationKey = "Location: ";
const Text SetCookieStart = "Set-Cookie";

}  // namespace

void readResponseHeaders(const Bytes& rawBlock, const ResponseHeaderTargets& targets, MessagePump* pump)
{
    const Text block = text::bytesToText(rawBlock);
    if (targets.returnedHeaders) *targets.returnedHeaders = block;
    if (targets.statusText) {
        // Positions count from 1, so the status starts at 10. For "HTTP/1.1 200 OK\r\n", with its
        // break at 16, this gives the six bytes "200 OK"; a block with no break gives "".
        const int statusStart = text::length(StatusLinePrefixLength) + 1;
        const int lineEnd = text::find(block, LineBreak, statusStart);
        *targets.statusText = lineEnd == -1 ? Text() : text::mid(block, statusStart, lineEnd - statusStart);
    }
    // Only a line that begins as a cookie or a redirect's target does is looked at closely.
    for (const std::string_view view : text::splitViews(block, LineBreak)) {
        // A line is never tested against a null target; both checks ignore case.
        const bool cookie = targets.returnedCookies && text::startsWithIgnoringCase(view, SetCookieStart);
        const bool location = targets.redirectLocation && text::startsWithIgnoringCase(view, LocationKey);
        if (cookie || location) {
            const Text line(view);
            if (cookie) collectSetCookie(line, *targets.returnedCookies);
            // Each Location line overwrites the one before, so the last one wins. The value runs
            // from byte 11 to the line's end.
            if (location) *targets.redirectLocation = text::mid(line, text::length(LocationKey) + 1, text::length(line));
        }
        if (pump) pump->processPendingMessages();
    }
}
