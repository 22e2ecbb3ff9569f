/*
 * Turns the GBK text of a posting's cells into the forms the table holds, and writes postings into
 * it. The converters trim ASCII layout blanks and the ideographic space, decode HTML entities, add
 * missing unit words, name two company types in full and cut dates down to month and day.
 * summaryFact sorts one piece of a posting's summary into experience, education, headcount or
 * publish date, and summaryFacts keeps the first piece of each kind. appendPostings appends each
 * posting as a row of JobTable::kColumnCount cells inside one Batch.
 */
#include "crawler/posting_facts.h"

#include "text/gbk_literal.h"
#include "text/html_entities.h"

namespace facts {
namespace {

const GbkLiteral kPerson{"人"};
const GbkLiteral kRecruit{"招"};
const GbkLiteral kSome{"若干"};
const GbkLiteral kMiddleDot{"·"};
const GbkLiteral kPrivate{"民营"};
const GbkLiteral kPrivateCompany{"民营公司"};
const GbkLiteral kListed{"已上市"};
const GbkLiteral kListedCompany{"上市公司"};
const GbkLiteral kExperience{"经验"};
const GbkLiteral kYear{"年"};
const GbkLiteral kYearOrMore{"年以上"};
const GbkLiteral kStudent{"在校生"};
const GbkLiteral kGraduate{"应届生"};
const GbkLiteral kPublished{"发布"};
const GbkLiteral kIdeographicSpace{"　"};
const GbkLiteral kOrMore{"以上"};
const GbkLiteral kAndMore{"及以上"};

// The education levels the site names.
const GbkLiteral kEducationLevels[] = {
    GbkLiteral{"初中及以下"}, GbkLiteral{"初中"},     GbkLiteral{"高中/中技/中专"}, GbkLiteral{"中专/中技"},
    GbkLiteral{"高中"},       GbkLiteral{"中技"},     GbkLiteral{"中专"},           GbkLiteral{"大专"},
    GbkLiteral{"本科"},       GbkLiteral{"硕士"},     GbkLiteral{"博士"},           GbkLiteral{"MBA"},
    GbkLiteral{"EMBA"},       GbkLiteral{"MBA/EMBA"}, GbkLiteral{"研究生"},
};

bool startsWith(std::string_view t, std::string_view s)
{
    return t.size() >= s.size() && t.substr(0, s.size()) == s;
}

// Whether t ends with s on a character boundary (s is whole characters, so a match that began
// on the second byte of a two-byte character would need t to end inside one: compared from the
// start instead).
bool endsWith(std::string_view t, std::string_view s)
{
    if (t.size() < s.size()) return false;
    std::size_t i = 0;
    const std::size_t at = t.size() - s.size();
    while (i < at) i += static_cast<unsigned char>(t[i]) >= 0x80 ? 2 : 1;
    return i == at && t.substr(at) == s;
}

bool isDigits(std::string_view t)
{
    if (t.empty()) return false;
    for (const char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isLayoutSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view t)
{
    for (;;) {
        // One blank comes off per turn, front before back, until neither end holds an ASCII layout
        // blank or an ideographic space.
        if (!t.empty() && isLayoutSpace(t.front())) {
            t.remove_prefix(1);
        } else if (!t.empty() && isLayoutSpace(t.back())) {
            t.remove_suffix(1);
        } else if (startsWith(t, kIdeographicSpace.text())) {
            t.remove_prefix(kIdeographicSpace.text().size());
        } else if (endsWith(t, kIdeographicSpace.text())) {
            t.remove_suffix(kIdeographicSpace.text().size());
        } else {
            return t;
        }
    }
}

// A level, alone or followed by "以上" or "及以上" ("大专 以上"), blanks aside.
bool isEducation(std::string_view t)
{
    // Most parts hold no blank: they are read where they are.
    Text withoutBlanks;
    std::string_view bare = t;
    // Only a part that holds a blank is copied without its blanks, so "大专 以上" becomes "大专以上".
    if (t.find(' ') != std::string_view::npos || t.find(kIdeographicSpace.text()) != std::string_view::npos) {
        withoutBlanks = text::removeSpaces(Text(t));
        bare = withoutBlanks;
    }
    const auto folded = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (const GbkLiteral& level : kEducationLevels) {
        const Text& word = level.text();
        // The first-byte check skips most levels before a copy is made for the case-insensitive
        // compare, which lets "mba" match "MBA".
        if (bare.size() < word.size() || folded(bare[0]) != folded(word[0]) ||
            !text::compareIgnoringCase(Text(bare.substr(0, word.size())), word))
            continue;
        const std::string_view rest = bare.substr(word.size());
        // What follows the level must be nothing, "以上" or "及以上". "初中及以下" is not accepted through
        // "初中" with rest "及以下", only through its own entry.
        if (rest.empty() || rest == kOrMore.text() || rest == kAndMore.text()) return true;
    }
    return false;
}

}  // namespace

Text cellText(std::string_view gbk)
{
    return text::decodeHtmlEntities(gbk);
}

Text trimmedCellText(std::string_view gbk)
{
    // Trimmed before decoding and again after, so blanks that appear only once entities are
    // decoded are cut as well.
    return Text(trimmed(text::decodeHtmlEntities(trimmed(gbk))));
}

Text companySize(std::string_view gbk)
{
    // Every "人" is removed, not only a trailing one.
    return text::replace(Text(gbk), kPerson.text(), Text());
}

Text headcount(std::string_view gbk)
{
    const std::string_view t = trimmed(gbk);
    if (t.empty()) return Text();
    // "3" becomes "招3人" and "若干" becomes "招若干人"; any other text, such as "招3人", stays as trimmed.
    if (isDigits(t) || t == kSome.text()) return kRecruit + Text(t) + kPerson;
    return Text(t);
}

Text workCity(std::string_view gbk)
{
    return text::replace(Text(gbk), kMiddleDot.text(), "-");
}

Text companyType(std::string_view gbk)
{
    if (gbk == kPrivate.text()) return kPrivateCompany.text();
    if (gbk == kListed.text()) return kListedCompany.text();
    return Text(gbk);
}

Text experience(std::string_view gbk)
{
    const std::string_view t = trimmed(gbk);
    if (t.empty() || endsWith(t, kExperience.text())) return Text(t);
    // "3年" becomes "3年经验" and "3年以上" becomes "3年以上经验"; text already ending in "经验" was returned
    // above.
    if (endsWith(t, kYear.text()) || endsWith(t, kYearOrMore.text())) return Text(t) + kExperience;
    return Text(t);
}

Text monthDay(std::string_view gbk)
{
    const std::string_view t = trimmed(gbk);
    // "yyyy-mm-dd" with or without a time after it.
    if (t.size() >= 10 && isDigits(t.substr(0, 4)) && t[4] == '-' && isDigits(t.substr(5, 2)) && t[7] == '-' &&
        isDigits(t.substr(8, 2)) && (t.size() == 10 || t[10] == ' ' || t[10] == 'T'))
        return Text(t.substr(5, 5));
    return Text(t);
}

SummaryFact summaryFact(std::string_view gbk)
{
    const std::string_view t = trimmed(gbk);
    if (t.empty()) return SummaryFact::other;
    // The checks run in this order, so a part ending in "经验" is experience even if it also names a
    // level; "在校生" and "应届生" count as experience too.
    if (endsWith(t, kExperience.text())) return SummaryFact::experience;
    if (startsWith(t, kStudent.text()) || startsWith(t, kGraduate.text())) return SummaryFact::experience;
    if (isEducation(t)) return SummaryFact::education;
    // A headcount needs "招" in front and "人" at the end, the form that headcount gives.
    if (startsWith(t, kRecruit.text()) && endsWith(t, kPerson.text())) return SummaryFact::headcount;
    if (endsWith(t, kPublished.text())) return SummaryFact::published;
    return SummaryFact::other;
}

namespace {

template <typename Part>
SummaryFacts summaryFactsOf(const std::vector<Part>& parts)
{
    SummaryFacts found;
    for (const std::string_view part : parts) {
        Text* cell = nullptr;
        switch (summaryFact(part)) {
        case SummaryFact::experience: cell = &found.experience; break;
        case SummaryFact::education: cell = &found.education; break;
        case SummaryFact::headcount: cell = &found.headcount; break;
        case SummaryFact::published:
        case SummaryFact::other: break;
        }
        // The first part of each kind wins and later ones are ignored; the kept text is trimmed.
        if (cell && cell->empty()) *cell = Text(trimmed(part));
    }
    return found;
}

}  // namespace

SummaryFacts summaryFacts(const std::vector<Text>& parts)
{
    return summaryFactsOf(parts);
}

SummaryFacts summaryFacts(const std::vector<std::string_view>& parts)
{
    return summaryFactsOf(parts);
}

}  // namespace facts

void appendPostings(JobTable& table, const std::vector<PostingCells>& postings)
{
    // With no postings, no Batch is opened.
    if (postings.empty()) return;
    JobTable::Batch batch(table);
    // One vector of views is reused for every row and refilled from the posting's cells before
    // each appendRow.
    std::vector<std::string_view> cells(JobTable::kColumnCount);
    for (const PostingCells& posting : postings) {
        for (int c = 0; c < JobTable::kColumnCount; ++c) cells[c] = posting[c];
        table.appendRow(cells);
    }
}
