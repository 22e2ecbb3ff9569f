// Fuzzes decodeResponseText with arbitrary bodies, half of them behind a meta tag naming a
// charset (from the input, or one of the names read through a code page), and the address
// cracking of requests.

#include <iterator>

#include "http/charset_decoding.h"
#include "http/request_url.h"
#include "tests/fuzz/fuzz_input.h"
#include "text/text.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    static const char* const Known[] = {"utf-8", "shift_jis", "windows-31j", "big5", "GBK", "utf-16"};
    const bool declared = in.flag();
    const uint8_t pick = in.byte();
    const Text charset = pick < std::size(Known) ? Text(Known[pick]) : in.text();
    const bool byteOrderMark = in.flag();
    const Bytes rest = in.rest();
    const Bytes meta = "<meta charset=" + charset + ">";
    const Bytes body = (byteOrderMark ? "\xEF\xBB\xBF" : "") + (declared ? meta + rest : rest);

    const Text page = decodeResponseText(body);
    check(page.find('\0') == std::string::npos);
    // A UTF-8 page's byte-order mark is dropped.
    if (declared && byteOrderMark && pick == 0) check(page.compare(0, meta.size(), meta) == 0);
    // Without "charset=" anywhere (any letter case, any byte position) the page is the bytes.
    std::string upper = body;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (!declared && upper.find("CHARSET=") == std::string::npos) check(page == text::bytesToText(body));

    RequestTarget target;
    if (parseRequestUrl(charset, target)) {
        check(!target.host.empty());
        check(target.port >= 1 && target.port <= 65535);
        check(!target.object.empty() && target.object[0] == '/');
        for (const char c : target.object) {
            const auto b = static_cast<unsigned char>(c);
            check(b > 0x20 && b < 0x7F && c != '#');
        }
        // A fragment is never sent: nothing after a "#" of the address reaches the request.
        const size_t hash = charset.find('#');
        if (hash != std::string::npos) check(target.object.size() <= hash * 3 + 1);
    }
    return 0;
}
