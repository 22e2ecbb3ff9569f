#include "text/gbk_literal.h"

#include "text/gbk_codec.h"

const Text& GbkLiteral::text() const
{
    // Made once and never freed, so a constant stays usable while static objects are destroyed.
    // Once made, it is read without going through the once-flag (the cleaning reads its words
    // for every row).
    if (const Text* made = gbk_.load(std::memory_order_acquire)) return *made;
    std::call_once(once_, [this] { gbk_.store(new Text(text::fromUtf8(utf8_)), std::memory_order_release); });
    return *gbk_.load(std::memory_order_acquire);
}
