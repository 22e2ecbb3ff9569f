#pragma once
// The list helpers cookie merging is made of (see mergeCookies in cookies.h). Texts are GBK;
// comparisons are exact byte comparisons.

#include <vector>

#include "text/text.h"

// The name of a cookie item: the part before its first "=" (the whole item without one), trimmed.
Text cookieName(const Text& item);

// True when some item's cookieName equals name.
bool hasCookieNamed(const std::vector<Text>& items, const Text& name);

// The text split at separator, with every piece equal to an earlier one removed, joined again.
Text joinDistinct(const Text& t, const Text& separator);

// 1-based position of the first item equal to t; -1 when there is none.
int indexOfText(const std::vector<Text>& items, const Text& t);
