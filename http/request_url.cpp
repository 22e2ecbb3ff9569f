/*
 * Turns a request address into the pieces a transfer needs. parseRequestUrl takes off the scheme,
 * the user part and the fragment, checks the host, reads the port with parsePort, and passes the
 * path and query through percentEncoded. The target is written as parsing goes, so a false return
 * can leave secure and port already changed.
 */
#include "http/request_url.h"

#include "text/gbk_codec.h"
#include "text/text.h"

namespace {

const int HttpPort = 80;
const int HttpsPort = 443;
const int MaxPort = 65535;
// Bytes of a path or query sent percent-encoded besides blanks, control bytes and non-ASCII.
const std::string EncodedPunctuation = "#\"<>`{}";
// Bytes that may not appear in a host name.
const std::string BadHostBytes = "/?#@[]\\\"<>^`{|}%";

// Each encoded byte becomes "%" and two upper-case hex digits: a blank gives "%20" and byte 0xE4
// gives "%E4". "%" itself is kept, so an already-encoded path is not encoded twice.
std::string percentEncoded(const std::string& raw)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || EncodedPunctuation.find(c) != std::string::npos) {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

bool parsePort(const std::string& digits, int& port)
{
    // Five digits at most keeps value within 99999, so the int cannot overflow before the range
    // test.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Zero is refused; leading zeros pass, so "080" reads as 80.
    if (value < 1 || value > MaxPort) return false;
    port = value;
    return true;
}

}  // namespace

bool parseRequestUrl(const Text& url, RequestTarget& target)
{
    // Working on UTF-8 means non-ASCII path characters reach percentEncoded as their UTF-8 bytes.
    const std::string address = text::toUtf8(url);
    std::string rest;
    if (text::startsWithIgnoringCase(address, "https://")) {
        target.secure = true;
        rest = address.substr(8);
    } else if (text::startsWithIgnoringCase(address, "http://")) {
        target.secure = false;
        rest = address.substr(7);
    } else {
        return false;
    }
    // The authority ends at the first "/", "?" or "#". The tail keeps that byte, so a tail
    // starting with "?" later means there is no path.
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    std::string tail = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    // A fragment names a place inside the page: it is never sent.
    const size_t fragment = tail.find('#');
    if (fragment != std::string::npos) tail.erase(fragment);
    const size_t at = authority.rfind('@');
    // The last "@" is used, so everything before it, other at signs included, is dropped as the
    // user part.
    if (at != std::string::npos) authority.erase(0, at + 1);

    std::string host;
    std::string portText;
    // A bracketed IPv6 literal keeps its brackets in host. Anything after "]" must be ":port", and
    // "[]" alone is refused.
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            portText = after.substr(1);
        }
        if (host.size() <= 2) return false;
    } else {
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        // A colon with nothing after it leaves portText empty, so "host:" gets the scheme's
        // default port.
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
        if (host.empty()) return false;
        for (const char c : host) {
            const auto b = static_cast<unsigned char>(c);
            if (b <= 0x20 || b == 0x7F || BadHostBytes.find(c) != std::string::npos || c == ':') return false;
        }
    }
    const int defaultPort = target.secure ? HttpsPort : HttpPort;
    target.port = defaultPort;
    if (!portText.empty() && !parsePort(portText, target.port)) return false;
    target.host = host;
    target.hostHeader = target.port == defaultPort ? host : host + ":" + std::to_string(target.port);
    target.object = !tail.empty() && tail[0] == '/' ? percentEncoded(tail) : std::string("/");
    // The address always names the port, the default one included, while hostHeader leaves a
    // default port out.
    target.address =
        std::string(target.secure ? "https://" : "http://") + host + ":" + std::to_string(target.port) + target.object;
    return true;
}
