/*
 * Cuts pieces out of a text around markers: the part before the first marker from a start, the
 * part after the last marker found backward from a limit, or the part between two markers;
 * compareText clamps a comparison to -1, 0 or 1.
 */
#include "text/extract.h"

#include "text/gbk_literal.h"

namespace text {
namespace {

// Callers write a double quote inside a textBetween marker as "#引号".
const GbkLiteral kQuoteEscape{"#引号"};
const Text kDoubleQuote = "\"";

}  // namespace

Text textBefore(const Text& t, const Text& marker, int start, bool ignoreCase)
{
    if (start <= 0) start = 1;
    const int p = find(t, marker, start, ignoreCase);
    if (p < 0) return Text();
    return left(t, p - 1);
}

Text textAfter(const Text& t, const Text& marker, int limit, bool ignoreCase)
{
    if (limit < 0) limit = length(t) + 1;
    const int p = findReverse(t, marker, limit, ignoreCase);
    if (p < 0) return Text();
    // With 1-based p, the marker ends at p + length(marker) - 1, so the rest has the remaining
    // count: t "abXcd", marker "X", p 3 gives 5 - 1 - 3 + 1 = 2, "cd".
    return right(t, length(t) - length(marker) - p + 1);
}

Text textBetween(const Text& t, const Text& leftMarker, const Text& rightMarker, int start, bool ignoreCase)
{
    const Text leftM = replace(leftMarker, kQuoteEscape, kDoubleQuote, 1, -1, true);
    const Text rightM = replace(rightMarker, kQuoteEscape, kDoubleQuote, 1, -1, true);
    const int found = find(t, leftM, start, ignoreCase);
    if (found < 0) return Text();
    const int p = found + length(leftM);
    const int q = find(t, rightM, p, ignoreCase);
    if (q < 0) return Text();
    return mid(t, p, q - p);
}

int compareText(const Text& a, const Text& b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace text
