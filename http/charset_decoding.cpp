#include "http/charset_decoding.h"

#include <iconv.h>
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "http/charset_decoding_internal.h"
#include "text/gbk_codec.h"
#include "text/regex_matcher.h"

namespace {

const Text MetaCharsetPattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
const size_t MetaSearchWindow = 1024;
// The first piece of the window converted for the pattern.
const size_t MetaFirstPieceBytes = 256;
// Declared names that mean "already GBK"; compared exactly.
const Text GbkNames[] = {"gbk", "gb2312"};
// Declared names read as code page 936 (letter case ignored): glibc's own GB2312 converter
// rejects characters that pages declaring it use in practice.
const Text GbkFamily[] = {"gb2312", "gbk", "x-gbk", "cp936"};
const char* const GbkCodePage = "CP936";
// Windows reads big5 as its code page 950, a superset of plain Big5.
const Text Big5Name = "big5";
const char* const Big5CodePage = "CP950";
// And Shift_JIS, under each of the names browsers accept for it, as its code page 932: there the
// bytes 0x5C and 0x7E are the backslash and the tilde, not the yen sign and the overline.
const Text ShiftJisFamily[] = {"shift_jis",  "shift-jis", "sjis",        "x-sjis", "ms_kanji",
                               "csshiftjis", "ms932",     "windows-31j", "cp932"};
const char* const ShiftJisCodePage = "CP932";
const char16_t ReplacementCharacter = 0xFFFD;
const char16_t ByteOrderMark = 0xFEFF;
// UTF-16 units converted to GBK at a time: no UTF-16 copy of a whole page is ever held.
const size_t SliceUnits = 16 * 1024;

std::string iconvNameFor(const Text& charset)
{
    for (const Text& name : GbkFamily) {
        if (text::compareIgnoringCase(charset, name)) return GbkCodePage;
    }
    if (text::compareIgnoringCase(charset, Big5Name)) return Big5CodePage;
    for (const Text& name : ShiftJisFamily) {
        if (text::compareIgnoringCase(charset, name)) return ShiftJisCodePage;
    }
    return charset;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Collects UTF-16 units and turns them into GBK slice by slice. A leading byte-order mark is
// dropped; everything from the first NUL character on is ignored.
class GbkSink {
public:
    GbkSink(Text& out, MessagePump* pump) : out_(out), pump_(pump) {}
    void append(const char16_t* units, size_t count)
    {
        if (ended_) return;
        pending_.append(units, count);
        if (pending_.size() >= SliceUnits) {
            flush(false);
            // A long page lets the window paint between slices.
            if (pump_) pump_->processPendingMessages();
        }
    }
    void finish() { flush(true); }
    bool ended() const { return ended_; }

private:
    void flush(bool last)
    {
        if (ended_) return;
        size_t n = pending_.size();
        // A surrogate pair split between two slices is kept whole for the next one.
        if (!last && n > 0 && isHighSurrogate(pending_[n - 1])) --n;
        std::u16string_view part(pending_.data(), n);
        if (atStart_ && !part.empty()) {
            if (part[0] == ByteOrderMark) part.remove_prefix(1);
            atStart_ = false;
        }
        const size_t nul = part.find(u'\0');
        if (nul != std::u16string_view::npos) {
            part = part.substr(0, nul);
            ended_ = true;
        }
        out_ += text::fromUtf16(part);
        pending_.erase(0, n);
    }

    Text& out_;
    MessagePump* pump_;
    std::u16string pending_;
    bool atStart_ = true;
    bool ended_ = false;
};

// Converts body from the named charset into GBK through UTF-16; invalid or incomplete sequences
// become U+FFFD, one per offending byte.
bool convertWithIconv(const Bytes& body, const std::string& charset, Text& converted, MessagePump* pump)
{
    iconv_t cd = iconv_open("UTF-16LE", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    converted.clear();
    converted.reserve(body.size());
    GbkSink sink(converted, pump);
    std::u16string buffer(SliceUnits, u'\0');
    char* const bufferStart = reinterpret_cast<char*>(&buffer[0]);
    const size_t bufferBytes = buffer.size() * sizeof(char16_t);
    auto keep = [&](const char* end) {
        sink.append(buffer.data(), static_cast<size_t>(end - bufferStart) / sizeof(char16_t));
    };
    char* in = const_cast<char*>(body.data());
    size_t inLeft = body.size();
    while (inLeft > 0 && !sink.ended()) {
        char* outPtr = bufferStart;
        size_t outLeft = bufferBytes;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = rc == static_cast<size_t>(-1) ? errno : 0;
        keep(outPtr);
        if (error == 0 || error == E2BIG) continue;
        if (error != EILSEQ && error != EINVAL) break;
        // An invalid sequence, or an incomplete one at the end: one byte becomes a
        // replacement character and the conversion goes on from the next.
        sink.append(&ReplacementCharacter, 1);
        ++in;
        --inLeft;
    }
    // Ends any shift state.
    char* outPtr = bufferStart;
    size_t outLeft = bufferBytes;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    keep(outPtr);
    sink.finish();
    iconv_close(cd);
    return true;
}

}  // namespace

bool convertToGbk(const Bytes& body, const Text& charset, Text& converted, MessagePump* pump)
{
    return convertWithIconv(body, iconvNameFor(charset), converted, pump);
}

Text declaredCharset(std::string_view window)
{
    // The first declaration counts: a run stops at it. It stands near the top of a page, so the
    // window is converted for the pattern a piece at a time (as much again each time) while no
    // declaration is found in what was converted.
    RegexMatcher matcher;
    RegexSubject subject;
    size_t length = RegexSubject::pieceEnd(window, MetaFirstPieceBytes);
    subject.assign(window.substr(0, length));
    while (length < window.size()) {
        // A run over a piece that fails (its match limit, say) leaves the decision to the window.
        if (!matcher.executeFirstOfBeginning(MetaCharsetPattern, subject, false, true)) break;
        if (matcher.matchCount() > 0) return matcher.groupText(1, 1);
        const size_t longer = RegexSubject::pieceEnd(window, 2 * length);
        subject.append(window.substr(length, longer - length));
        length = longer;
    }
    if (length < window.size()) subject.assign(window);
    // A run over the window that fails leaves the page as it came.
    if (!matcher.execute(MetaCharsetPattern, subject, false, true, false)) return Text();
    return matcher.groupText(1, 1);
}

Text decodeResponseText(Bytes body, MessagePump* pump)
{
    const size_t zero = body.find('\0');
    const Text charset = declaredCharset(std::string_view(body).substr(0, std::min(zero, MetaSearchWindow)));
    bool alreadyGbk = charset.empty();
    for (const Text& name : GbkNames) alreadyGbk = alreadyGbk || charset == name;
    Text converted;
    if (!alreadyGbk && convertToGbk(body, charset, converted, pump)) {
        body.clear();
        body.shrink_to_fit();
    } else {
        // The page as it came, up to its first zero byte.
        if (zero != Bytes::npos) body.resize(zero);
        converted = std::move(body);
    }
    if (pump) pump->processPendingMessages();
    return converted;
}
