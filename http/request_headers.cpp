/*
 * Builds the header block a request sends, and holds the steps it runs in order. The caller's
 * lines come first and missing default lines are appended. normaliseHeaderNames then capitalises
 * the names, a keep-alive line is dropped after headerValue reads its value, and a cookie line
 * goes last. Every step works on the block as "\r\n"-joined text, and capitaliseFirst serves
 * normaliseHeaderNames.
 */
#include "http/request_headers.h"

#include "http/request_headers_internal.h"
#include "text/extract.h"

namespace {

const Text LineBreak = "\r\n";

// searchKey is looked for anywhere in the block, so the key "Content-Type:" without its blank also
// matches a line written with no space after the colon. formPostOnly rows are added only for
// method 1.
struct DefaultHeader {
    const char* searchKey;
    const char* line;
    bool formPostOnly;
};

// Tried in this order; each is appended when its key is found nowhere in the block so far.
const DefaultHeader DefaultHeaders[] = {
    {"User-Agent: ", "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n", false},
    {"Accept-Language: ", "Accept-Language: zh-cn\r\n", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded\r\n", true},
    {"Cache-Control: ", "Cache-Control: no-cache\r\n", false},
};
const int FormPostMethod = 1;

const Text ConnectionName = "Connection";
const Text KeepAlive = "keep-alive";
const Text KeepAliveLine = "Connection: keep-alive\r\n";
const Text CookieKey = "Cookie:";
const Text CookieLineStart = "\r\nCookie: ";

}  // namespace

Text buildRequestHeaders(const Text& extraHeaders, int method, const Text& sendCookies, bool completeHeaders,
                         bool capitaliseHeaderNames)
{
    Text block;
    // The break puts the first default on its own line; with no extra lines the block starts with
    // the first default.
    if (!extraHeaders.empty()) block = extraHeaders + LineBreak;
    if (completeHeaders) {
        for (const DefaultHeader& row : DefaultHeaders) {
            if (row.formPostOnly && method != FormPostMethod) continue;
            // The find starts at position 1 and ignores case, so a caller's "user-agent: x" keeps
            // the default User-Agent line out. Example: extra "referer: a" with method 0 gives the
            // referer line and five defaults, with Content-Type skipped.
            if (text::find(block, row.searchKey, 1, true) == -1) block += row.line;
        }
    }
    if (capitaliseHeaderNames) block = normaliseHeaderNames(block);
    // The plain find is a quick test before headerValue scans the lines; the line goes only when
    // its value equals keep-alive.
    if (text::find(block, ConnectionName) != -1 &&
        text::compareText(headerValue(block, ConnectionName), KeepAlive) == 0)
        block = text::replace(block, KeepAliveLine, Text());
    // A cookie line is added only when neither the caller's lines nor the defaults carry one. The
    // leading break separates it from a block that normaliseHeaderNames leaves without a trailing
    // break.
    if (text::find(block, CookieKey, 1, true) == -1 && !sendCookies.empty()) {
        // A sendCookies text that already holds its own "Cookie:" line is appended whole rather
        // than behind a new name.
        if (text::find(sendCookies, CookieKey, 1, true) != -1)
            block += LineBreak + sendCookies + LineBreak;
        else
            block += CookieLineStart + sendCookies + LineBreak;
    }
    return block;
}

Text normaliseHeaderNames(const Text& block)
{
    Text out;
    for (const Text& line : text::split(block, LineBreak)) {
        const int colon = text::find(line, ":");
        // Empty pieces, such as the one after the block's last break, have no colon and are
        // dropped here.
        if (colon == -1) continue;
        // find counts from 1, so the colon - 1 bytes before it are the name: in "accept: x" the
        // colon is at 7 and the name is "accept".
        const Text name = text::left(line, colon - 1);
        Text newName;
        if (text::find(name, "-") != -1) {
            const std::vector<Text> words = text::split(name, "-");
            for (size_t i = 0; i < words.size(); ++i) {
                if (i > 0) newName += "-";
                newName += capitaliseFirst(words[i]);
            }
        } else {
            newName = capitaliseFirst(name);
        }
        // Everything after the old name; a name ending in "-" loses its last empty word in the
        // split, so the rest then starts with that "-".
        out += newName;
        out += text::right(line, text::length(line) - text::length(newName));
        out += LineBreak;
    }
    // Each kept line got a break; this cuts off the last one.
    return text::left(out, text::length(out) - text::length(LineBreak));
}

Text capitaliseFirst(const Text& t)
{
    if (t.empty()) return t;
    return text::toUpper(text::left(t, 1)) + t.substr(1);
}

Text headerValue(const Text& block, const Text& name)
{
    // Only the first matching line counts; a later line of the same name is not read.
    for (const Text& line : text::split(block, LineBreak)) {
        if (text::compareText(text::left(line, text::length(name)), name) == 0)
            return text::textAfter(line, name + ": ");
    }
    return Text();
}
