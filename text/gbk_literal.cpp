#include "text/gbk_literal.h"

#include "text/gbk_codec.h"

const Text& GbkLiteral::text() const
{
    // Made once and never freed, so a constant stays usable while static objects are destroyed.
    std::call_once(once_, [this] { gbk_ = new Text(text::fromUtf8(utf8_)); });
    return *gbk_;
}
