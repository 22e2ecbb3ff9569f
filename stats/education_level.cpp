#include "stats/education_level.h"

#include <iterator>

#include "text/gbk_literal.h"

namespace {

// Every text with a level, lowest schooling first; the place in this list is the rank.
const GbkLiteral kRanked[] = {
    GbkLiteral{"初中及以下"}, GbkLiteral{"初中"},    GbkLiteral{"高中"}, GbkLiteral{"高中/中技/中专"},
    GbkLiteral{"中专/中技"},  GbkLiteral{"中专"},    GbkLiteral{"中技"}, GbkLiteral{"大专"},
    GbkLiteral{"本科"},       GbkLiteral{"硕士"},    GbkLiteral{"研究生"}, GbkLiteral{"MBA"},
    GbkLiteral{"EMBA"},       GbkLiteral{"MBA/EMBA"}, GbkLiteral{"博士"},
};
const GbkLiteral kOrHigher[] = {GbkLiteral{"及以上"}, GbkLiteral{"以上"}};
const GbkLiteral kIdeographicSpace{"　"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether t ends with s where a character begins (GBK: a two-byte character's second byte may
// look like the first byte of s).
bool endsWithCharacters(std::string_view t, std::string_view s)
{
    if (t.size() < s.size()) return false;
    const std::size_t at = t.size() - s.size();
    std::size_t i = 0;
    while (i < at) i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    return i == at && t.substr(at) == s;
}

std::string_view withoutBlanks(std::string_view t)
{
    const std::string_view wide = kIdeographicSpace.text();
    for (;;) {
        if (!t.empty() && isBlank(t.front())) {
            t.remove_prefix(1);
        } else if (!t.empty() && isBlank(t.back())) {
            t.remove_suffix(1);
        } else if (t.substr(0, wide.size()) == wide) {
            t.remove_prefix(wide.size());
        } else if (endsWithCharacters(t, wide)) {
            t.remove_suffix(wide.size());
        } else {
            return t;
        }
    }
}

std::optional<int> rankOf(std::string_view t)
{
    for (std::size_t i = 0; i < std::size(kRanked); ++i) {
        if (t == kRanked[i].text()) return static_cast<int>(i);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> educationRank(std::string_view cell)
{
    // Huge cells are no level; they are not looked through.
    constexpr std::size_t kLongestLevel = 64;
    if (cell.size() > kLongestLevel) return std::nullopt;
    const std::string_view t = withoutBlanks(cell);
    if (const std::optional<int> rank = rankOf(t)) return rank;
    for (const GbkLiteral& suffix : kOrHigher) {
        if (endsWithCharacters(t, suffix.text())) {
            if (const std::optional<int> rank = rankOf(withoutBlanks(t.substr(0, t.size() - suffix.text().size())))) {
                return rank;
            }
        }
    }
    return std::nullopt;
}
