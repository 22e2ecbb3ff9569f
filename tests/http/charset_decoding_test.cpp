#include "http/charset_decoding.h"
#include "http/charset_decoding_internal.h"

#include <gtest/gtest.h>

#include "tests/support/fake_host.h"
#include "text/regex_matcher.h"

namespace {

const Bytes Utf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const Bytes Big5Chinese = "\xA4\xA4\xA4\xE5\xB0\xEA";  // 中文國
const Bytes GbkOnly = "\x86\xB4\x87\xF8";              // 喆國: in GBK, not in GB2312
const Bytes SjisNihon = "\x93\xFA\x96\x7B";            // 日本 in Shift_JIS

Bytes withZero(const Bytes& before, const Bytes& after)
{
    return before + std::string(1, '\0') + after;
}

struct DecodeCase {
    const char* what;
    Bytes body;
    Text expected;
};

TEST(DecodeResponseText, ConvertsFromTheDeclaredCharset)
{
    const Bytes meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    const Bytes padding(1100, ' ');
    const DecodeCase cases[] = {
        {"no declaration", "<p>" + gbk("中文"), "<p>" + gbk("中文")},
        {"gbk", meta + "gbk\">" + gbk("中文"), meta + "gbk\">" + gbk("中文")},
        {"gb2312 taken as it is", "<meta charset=gb2312>" + GbkOnly, "<meta charset=gb2312>" + GbkOnly},
        {"utf-8 in the older form", meta + "utf-8\">" + Utf8Chinese, meta + "utf-8\">" + gbk("中文")},
        {"utf-8 quoted", "<meta charset=\"utf-8\">" + Utf8Chinese, "<meta charset=\"utf-8\">" + gbk("中文")},
        {"upper-case tag and name", "<META CHARSET=UTF-8>" + Utf8Chinese, "<META CHARSET=UTF-8>" + gbk("中文")},
        {"big5", "<meta charset=big5>" + Big5Chinese, "<meta charset=big5>" + gbk("中文國")},
        {"GB2312 in capitals keeps GBK-only characters", "<meta charset=GB2312>" + GbkOnly,
         "<meta charset=GB2312>" + GbkOnly},
        {"GBK in capitals", "<meta charset=GBK>" + gbk("中文"), "<meta charset=GBK>" + gbk("中文")},
        {"x-gbk", "<meta charset=x-gbk>" + GbkOnly, "<meta charset=x-gbk>" + GbkOnly},
        {"cp936", "<meta charset=CP936>" + GbkOnly, "<meta charset=CP936>" + GbkOnly},
        {"unknown charset leaves the bytes", "<meta charset=x-no-such-set>" + Utf8Chinese,
         "<meta charset=x-no-such-set>" + Utf8Chinese},
        {"declaration beyond 1024 bytes", padding + "<meta charset=utf-8>" + Utf8Chinese,
         padding + "<meta charset=utf-8>" + Utf8Chinese},
        {"declaration on another line than <meta", "<meta\ncharset=utf-8>" + Utf8Chinese,
         "<meta\ncharset=utf-8>" + Utf8Chinese},
        {"zero byte in an undeclared body", withZero(gbk("前"), gbk("后")), gbk("前")},
        {"zero byte before the declaration", withZero("x", "<meta charset=utf-8>" + Utf8Chinese), "x"},
        {"converted text stops at a NUL character", "<meta charset=utf-8>" + withZero(Utf8Chinese, "tail"),
         "<meta charset=utf-8>" + gbk("中文")},
        {"invalid utf-8 bytes become ?",
         "<meta charset=utf-8>a\xFF\xFE"
         "b" +
             Utf8Chinese,
         "<meta charset=utf-8>a??b" + gbk("中文")},
        {"truncated utf-8 at the end", "<meta charset=utf-8>a\xE4\xB8", "<meta charset=utf-8>a??"},
        {"character with no GBK form becomes ?", "<meta charset=utf-8>\xC3\xA4!", "<meta charset=utf-8>?!"},
        {"iso-8859-1", "<meta charset=iso-8859-1>caf\xE9", "<meta charset=iso-8859-1>caf" + gbk("é")},
        {"empty body", "", ""},
        {"utf-8 byte-order mark dropped", "\xEF\xBB\xBF<meta charset=utf-8>" + Utf8Chinese,
         "<meta charset=utf-8>" + gbk("中文")},
        {"shift_jis as code page 932: backslash and tilde kept", "<meta charset=shift_jis>C:\\a~b" + SjisNihon,
         "<meta charset=shift_jis>C:\\a~b" + gbk("日本")},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decodeResponseText(c.body), c.expected) << c.what;
}

TEST(DecodeResponseText, LargeBodyConvertsWhole)
{
    Bytes body = "<meta charset=utf-8>";
    Text expected = body;
    for (int i = 0; i < 50000; ++i) {
        body += Utf8Chinese;
        expected += gbk("中文");
    }
    EXPECT_EQ(decodeResponseText(body), expected);
}

TEST(DecodeResponseText, ShiftJisUnderEveryName)
{
    for (const char* name : {"shift_jis", "Shift_JIS", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis", "ms932",
                             "windows-31j", "cp932"}) {
        const Bytes meta = std::string("<meta charset=") + name + ">";
        EXPECT_EQ(decodeResponseText(meta + "\\~" + SjisNihon), meta + "\\~" + gbk("日本")) << name;
    }
}

TEST(DecodeResponseText, CharactersAcrossConversionSlicesStayWhole)
{
    // Characters outside the BMP (two UTF-16 units, no GBK form) and Chinese characters in a
    // body far longer than one conversion slice: each comes out once.
    const Bytes meta = "<meta charset=utf-8>";
    Bytes body = meta;
    Text expected = meta;
    for (int i = 0; i < 30000; ++i) {
        body += "\xF0\x9F\x98\x80" + Utf8Chinese + "x";
        expected += "?" + gbk("中文") + "x";
    }
    EXPECT_EQ(decodeResponseText(body), expected);
}

TEST(DecodeResponseText, LetsThePumpRunOnce)
{
    FakeHost host;
    decodeResponseText("<p>x</p>", &host);
    EXPECT_EQ(host.pumped, 1);
    FakeHost converting;
    decodeResponseText("<meta charset=utf-8><p>x</p>", &converting);
    EXPECT_EQ(converting.pumped, 1);
}

TEST(DecodeResponseText, LongConversionLetsThePumpRunBetweenSlices)
{
    FakeHost host;
    decodeResponseText("<meta charset=utf-8>" + Bytes(1000000, 'x'), &host);
    EXPECT_GE(host.pumped, 10);
}

// The declaration is read a piece of the window at a time: wherever it stands, and wherever the
// pieces meet, the name is the one the pattern finds over the whole window.
TEST(DeclaredCharset, IsWhatThePatternFindsOverTheWholeWindow)
{
    const Text declarations[] = {
        "<meta charset=utf-8>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">",
        "<meta name=\"a<b\" charset=\"gbk\">",                   // a piece may end inside it
        "<meta name=x>\n<p>x</p><META CHARSET=Shift_JIS>",         // the first meta declares none
        "<meta\ncharset=utf-8><meta charset=x-gbk>",               // nor does one broken by a line end
        "<meta charset=\"\"><meta charset=utf-8>",                 // nor an empty name
        "<meta charset=gb2312><meta charset=utf-8>",                // the first one counts
        "<p>" + gbk("中文") + "</p>",                               // none at all
    };
    for (const Text& declaration : declarations) {
        for (const std::size_t at : {0, 200, 240, 250, 255, 256, 300, 500, 900, 1020}) {
            const Text page = Text(at, ' ') + declaration + "<p>" + gbk("正文") + "</p>";
            for (const std::size_t window : {std::size_t{1024}, page.size()}) {
                const Text part = page.substr(0, window);
                SCOPED_TRACE(part);
                RegexMatcher whole;
                ASSERT_TRUE(whole.execute("<meta.+?charset=[^\\w]?([-\\w]+)", part, false, true, false));
                EXPECT_EQ(declaredCharset(part), whole.groupText(1, 1));
            }
        }
    }
}

TEST(ConvertToGbk, ReportsUnknownNames)
{
    Text out = "untouched";
    EXPECT_FALSE(convertToGbk("abc", "no-such-charset", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(convertToGbk(Utf8Chinese, "utf-8", out));
    EXPECT_EQ(out, gbk("中文"));
}

}  // namespace
