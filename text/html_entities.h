#pragma once
// Character references of HTML ("&amp;", "&#39;", "&#x4E2D;") in GBK text.

#include <string_view>

#include "text/text.h"

namespace text {

// The text with every reference that ends in ";" replaced by its character: the named ones a
// page of the job site may hold (&amp; &lt; &gt; &quot; &apos; &middot; &mdash; …), "&nbsp;" as a
// blank, and numeric ones in decimal or hexadecimal. What is not a whole reference stays as it is
// ("&degree" without ";", "&unknown;", "& b"), and so does a reference to a character that GBK
// cannot hold (an emoji), so that nothing the page said is lost. Two-byte characters are stepped
// over: no reference starts inside one.
Text decodeHtmlEntities(std::string_view gbk);

}  // namespace text
