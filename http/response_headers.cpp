#include "http/response_headers.h"

#include "http/cookies.h"
#include "text/extract.h"
#include "text/text.h"

namespace {

const Text LineBreak = "\r\n";
const Text StatusLinePrefixLength = "HTTP/1.1 ";  // only its length is used
const Text LocationKey = "Location: ";
const Text SetCookieStart = "Set-Cookie";

// Whether line begins with start, ASCII letters in any case (a byte of a two-byte character is
// never an ASCII letter).
bool beginsWithIgnoringCase(std::string_view line, std::string_view start)
{
    if (line.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        char a = line[i];
        char b = start[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + ('a' - 'A'));
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + ('a' - 'A'));
        if (a != b) return false;
    }
    return true;
}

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
    // Only a line that begins as a cookie or a redirect's target does is looked at closely.
    for (const std::string_view view : text::splitViews(block, LineBreak)) {
        const bool cookie = targets.returnedCookies && beginsWithIgnoringCase(view, SetCookieStart);
        const bool location = targets.redirectLocation && beginsWithIgnoringCase(view, LocationKey);
        if (cookie || location) {
            const Text line(view);
            if (cookie) collectSetCookie(line, *targets.returnedCookies);
            if (location && text::compareIgnoringCase(text::left(line, text::length(LocationKey)), LocationKey))
                *targets.redirectLocation = text::mid(line, text::length(LocationKey) + 1, text::length(line));
        }
        if (pump) pump->processPendingMessages();
    }
}
