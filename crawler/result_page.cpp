#include "crawler/result_page.h"

#include "crawler/list_crawl.h"
#include "crawler/search_json.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

// Any run of characters but "<", then any tag but the ones named: what may stand inside an
// element without leaving it. Possessive, so a block that does not close is given up at once.
#define JC_INSIDE(stop) "(?:[^<]++|<(?!" stop "))*+"
#define JC_NOT_BLOCK "/?div[\\s>]|/p\\s*>"
// An "a" tag with title and href attributes in any order, among any others.
#define JC_LINK                                                                                 \
    "<a(?=[^>]*?\\stitle\\s*=\\s*\"([^\"]*)\")(?=[^>]*?\\shref\\s*=\\s*\"([^\"]*)\")\\s[^>]*+>" \
    "(" JC_INSIDE("/a\\s*>|" JC_NOT_BLOCK) ")</a\\s*>"
#define JC_SPAN(cls)                                                     \
    "\\s*<span\\s+class\\s*=\\s*\"" cls "\"\\s*>(" JC_INSIDE("/span\\s*>|" \
                                                             "/?div[\\s>]") ")</span\\s*>"

// The nine groups of the posting pattern: title, address and text of the posting link; title,
// address and text of the company link; the "t3", "t4" and "t5" spans. Between the posting
// link's span and the end of the title cell, anything but the end of the block (an image, an
// icon).
constexpr std::string_view kListItemLayoutPattern =
    "<span[^>]*+>\\s*(?:<(?!a\\s|/?div[\\s>])[^>]*+>\\s*)*+" JC_LINK "\\s*</span\\s*>" JC_INSIDE(
        JC_NOT_BLOCK) "</p\\s*>"
                      "\\s*<span\\s+class\\s*=\\s*\"t2\"\\s*>\\s*" JC_LINK "\\s*</span\\s*>" JC_SPAN("t3")
                          JC_SPAN("t4") JC_SPAN("t5");

#undef JC_INSIDE
#undef JC_NOT_BLOCK
#undef JC_LINK
#undef JC_SPAN

const GbkLiteral kPageCountLayoutPattern{"共(?:\\s|&nbsp;)*(\\d+)(?:\\s|&nbsp;)*页"};

// Marks of the older markup: a posting block's company cell, and the list that holds the blocks
// (there even when a search found nothing).
constexpr std::string_view kCompanyCellMark = "class=\"t2\"";
constexpr std::string_view kResultListMarks[] = {"id=\"resultList\"", "class=\"dw_table\"", "class=\"el\""};
constexpr std::string_view kSearchResultName = "window.__SEARCH_RESULT__";

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x | 0x20);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y | 0x20);
        if (x != y) return false;
    }
    return true;
}

// How often mark (ASCII, starting with a letter) stands in the page, letter case aside. A mark
// begins with an ASCII byte that no two-byte character holds as its first byte; one whose
// second byte looks like it is too rare to matter for a count that only decides whether to
// look closer.
int countIgnoringCase(std::string_view page, std::string_view mark)
{
    int count = 0;
    const char first = mark[0];
    const char other = (first >= 'a' && first <= 'z') ? static_cast<char>(first & ~0x20) : first;
    for (std::size_t i = 0; i + mark.size() <= page.size(); ++i) {
        if (page[i] != first && page[i] != other) continue;
        if (equalIgnoringCase(page.substr(i, mark.size()), mark)) {
            ++count;
            i += mark.size() - 1;
        }
    }
    return count;
}

bool holdsResultList(std::string_view page)
{
    for (std::string_view mark : kResultListMarks)
        if (countIgnoringCase(page, mark) > 0) return true;
    return false;
}

// The text of a link with its tags taken out, for a link without a title.
Text withoutTags(std::string_view t)
{
    Text out;
    bool inTag = false;
    for (const char c : t) {
        if (c == '<') inTag = true;
        if (!inTag) out += c;
        if (c == '>') inTag = false;
    }
    return out;
}

PostingCells exactPosting(const RegexMatcher& matcher, int match)
{
    PostingCells cells;
    cells[JobColumn::jobTitle] = facts::cellText(matcher.groupText(match, 1));
    cells[JobColumn::pageUrl] = facts::cellText(matcher.groupText(match, 2));
    cells[JobColumn::companyName] = facts::cellText(matcher.groupText(match, 4));
    cells[JobColumn::companyUrl] = facts::cellText(matcher.groupText(match, 5));
    cells[JobColumn::workCity] = facts::workCity(facts::cellText(matcher.groupText(match, 7)));
    cells[JobColumn::salary] = facts::cellText(matcher.groupText(match, 8));
    cells[JobColumn::publishDate] = facts::cellText(matcher.groupText(match, 9));
    return cells;
}

PostingCells laidOutPosting(const RegexMatcher& matcher, int match)
{
    auto group = [&](int g) { return facts::trimmedCellText(matcher.groupText(match, g)); };
    auto titled = [&](int title, int linkText) {
        Text t = group(title);
        return t.empty() ? facts::trimmedCellText(withoutTags(matcher.groupText(match, linkText))) : t;
    };
    PostingCells cells;
    cells[JobColumn::jobTitle] = titled(1, 3);
    cells[JobColumn::pageUrl] = group(2);
    cells[JobColumn::companyName] = titled(4, 6);
    cells[JobColumn::companyUrl] = group(5);
    cells[JobColumn::workCity] = facts::workCity(group(7));
    cells[JobColumn::salary] = group(8);
    cells[JobColumn::publishDate] = group(9);
    return cells;
}

// The JSON object of the page, read; nothing when the page holds none.
bool readSearchResult(const RegexSubject& page, JsonPostings& read)
{
    const std::string_view gbk = page.text();
    const std::size_t name = gbk.find(kSearchResultName);
    if (name == std::string_view::npos) return false;
    // From the name on as UTF-8: JSON's own characters never hide inside a two-byte character.
    const std::string utf8 = text::toUtf8(gbk.substr(name));
    const std::optional<std::string_view> object = searchResultObject(utf8);
    if (!object) return false;
    read = readSiteJson(*object);
    return true;
}

}  // namespace

const std::string_view ListItemLayoutPattern = kListItemLayoutPattern;

ResultPageRead readResultPostings(RegexMatcher& matcher, const RegexSubject& page)
{
    ResultPageRead read;
    JsonPostings json;
    if (readSearchResult(page, json) && json.status == JsonReadStatus::read) {
        read.shape = ResultPageRead::Shape::searchResult;
        read.postings = std::move(json.postings);
        return read;
    }

    // The markup exactly as the posting pattern has it first; a page with blocks it missed is
    // read again across any layout, and the reading that found more postings counts.
    if (!matcher.execute(Text(ListItemPattern), page)) {
        read.stopped = true;
        return read;
    }
    const int exact = matcher.matchCount();
    const int blocks = countIgnoringCase(page.text(), kCompanyCellMark);
    read.partial = matcher.partial();
    if (exact > 0 && exact >= blocks) {
        read.shape = ResultPageRead::Shape::markup;
        read.postings.reserve(exact);
        for (int j = 1; j <= exact; ++j) read.postings.push_back(exactPosting(matcher, j));
        return read;
    }
    std::vector<PostingCells> exactPostings;
    exactPostings.reserve(exact);
    for (int j = 1; j <= exact; ++j) exactPostings.push_back(exactPosting(matcher, j));

    if (!matcher.execute(Text(ListItemLayoutPattern), page)) {
        read.stopped = true;
        return read;
    }
    const int laidOut = matcher.matchCount();
    if (laidOut > exact) {
        read.partial = matcher.partial();
        read.postings.reserve(laidOut);
        for (int j = 1; j <= laidOut; ++j) read.postings.push_back(laidOutPosting(matcher, j));
    } else {
        read.postings = std::move(exactPostings);
    }
    if (!read.postings.empty() || (blocks == 0 && holdsResultList(page.text())))
        read.shape = ResultPageRead::Shape::markup;
    return read;
}

PageCountRead readPageCount(RegexMatcher& matcher, const RegexSubject& page)
{
    PageCountRead read;
    // A page with the search-result object says its count there; text of its postings (a
    // description with "共3页") is no count.
    JsonPostings json;
    if (readSearchResult(page, json) && json.status == JsonReadStatus::read) {
        read.found = true;
        read.pages = json.pageCount;
        return read;
    }
    for (std::string_view pattern : {PageCountPattern, std::string_view(kPageCountLayoutPattern.text())}) {
        // The first count on the page is the one read: the run stops there.
        if (!matcher.execute(Text(pattern), page, false, true, false)) {
            read.stopped = true;
            return read;
        }
        if (matcher.matchCount() > 0) {
            read.found = true;
            read.pages = text::toInt(matcher.groupText(1, 1));
            return read;
        }
    }
    return read;
}
