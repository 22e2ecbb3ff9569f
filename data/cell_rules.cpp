/*
 * Implements the single-cell cleaning rules over GBK text. A salary text is first turned into a
 * string of one-character tokens through a lookup table of two-byte characters, and
 * SalaryFormReader then parses that string left to right into a monthly figure. The older pages'
 * regex patterns act as a second reader, run through the caller's RegexMatcher, and
 * cleanedSalaryText chooses between the two readers. experienceYears maps the many no-experience
 * wordings and year ranges to a count of years, and the cut functions trim city, industry,
 * headcount and title cells at marker characters. Cells already in the written-number form pass
 * through unchanged, so cleaning a cleaned table changes nothing.
 */
#include "data/cell_rules.h"

#include <cmath>
#include <cstring>
#include <string>

#include "text/extract.h"
#include "text/gbk_literal.h"
#include "text/regex_matcher.h"
#include "text/text.h"

namespace {

bool contains(const Text& t, const Text& what)
{
    return text::find(t, what) > 0;
}

// The salary patterns of the site's older pages.
const GbkLiteral kUnder{"以下"};
const GbkLiteral kUnderSalaryPattern{"(.*?)(千|万)以下/(月|年)"};
const GbkLiteral kRangeSalaryPattern{"(.*?)\\-(.*?)(千|万)/(月|年)"};
const GbkLiteral kThousand{"千"};
const GbkLiteral kYear{"年"};

// Experience.
const GbkLiteral kZeroYears{"0年经验"};
const GbkLiteral kExperienceWord{"经验"};
const GbkLiteral kNoExperienceWords[] = {GbkLiteral{"无工作经验"},    GbkLiteral{"无需经验"}, GbkLiteral{"无经验"},
                                         GbkLiteral{"经验不限"},      GbkLiteral{"不限"},     GbkLiteral{"在校生/应届生"},
                                         GbkLiteral{"在校/应届"},     GbkLiteral{"应届生"},   GbkLiteral{"应届毕业生"}};
const GbkLiteral kUnderYears[] = {GbkLiteral{"年以下"}, GbkLiteral{"年以内"}};

// The cuts.
const GbkLiteral kRecruit{"招"};
const GbkLiteral kPerson{"人"};
const GbkLiteral kMaster{"师"};
const GbkLiteral kStudent{"生"};
const GbkLiteral kStaff{"员"};
const GbkLiteral kFullWidthParen{"（"};
const Text kHyphen = "-";
const Text kSlash = "/";
const Text kParen = "(";
const Text kStar = "*";
const Text kSpace = " ";
const Text kBackslash = "\\";
// Words that are no title on their own: a cut at a blank that leaves one of them is wrong.
const GbkLiteral kGrades[] = {GbkLiteral{"资深"}, GbkLiteral{"高级"}, GbkLiteral{"中级"}, GbkLiteral{"初级"},
                              GbkLiteral{"首席"}, GbkLiteral{"实习"}, GbkLiteral{"急招"}};
const Text kLatinGrades[] = {"Senior", "senior", "Junior", "junior", "Sr.", "Jr."};

// The salary forms are read from a string of one ASCII token per character, blanks dropped.
// Tokens: digits, '.', '-', units Y (元) Q (千) W (万) k, '/', periods M (月) N (年) D (天)
// h t (小时), J (及) I (以) U (上) L (下), T (·) X (薪); '?' for anything else.
struct TokenChar {
    GbkLiteral character;
    char token;
};
// Only entries whose GBK text is two bytes reach the TokenMap. The ASCII counterparts (digits,
// '.', '-', '/', '~', k/K, blanks) are handled directly in salaryTokens, so the full-width and
// half-width forms of a character give the same token.
const TokenChar kTokenChars[] = {
    {GbkLiteral{"０"}, '0'}, {GbkLiteral{"１"}, '1'}, {GbkLiteral{"２"}, '2'}, {GbkLiteral{"３"}, '3'},
    {GbkLiteral{"４"}, '4'}, {GbkLiteral{"５"}, '5'}, {GbkLiteral{"６"}, '6'}, {GbkLiteral{"７"}, '7'},
    {GbkLiteral{"８"}, '8'}, {GbkLiteral{"９"}, '9'}, {GbkLiteral{"．"}, '.'}, {GbkLiteral{"－"}, '-'},
    {GbkLiteral{"～"}, '-'}, {GbkLiteral{"　"}, ' '}, {GbkLiteral{"ｋ"}, 'k'}, {GbkLiteral{"Ｋ"}, 'k'},
    {GbkLiteral{"／"}, '/'}, {GbkLiteral{"元"}, 'Y'}, {GbkLiteral{"千"}, 'Q'}, {GbkLiteral{"万"}, 'W'},
    {GbkLiteral{"月"}, 'M'}, {GbkLiteral{"年"}, 'N'}, {GbkLiteral{"天"}, 'D'}, {GbkLiteral{"小"}, 'h'},
    {GbkLiteral{"时"}, 't'}, {GbkLiteral{"及"}, 'J'}, {GbkLiteral{"以"}, 'I'}, {GbkLiteral{"上"}, 'U'},
    {GbkLiteral{"下"}, 'L'}, {GbkLiteral{"·"}, 'T'}, {GbkLiteral{"薪"}, 'X'},
};

// The two-byte characters of the table, as a map from their code to their token.
class TokenMap {
public:
    // Every one of the 65536 slots starts as '?', so any two-byte character outside the table
    // makes salaryTokens fail. Each table character's token is then written at its lead*256+trail
    // code.
    TokenMap()
    {
        std::memset(token_, '?', sizeof token_);
        for (const TokenChar& c : kTokenChars) {
            const Text& t = c.character.text();
            if (t.size() == 2) token_[code(t[0], t[1])] = c.token;
        }
    }
    char operator()(char lead, char trail) const { return token_[code(lead, trail)]; }

private:
    static unsigned code(char lead, char trail)
    {
        return static_cast<unsigned>(static_cast<unsigned char>(lead)) << 8 | static_cast<unsigned char>(trail);
    }
    // Indexed by the 16-bit lead/trail code, which makes it 64 KiB; tokenMap builds one instance
    // on first use and every call shares it.
    char token_[1 << 16];
};

const TokenMap& tokenMap()
{
    // A function-local static is initialised once, on the first call; C++11 makes that
    // initialisation thread-safe.
    static const TokenMap map;
    return map;
}

// The tokens of a salary text; false when it holds something no form has.
bool salaryTokens(const Text& t, std::string& out)
{
    const TokenMap& map = tokenMap();
    out.clear();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        char token;
        // A byte from 0x81 up that has a following byte is the lead of a GBK pair, so both bytes
        // are looked up together and the trail byte is skipped. For example, 8千/月 gives "8Q/M". A
        // lead byte at the very end matches none of the ASCII tests below and fails.
        if (c >= 0x81 && i + 1 < t.size()) {
            token = map(t[i], t[i + 1]);
            ++i;
        } else if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '/') {
            token = static_cast<char>(c);
        } else if (c == '~') {
            token = '-';
        } else if (c == 'k' || c == 'K') {
            token = 'k';
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            token = ' ';
        } else {
            return false;
        }
        // A '?' from the map means a two-byte character that no salary form uses. Blanks, ASCII or
        // full-width, are dropped here, so "8 - 12千" reads like "8-12千".
        if (token == '?') return false;
        if (token != ' ') out += token;
    }
    return true;
}

// Reads the forms off the tokens, left to right.
class SalaryFormReader {
public:
    // Holds only a reference, so the token string must outlive the reader. figure does not reset
    // i_ or the period flags, so each reader serves a single call.
    explicit SalaryFormReader(const std::string& tokens) : s_(tokens) {}

    // The accepted shape is: number unit? then either "- number unit? period" or "period (J? I
    // (U|L) period)?", then an optional "T digits X", then the end. Trace of 15-25万/年: the low
    // bound 15 has no unit and the high bound 25 has W, so the low bound takes 10000. The value is
    // (15+25)/2*10000 = 200000, the /N period marks it yearly, and 200000/12 gives about 16666.67.
    std::optional<float> figure(bool& mixedUnits)
    {
        mixedUnits = false;
        std::string low;
        if (!number(low)) return std::nullopt;
        const double lowUnit = unit();
        double value;
        if (take('-')) {
            std::string high;
            if (!number(high)) return std::nullopt;
            double highUnit = unit();
            double first = lowUnit;
            // A high bound without a unit is accepted only when the low bound has none either;
            // both bounds are then read as yuan.
            if (highUnit == 0) {
                if (lowUnit != 0) return std::nullopt;  // 8千-12: no unit for the high bound
                highUnit = 1;
            }
            // A low bound without a unit borrows the high bound's unit: 6-8千 reads as 6000-8000,
            // whose middle is 7000.
            if (first == 0) first = highUnit;
            const float lo = text::toFloat(low);
            const float hi = text::toFloat(high);
            if (first == highUnit) {
                value = (static_cast<double>(lo) + static_cast<double>(hi)) / 2 * highUnit;
            } else {
                // Each bound is scaled by its own unit before averaging: 8千-1.2万 gives (8*1000 +
                // 1.2*10000)/2 = 10000. The flag lets cleanedSalaryText take this reading over the
                // older patterns.
                mixedUnits = true;
                value = (static_cast<double>(lo) * first + static_cast<double>(hi) * highUnit) / 2;
            }
            if (!period()) return std::nullopt;
        } else {
            value = static_cast<double>(text::toFloat(low)) * (lowUnit == 0 ? 1 : lowUnit);
            if (!period()) return std::nullopt;
            // A以上, A以下, A及以上, A及以下, the period before or after.
            const bool also = take('J');
            if (take('I')) {
                if (!take('U') && !take('L')) return std::nullopt;
                if (!period()) return std::nullopt;
            } else if (also) {
                // A 及 without a following 以 fits no form.
                return std::nullopt;
            }
        }
        // ·N薪
        if (take('T')) {
            // Only the shape of the ·N薪 suffix is checked; N never changes the figure.
            if (!digits() || !take('X')) return std::nullopt;
        }
        // Any token left over, such as a second range or a stray unit, rejects the whole text.
        if (i_ != s_.size()) return std::nullopt;
        // Rounding comes before the period conversion, so 150元/天 rounds to 150 and then becomes
        // 150*21.75 = 3262.5.
        float s = static_cast<float>(text::roundNumber(value));
        if (perYear_) s = static_cast<float>(static_cast<double>(s) / 12);
        if (perMonth_ != 1) s = static_cast<float>(static_cast<double>(s) * perMonth_);
        return s;
    }

private:
    bool take(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool digits()
    {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > start;
    }
    bool number(std::string& out)
    {
        const std::size_t start = i_;
        if (!digits()) return false;
        // A '.' must be followed by digits, so "8." fails. A second point, as in 8.5.3, stops the
        // number at "8.5", and the leftover tokens then fail the end check.
        if (take('.') && !digits()) return false;
        out.assign(s_, start, i_ - start);
        return true;
    }
    // The unit's yuan; 0 when none is written.
    double unit()
    {
        if (take('Y')) return 1;
        if (take('Q') || take('k')) return 1000;
        if (take('W')) return 10000;
        return 0;
    }
    // An optional period; false when a second one is written or a '/' names none.
    bool period()
    {
        // No period at all means per month. periodSeen_ makes a second '/' anywhere fail, as in
        // 8千/月以上/月.
        if (!take('/')) return true;
        if (periodSeen_) return false;
        periodSeen_ = true;
        if (take('M')) return true;
        if (take('N')) {
            perYear_ = true;
            return true;
        }
        if (take('D')) {
            // Day and hour rates become monthly rates by fixed factors: 21.75 days or 174 hours to
            // a month.
            perMonth_ = 21.75;
            return true;
        }
        // 小 must be followed by 时; an 'h' alone leaves the text unread.
        if (take('h') && take('t')) {
            perMonth_ = 174;
            return true;
        }
        return false;
    }

    const std::string& s_;
    std::size_t i_ = 0;
    bool periodSeen_ = false;
    bool perYear_ = false;  // divided by 12, as the older pages' rule does it
    // The factor that turns the figure into a monthly one; it stays 1 for monthly and yearly
    // texts.
    double perMonth_ = 1;
};

// The figure of the older pages' two patterns (0 when neither fits).
float patternFigure(RegexMatcher& matcher, const Text& t)
{
    float s;
    // A text holding 以下 takes the one-bound pattern, whose figure is the bound itself. Any other
    // text takes the range pattern, which averages the bounds and scales the result by the high
    // bound's unit only. For 8千-1.2万 that gives (8+1.2)/2*10000 = 46000.
    if (contains(t, kUnder)) {
        matcher.execute(kUnderSalaryPattern, t);
        const float v = text::toFloat(matcher.groupText(1, 1));
        // Any unit group other than 千 counts as 万.
        const double k = matcher.groupText(1, 2) == kThousand.text() ? 1000 : 10000;
        s = static_cast<float>(text::roundNumber(static_cast<double>(v) * k));
        if (matcher.groupText(1, 3) == kYear.text()) s = static_cast<float>(static_cast<double>(s) / 12);
    } else {
        matcher.execute(kRangeSalaryPattern, t);
        const float lo = text::toFloat(matcher.groupText(1, 1));
        const float hi = text::toFloat(matcher.groupText(1, 2));
        const double m = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;
        const double k = matcher.groupText(1, 3) == kThousand.text() ? 1000 : 10000;
        s = static_cast<float>(text::roundNumber(m * k));
        if (matcher.groupText(1, 4) == kYear.text()) s = static_cast<float>(static_cast<double>(s) / 12);
    }
    return s;
}

bool nonZero(float s)
{
    // Figures within 1e-7 of zero count as no salary.
    return std::fabs(static_cast<double>(s)) > 1e-7;
}

Text withoutBlanks(const Text& t)
{
    static const GbkLiteral fullWidthBlank{"　"};
    Text out;
    out.reserve(t.size());
    const Text& wide = fullWidthBlank.text();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x81 && i + 1 < t.size()) {
            if (t.compare(i, 2, wide) != 0) out.append(t, i, 2);
            ++i;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += t[i];
        }
    }
    return out;
}

bool endsWith(const Text& t, const Text& end)
{
    return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
}

// "N年以下" or "N年以内", 经验 after it or not: under N years, so none.
bool underYears(const Text& compact)
{
    // Strips a trailing 经验, then requires the rest to be N followed by 年以下 or 年以内, with N made
    // only of digits and points. So 3年以内经验 gives true, and 年以下 with no N gives false.
    Text t = compact;
    if (endsWith(t, kExperienceWord)) t.resize(t.size() - kExperienceWord.text().size());
    for (const GbkLiteral& under : kUnderYears) {
        if (!endsWith(t, under)) continue;
        const Text n = t.substr(0, t.size() - under.text().size());
        if (n.empty()) return false;
        std::string tokens;
        // N goes through the salary tokenizer so that full-width digits count as well; a unit such
        // as 千 in N fails the digit test below.
        if (!salaryTokens(n, tokens) || tokens.empty()) return false;
        for (char c : tokens) {
            if ((c < '0' || c > '9') && c != '.') return false;
        }
        return true;
    }
    return false;
}

}  // namespace

// Cells in this form are left as they are, so that cleaning a cleaned table changes nothing.
bool isWrittenNumber(std::string_view s, bool* isZero)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    // zero stays true only while every mantissa digit is 0; the exponent digits are checked
    // separately and never clear it.
    bool zero = true;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && digit(s[i])) {
            if (s[i] != '0') zero = false;
            ++i;
        }
        return i > start;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && s[i] == 'e') {
        // The exponent must be exactly "e+" followed by three digits, which the length of 5
        // enforces: 1.25e+006 passes, 1e+6 fails.
        if (s.size() - i != 5 || s[i + 1] != '+') return false;
        for (std::size_t k = i + 2; k < s.size(); ++k) {
            if (!digit(s[k])) return false;
        }
        i = s.size();
    }
    if (i != s.size()) return false;
    if (isZero) *isZero = zero;
    return true;
}

std::optional<float> salaryFormFigure(const Text& cell, bool* mixedUnits)
{
    if (mixedUnits) *mixedUnits = false;
    std::string tokens;
    if (!salaryTokens(cell, tokens)) return std::nullopt;
    bool mixed = false;
    SalaryFormReader reader(tokens);
    const std::optional<float> figure = reader.figure(mixed);
    // mixedUnits is written only when a figure comes out, so a failed read leaves the false set at
    // the top.
    if (figure && mixedUnits) *mixedUnits = mixed;
    return figure;
}

Text cleanedSalaryText(RegexMatcher& matcher, const Text& cell)
{
    bool zero = false;
    // A number that cleaning wrote before is kept as it is, unless it is zero, which empties the
    // cell like any zero figure.
    if (isWrittenNumber(cell, &zero)) return zero ? Text() : cell;
    // The older pages' patterns decide wherever they give a figure, but for a range of two
    // units, which they read with the high bound's unit only (8千-1.2万 is no 46000).
    bool mixed = false;
    const std::optional<float> form = salaryFormFigure(cell, &mixed);
    if (form && mixed) return nonZero(*form) ? text::toText(*form) : Text();
    // Apart from mixed units, the older patterns win whenever they give a nonzero figure; the form
    // reader's figure is used only when they give 0.
    const float old = patternFigure(matcher, cell);
    if (nonZero(old)) return text::toText(old);
    if (form && nonZero(*form)) return text::toText(*form);
    return Text();
}

const Text& defaultExperience()
{
    return kZeroYears.text();
}

Text experienceYears(const Text& cell)
{
    // Empty cells and figures already written pass through; cleanedExperienceText supplies the
    // default for an empty cell.
    if (cell.empty() || isWrittenNumber(cell)) return cell;
    const Text compact = withoutBlanks(cell);
    // The no-experience words are compared against the whole blank-free text, so 不限 matches only
    // when it is the entire cell.
    for (const GbkLiteral& none : kNoExperienceWords) {
        if (compact == none.text()) return "0";
    }
    if (underYears(compact)) return "0";
    // The years are the text before 年: 10年以上经验 gives 10, and 3-4年经验 gives 3-4, whose middle is
    // (3+4)/2 = 3.5.
    Text t = text::textBefore(cell, kYear);
    if (contains(t, kHyphen)) {
        const int lo = text::toInt(text::textBefore(t, kHyphen));
        const int hi = text::toInt(text::textAfter(t, kHyphen));
        t = text::toText((static_cast<double>(lo) + static_cast<double>(hi)) / 2);
    }
    return t;
}

Text cleanedExperienceText(const Text& cell)
{
    // An empty cell reads as 0年经验, which experienceYears turns into "0" by taking the text before
    // 年.
    return experienceYears(cell.empty() ? kZeroYears.text() : cell);
}

Text cityCut(const Text& cell)
{
    return contains(cell, kHyphen) ? text::textBefore(cell, kHyphen) : cell;
}

Text industryCut(const Text& cell)
{
    // Both cuts are of the cell as it is; the cut at "(" is written last, so it wins.
    if (contains(cell, kParen)) return text::textBefore(cell, kParen);
    if (contains(cell, kSlash)) return text::textBefore(cell, kSlash);
    return cell;
}

Text headcountCut(const Text& cell)
{
    // Cells without 人, such as a bare number, stay as they are.
    return contains(cell, kPerson) ? text::textBetween(cell, kRecruit, kPerson) : cell;
}

namespace {

bool isGrade(const Text& t)
{
    // An empty part before the blank counts as a grade, so a title that starts with a blank is not
    // cut to nothing.
    if (t.empty()) return true;
    for (const GbkLiteral& grade : kGrades) {
        if (t == grade.text()) return true;
    }
    for (const Text& grade : kLatinGrades) {
        if (t == grade) return true;
    }
    return false;
}

}  // namespace

Text titleCut(const Text& t)
{
    bool applied = false;
    Text result;
    // Each cutBefore tests the original t, not the previous result, so each later rule that
    // applies overwrites the result. For example, Java开发(高级工程师) is first cut after 师 to
    // Java开发(高级工程师, and the "(" cut then replaces that with Java开发.
    auto cutBefore = [&](const Text& marker, const Text& suffix) {
        if (!contains(t, marker)) return false;
        result = text::textBefore(t, marker) + suffix;
        applied = true;
        return true;
    };
    const Text none;
    cutBefore(kMaster, kMaster);
    cutBefore(kStudent, kStudent);
    cutBefore(kStaff, kStaff);
    cutBefore(kParen, none);
    cutBefore(kHyphen, none);
    cutBefore(kFullWidthParen, none);
    // The blank cut runs only when neither '/' nor '*' applies; the short-circuit also means '*'
    // is tested only when '/' does not apply.
    if (!cutBefore(kSlash, none) && !cutBefore(kStar, none) && contains(t, kSpace)) {
        // Only where the part before the blank can stand as a title.
        const Text before = text::textBefore(t, kSpace);
        if (!isGrade(before)) {
            result = before;
            applied = true;
        }
    }
    // The backslash cut comes last, so whenever it applies it overrides every other cut, the blank
    // cut included.
    cutBefore(kBackslash, none);
    return applied ? result : t;
}
