// Character references decoded in GBK text.

#include <gtest/gtest.h>

#include "text/gbk_codec.h"
#include "text/html_entities.h"

namespace {

TEST(HtmlEntitiesTest, WholeReferencesBecomeTheirCharacters)
{
    struct Case {
        const char* in;   // UTF-8
        const char* out;  // UTF-8
    };
    for (const Case& c : {
             Case{"&quot;泰山&quot;&amp;科技", "\"泰山\"&科技"},
             Case{"a&nbsp;b&lt;c&gt;&#39;&#x4E2D;&#20013;", "a b<c>'中中"},
             Case{"济南&middot;历下&mdash;", "济南·历下—"},
             Case{"&AMP;", "&AMP;"},  // names are case-sensitive
             // Not whole references: as they are.
             Case{"北京路&degree 5号", "北京路&degree 5号"},
             Case{"a & b; &unknown; &#; &#x; &#xZZ; &", "a & b; &unknown; &#; &#x; &#xZZ; &"},
             // Characters GBK lacks, and NUL: the reference stays, nothing is lost.
             Case{"好&#128512;评&#0;", "好&#128512;评&#0;"},
             Case{"", ""},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::decodeHtmlEntities(text::fromUtf8(c.in)), text::fromUtf8(c.out));
    }
}

TEST(HtmlEntitiesTest, NoReferenceStartsInsideATwoByteCharacter)
{
    // 0x81 0x26 is one character whose second byte is "&".
    const Text t = std::string("\x81\x26") + "amp;";
    EXPECT_EQ(text::decodeHtmlEntities(t), t);
}

}  // namespace
