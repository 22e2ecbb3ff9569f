/*
 * Tests the text helpers that build an outgoing request's header block and read a response's
 * headers back. Table-driven rows feed small strings to capitaliseFirst, normaliseHeaderNames and
 * headerValue. They then check how buildRequestHeaders merges the caller's lines with a default
 * table, a keep-alive filter and the cookie rules. readResponseHeaders runs through readInto,
 * which pre-fills each output with a marker so a test can tell written fields from untouched ones,
 * and an optional CountingPump counts how often the reader yields to the message loop.
 */
#include "http/request_headers.h"
#include "http/request_headers_internal.h"
#include "http/response_headers.h"

#include <gtest/gtest.h>

#include "tests/http/default_header_block.h"
#include "tests/support/fake_host.h"

namespace {

// The agent line that opens the default block in the expected strings. A row that supplies its own
// User-Agent replaces it, and a row that supplies other headers keeps it, placed after the
// caller's lines.
const Text AgentLine = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

// Holds the text passed to the one-argument function under test and the exact text expected back.
struct PairCase {
    Text input;
    Text expected;
};

TEST(CapitaliseFirst, UpperCasesOnlyAnAsciiFirstByte)
{
    const PairCase cases[] = {
        {"", ""},
        {"abc", "Abc"},
        {"Abc", "Abc"},
        {"aBC", "ABC"},
        {"1ab", "1ab"},
        {"-x", "-x"},
        {"\xB0\xA1x", "\xB0\xA1x"},
    };
    // The input is streamed after a failure so the failing row is named; non-ASCII leading bytes
    // pass through unchanged.
    for (const PairCase& c : cases) EXPECT_EQ(capitaliseFirst(c.input), c.expected) << c.input;
}

// These rows also fix how lines are rejoined: with CRLF and no trailing break, so "a: 1\r\nb:
// 2\r\n" loses its final CRLF and colonless or empty lines vanish.
TEST(NormaliseHeaderNames, CapitalisesEachDashWordOfTheName)
{
    const PairCase cases[] = {
        {"", ""},
        {"user-agent: x", "User-Agent: x"},
        {"x-requested-with: y", "X-Requested-With: y"},
        {"CONTENT-type: a-b: c-d", "CONTENT-Type: a-b: c-d"},
        {"accept:text/html", "Accept:text/html"},
        {"a: 1\r\nb: 2\r\n", "A: 1\r\nB: 2"},
        // Lines without a colon are dropped.
        {"no colon here\r\nhost: h", "Host: h"},
        {"only garbage", ""},
        // A name ending in "-" keeps every byte.
        {"x-: v", "X-: v"},
        {"a--b: v", "A--B: v"},
        {": empty name", ": empty name"},
        // Empty lines between headers disappear.
        {"a: 1\r\n\r\nb: 2", "A: 1\r\nB: 2"},
        {"\xB0\xA1-\xB0\xA2: v", "\xB0\xA1-\xB0\xA2: v"},
    };
    for (const PairCase& c : cases) EXPECT_EQ(normaliseHeaderNames(c.input), c.expected) << c.input;
}

// Matching is case-sensitive and only the first line starting with the name is used. In the fourth
// row "ConnectionX:y" is that line and holds no "Connection: ", so the result is empty even though
// a later line would match.
TEST(HeaderValue, TakesTheFirstLineStartingWithTheName)
{
    struct Case {
        Text block;
        Text name;
        Text expected;
    } const cases[] = {
        {"Connection: keep-alive", "Connection", "keep-alive"},
        {"A: 1\r\nConnection: close\r\nConnection: keep-alive", "Connection", "close"},
        {"A: 1", "Connection", ""},
        // Starts with the name but has no "name: " inside.
        {"ConnectionX:y\r\nConnection: z", "Connection", ""},
        // The value after the last "name: " of that line.
        {"Connection: Connection: v", "Connection", "v"},
        {"connection: keep-alive", "Connection", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(headerValue(c.block, c.name), c.expected) << c.block;
}

// One row per buildRequestHeaders call: what labels the row in failure output, and the next five
// fields map in order to the function's arguments.
struct BuildCase {
    const char* what;
    Text extraHeaders;
    int method;
    Text sendCookies;
    bool completeHeaders;
    bool capitaliseHeaderNames;
    Text expected;
};

// Cookie rules shown by the rows: sendCookies "a=1" appends "\r\nCookie: a=1\r\n", with an empty
// line before it. A value already starting with "Cookie: " is not prefixed again, and a caller's
// own cookie line suppresses sendCookies entirely. "Connection: keep-alive" is removed only when
// completeHeaders is true, and the differently cased "Keep-Alive" is kept.
TEST(BuildRequestHeaders, FollowsTheDefaultTableAndTheCookieRules)
{
    // Only the method 1 row gets this line, placed just before Cache-Control in the default
    // ordering.
    const Text formLine = "Content-Type: application/x-www-form-urlencoded\r\n";
    const BuildCase cases[] = {
        {"address alone", "", 0, "", true, true, DefaultHeaderBlock},
        {"form post", "", 1, "", true, true,
         AgentLine +
             "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
             "Accept-Language: zh-cn\r\n" +
             formLine + "Cache-Control: no-cache"},
        {"other methods get no content type", "", 3, "", true, true, DefaultHeaderBlock},
        {"own agent in lower case", "user-agent: me", 0, "", true, true,
         "User-Agent: me\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
         "Accept-Language: zh-cn\r\nCache-Control: no-cache"},
        {"own agent without the space", "User-Agent:me", 0, "", true, true, "User-Agent:me\r\n" + DefaultHeaderBlock},
        {"own content type without the space", "content-type:text/plain", 1, "", true, true,
         "Content-Type:text/plain\r\n" + AgentLine +
             "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
             "Accept-Language: zh-cn\r\nCache-Control: no-cache"},
        {"Accept-Encoding does not count as Accept", "Accept-Encoding: identity", 0, "", true, true,
         "Accept-Encoding: identity\r\n" + AgentLine +
             "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache"},
        {"nothing at all", "", 0, "", false, true, ""},
        {"caller's case kept", "x-a: 1", 0, "", false, false, "x-a: 1\r\n"},
        {"caller's line break doubled", "X-A: 1\r\n", 0, "", false, false, "X-A: 1\r\n\r\n"},
        {"line without colon dropped", "garbage\r\nX-A: 1", 0, "", false, true, "X-A: 1"},
        {"line without colon kept", "garbage\r\nX-A: 1", 0, "", false, false, "garbage\r\nX-A: 1\r\n"},
        {"keep-alive line removed", "Connection: keep-alive", 0, "", true, true,
         AgentLine + "\r\nAccept: text/html, application/xhtml+xml, */*\r\nAccept-Encoding: gbk, GB2312\r\n"
                     "Accept-Language: zh-cn\r\nCache-Control: no-cache"},
        {"keep-alive as the last line stays", "Connection: keep-alive", 0, "", false, true, "Connection: keep-alive"},
        {"Keep-Alive in other case stays", "Connection: Keep-Alive", 0, "", false, true, "Connection: Keep-Alive"},
        {"cookie line added", "", 0, "a=1", false, true, "\r\nCookie: a=1\r\n"},
        {"cookie line after defaults", "", 0, "a=1", true, true, DefaultHeaderBlock + "\r\nCookie: a=1\r\n"},
        {"cookies already named", "", 0, "Cookie: a=1", false, true, "\r\nCookie: a=1\r\n"},
        {"caller's cookie line wins", "cookie: b=2", 0, "a=1", false, true, "Cookie: b=2"},
        {"empty line before the cookie line", "X-A: 1", 0, "a=1", false, false, "X-A: 1\r\n\r\nCookie: a=1\r\n"},
    };
    // With capitaliseHeaderNames false the caller's text is kept verbatim and "\r\n" is appended,
    // so a trailing break doubles. With it true, the text is normalised first, which drops
    // colonless lines.
    for (const BuildCase& c : cases) {
        EXPECT_EQ(
            buildRequestHeaders(c.extraHeaders, c.method, c.sendCookies, c.completeHeaders, c.capitaliseHeaderNames),
            c.expected)
            << c.what;
    }
}

// Message loop stub: it counts processPendingMessages calls, ignores delay requests and never asks
// the reader to stop.
class CountingPump : public MessagePump {
public:
    int pumped = 0;
    void processPendingMessages() override { ++pumped; }
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
};

// Every field starts with a marker so a test can see whether the reader overwrote it. Cookies
// starts non-empty to show that new cookies are appended after existing text.
struct ResponseOutputs {
    Text headers = "caller's headers";
    Text status = "caller's status";
    Text location = "caller's location";
    Text cookies = "old=1; ";
};

// Points all four targets at one fresh ResponseOutputs and returns it after a single read; pump
// stays null unless a test passes one.
ResponseOutputs readInto(const Bytes& raw, MessagePump* pump = nullptr)
{
    ResponseOutputs out;
    ResponseHeaderTargets targets;
    targets.returnedHeaders = &out.headers;
    targets.statusText = &out.status;
    targets.redirectLocation = &out.location;
    targets.returnedCookies = &out.cookies;
    readResponseHeaders(raw, targets, pump);
    return out;
}

TEST(ReadResponseHeaders, FillsStatusLocationAndCookies)
{
    const Bytes raw =
        "HTTP/1.1 302 Found\r\nlocation: /first\r\nSet-Cookie: a=1; path=/\r\nLOCATION: /second\r\n"
        "Set-Cookie: b=2\r\n\r\n";
    CountingPump pump;
    const ResponseOutputs out = readInto(raw, &pump);
    // The returned headers are the raw block unchanged, including the closing empty line.
    EXPECT_EQ(out.headers, raw);
    EXPECT_EQ(out.status, "302 Found");
    // Location names match regardless of case, and a later line overwrites an earlier one, so
    // "/second" beats "/first".
    EXPECT_EQ(out.location, "/second");
    // Only the part before each cookie's first ";" is kept, each followed by "; ".
    EXPECT_EQ(out.cookies, "old=1; a=1; b=2; ");
    // Five lines carry text and the blank line before the end makes six; the piece after the last
    // CRLF is not counted.
    EXPECT_EQ(pump.pumped, 6);  // one per line; the final empty piece is no line
}

// Status text is what follows the first space of the first line, up to its CRLF. With no CRLF, or
// nothing after the space, the marker is overwritten with an empty string.
TEST(ReadResponseHeaders, StatusTextEdgeCases)
{
    const PairCase cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", "200 OK"},
        {"HTTP/1.0 404 Not Found\r\n\r\n", "404 Not Found"},
        {"HTTP/1.1 200\r\n\r\n", "200"},
        {"HTTP/1.1 200 OK", ""},  // no line break after the status
        {"HTTP/1.1 \r\n", ""},
        {"HTTP/1.1", ""},
        {"", ""},
    };
    for (const PairCase& c : cases) EXPECT_EQ(readInto(c.input).status, c.expected) << c.input;
}

TEST(ReadResponseHeaders, LeavesLocationAloneWithoutOneAndStopsAtAZeroByte)
{
    const char rawBytes[] = "HTTP/1.1 200 OK\r\nX: 1\r\n\0Location: /hidden\r\n\r\n";
    // The size is the array minus its terminator, so the embedded zero byte and the text after it
    // stay in the Bytes value.
    const Bytes raw(rawBytes, sizeof rawBytes - 1);
    const ResponseOutputs out = readInto(raw);
    EXPECT_EQ(out.location, "caller's location");
    // Reading stops at the zero byte, so the headers are cut there and the Location line is never
    // seen; location and cookies keep their markers.
    EXPECT_EQ(out.headers, "HTTP/1.1 200 OK\r\nX: 1\r\n");
    EXPECT_EQ(out.cookies, "old=1; ");
}

// A default ResponseHeaderTargets leaves every target null; the reader skips null targets, and the
// pump argument may be omitted.
TEST(ReadResponseHeaders, WritesOnlyTheTargetsGiven)
{
    ResponseHeaderTargets none;
    readResponseHeaders("HTTP/1.1 200 OK\r\nLocation: x\r\n\r\n", none);  // must not crash
    Text status;
    ResponseHeaderTargets onlyStatus;
    onlyStatus.statusText = &status;
    readResponseHeaders("HTTP/1.1 204 No Content\r\n\r\n", onlyStatus);
    EXPECT_EQ(status, "204 No Content");
}

}  // namespace
