#include "text/regex_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "text/gbk_codec.h"
#include "text/gbk_codec_internal.h"
#include "text/gbk_literal.h"

namespace {

// Backtracking budget of one starting point, counted afresh at each: a posting of a result page
// needs a few hundred steps, so real pages stay far below it, and a starting point the engine
// gives up on costs well under a millisecond (JIT), twice over since it is looked for again.
constexpr uint32_t kMatchLimit = 100'000;
// Interpreter recursion depth and heap (the JIT ignores them; it has its own stack below).
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT's own stack: starts small, may grow to this size, then the run fails.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;
// What the GBK conversion reads bytes that are not valid GBK as.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// Callers write a double quote inside a pattern as "#引号" when asked to.
const GbkLiteral kQuoteEscape{"#引号"};
const Text kDoubleQuote = "\"";

constexpr uint32_t kUnset = std::numeric_limits<uint32_t>::max();

// One engine call tries at most this many starting points, so that a run can be interrupted
// between calls and a starting point the engine gives up on is looked for among few.
constexpr PCRE2_SIZE kSliceUnits = 8192;
// Starting points a run may skip: a few, and one more per this many units of the subject.
constexpr size_t kSkipsAllowed = 16;
constexpr size_t kUnitsPerSkip = 1024;

// Compiled patterns kept per thread: the crawl runs the same few patterns over every page,
// and compiling plus JIT-compiling the posting pattern costs about as much as matching a page.
constexpr size_t kCompiledPatternsKept = 8;

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline PCRE2_SPTR16 sptr(const std::u16string& s)
{
    return reinterpret_cast<PCRE2_SPTR16>(s.data());
}

using CodePtr = std::shared_ptr<pcre2_code>;
using Clock = std::chrono::steady_clock;

// The engine gave up on a starting point: too much backtracking, recursion or memory.
inline bool isLimitReached(int rc)
{
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// The first unit at or after u that starts a character (u itself unless it is the second half
// of a surrogate pair).
inline PCRE2_SIZE characterStart(const std::u16string& s, PCRE2_SIZE u)
{
    return (u < s.size() && (s[u] & 0xFC00) == 0xDC00) ? u + 1 : u;
}

// What the matchers of one thread share: the limits, the JIT's stack (matchers of a thread
// never match at the same time) and the recently compiled patterns.
class ThreadEngine {
public:
    ThreadEngine()
    {
        compileContext_ = pcre2_compile_context_create(nullptr);
        if (compileContext_) pcre2_set_newline(compileContext_, PCRE2_NEWLINE_LF);  // "." takes CR
        matchContext_ = pcre2_match_context_create(nullptr);
        if (matchContext_) {
            pcre2_set_match_limit(matchContext_, kMatchLimit);
            pcre2_set_depth_limit(matchContext_, kDepthLimit);
            pcre2_set_heap_limit(matchContext_, kHeapLimitKiB);
            jitStack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
            if (jitStack_) pcre2_jit_stack_assign(matchContext_, nullptr, jitStack_);
        }
    }
    ~ThreadEngine()
    {
        cache_.clear();
        if (matchContext_) pcre2_match_context_free(matchContext_);
        if (jitStack_) pcre2_jit_stack_free(jitStack_);
        if (compileContext_) pcre2_compile_context_free(compileContext_);
    }
    ThreadEngine(const ThreadEngine&) = delete;
    ThreadEngine& operator=(const ThreadEngine&) = delete;

    pcre2_match_context* matchContext() const { return matchContext_; }

    // The compiled (and, where the JIT is available, JIT-compiled) pattern; null when invalid.
    // jitOptions: PCRE2_JIT_COMPLETE, with PCRE2_JIT_PARTIAL_HARD for runs over the beginning of a
    // text (a pattern compiled with both serves either run).
    // The pattern is looked up as the GBK text it was given in, and converted only to compile it.
    CodePtr compile(const Text& pattern, uint32_t options, uint32_t jitOptions = PCRE2_JIT_COMPLETE)
    {
        for (size_t i = 0; i < cache_.size(); ++i) {
            if (cache_[i].options == options && (cache_[i].jitOptions & jitOptions) == jitOptions &&
                cache_[i].pattern == pattern) {
                if (i != 0) std::rotate(cache_.begin(), cache_.begin() + i, cache_.begin() + i + 1);
                return cache_.front().code;
            }
        }
        if (!compileContext_ || !matchContext_) return nullptr;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        // Our own conversion only produces well-formed UTF-16, so PCRE2 need not check it.
        const std::u16string pattern16 = text::toUtf16(pattern);
        pcre2_code* raw =
            pcre2_compile(sptr(pattern16), pattern16.size(), options, &error, &errorOffset, compileContext_);
        if (!raw) return nullptr;
        pcre2_jit_compile(raw, jitOptions);  // without the JIT the interpreter runs
        CodePtr code(raw, pcre2_code_free);
        // The same pattern compiled for other runs goes: this one serves them too.
        cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                                    [&](const Entry& e) { return e.options == options && e.pattern == pattern; }),
                     cache_.end());
        if (cache_.size() == kCompiledPatternsKept) cache_.pop_back();
        cache_.insert(cache_.begin(), Entry{pattern, options, jitOptions, code});
        return code;
    }

private:
    struct Entry {
        Text pattern;
        uint32_t options;
        uint32_t jitOptions;
        CodePtr code;
    };
    pcre2_compile_context* compileContext_ = nullptr;
    pcre2_match_context* matchContext_ = nullptr;
    pcre2_jit_stack* jitStack_ = nullptr;
    std::vector<Entry> cache_;
};

ThreadEngine& threadEngine()
{
    thread_local ThreadEngine engine;
    return engine;
}

}  // namespace

struct RegexSubject::Converted {
    Text gbk;
    std::u16string utf16;
    // GBK byte offset of every kUtf16CheckpointStride-th unit of utf16.
    std::vector<uint32_t> checkpoints;
};

RegexSubject::RegexSubject() : RegexSubject(std::string_view())
{
}

RegexSubject::RegexSubject(std::string_view gbk)
{
    assign(gbk);
}

void RegexSubject::assign(std::string_view gbk)
{
    if (!converted_ || converted_.use_count() != 1) converted_ = std::make_shared<Converted>();
    converted_->gbk.assign(gbk);
    text::toUtf16(converted_->gbk, converted_->utf16, converted_->checkpoints);
}

void RegexSubject::append(std::string_view gbk)
{
    // A matcher holding a share keeps the text it ran over.
    if (converted_.use_count() != 1) converted_ = std::make_shared<Converted>(*converted_);
    const std::size_t decoded = converted_->gbk.size();
    converted_->gbk.append(gbk);
    text::appendUtf16(gbk, decoded, converted_->utf16, converted_->checkpoints);
}

std::size_t RegexSubject::pieceEnd(std::string_view gbk, std::size_t at)
{
    if (at >= gbk.size()) return gbk.size();
    const std::size_t tag = gbk.find('<', at);
    return tag == std::string_view::npos ? gbk.size() : tag;
}

const Text& RegexSubject::text() const
{
    return converted_->gbk;
}

struct RegexMatcher::State {
    bool executed = false;   // an execute() happened (pattern() then reports it)
    bool succeeded = false;  // the last run produced a match collection
    bool partial = false;    // the last run skipped starting points the engine gave up on
    bool global = true;
    bool beginningOnly = false;  // the subject is the beginning of a longer text
    bool endReached = false;     // such a run reached the subject's end undecided
    Text pattern;  // after quote-escape replacement
    RegexSubject subject;
    CodePtr code;  // null before a run and after a failed one
    uint32_t captureCount = 0;
    // Per match, (captureCount + 1) start/end pairs in UTF-16 units; kUnset for a group that
    // did not take part.
    std::vector<uint32_t> offsets;
    size_t matches = 0;

    std::function<bool()> yield;
    Clock::duration yieldEvery{};
    Clock::time_point lastYield;

    const Text& gbk() const { return subject.converted_->gbk; }
    const std::u16string& utf16() const { return subject.converted_->utf16; }

    void clear()
    {
        code.reset();
        succeeded = false;
        partial = false;
        endReached = false;
        captureCount = 0;
        offsets.clear();
        matches = 0;
    }

    // Pair index of group g (0 = whole match) of match m (0-based), or nullptr when absent.
    const uint32_t* pairOf(int match, int group) const
    {
        if (!succeeded || match < 1 || static_cast<size_t>(match) > matches || group < 0 ||
            static_cast<uint32_t>(group) > captureCount)
            return nullptr;
        const size_t stride = 2 * (static_cast<size_t>(captureCount) + 1);
        const uint32_t* pair = offsets.data() + (static_cast<size_t>(match) - 1) * stride + 2 * group;
        if (pair[0] == kUnset) return nullptr;
        return pair;
    }

    // The GBK byte offset where UTF-16 unit u of the subject starts (the subject's length for
    // the end).
    size_t byteOffset(uint32_t u) const
    {
        const RegexSubject::Converted& c = *subject.converted_;
        if (u >= c.utf16.size()) return c.gbk.size();
        size_t b = c.checkpoints[u / text::kUtf16CheckpointStride];
        for (uint32_t k = u % text::kUtf16CheckpointStride; k > 0; --k) b += text::gbkUnitBytes(c.gbk, b);
        return b;
    }

    // The text of a UTF-16 range of the subject as GBK. For valid GBK that is the subject's own
    // bytes, cut without a conversion. Bytes that were not valid GBK were read as U+FFFD; such
    // a range is converted back instead, so they come out as "?": a text handed on from here
    // (a table cell, say) is always whole GBK characters, and a stray lead byte at its end
    // cannot join with whatever is written after it.
    Text textOf(const uint32_t* pair, int* position) const
    {
        if (!pair) {
            if (position) *position = -2;
            return Text();
        }
        const size_t begin = byteOffset(pair[0]);
        const size_t end = pair[1] <= pair[0] ? begin : byteOffset(pair[1]);
        if (position) *position = static_cast<int>(begin);
        if (pair[1] > pair[0]) {
            const std::u16string_view units(utf16().data() + pair[0], pair[1] - pair[0]);
            if (units.find(kReplacementCharacter) != std::u16string_view::npos) return text::fromUtf16(units);
        }
        return gbk().substr(begin, end - begin);
    }

    // Appends the replacement text for match m (1-based, bytes begin .. end of the subject):
    // $1 .. $99 a group ("" when it did not take part; two digits only when that group exists),
    // $0 and $& the match, $` the subject before it, $' the subject after it, $$ one dollar.
    // Any other dollar, a reference to a group the pattern does not have included, stays as
    // written.
    void appendReplacement(Text& out, const Text& replacement, int m, size_t begin, size_t end) const
    {
        const size_t n = replacement.size();
        size_t i = 0;
        while (i < n) {
            const char c = replacement[i];
            const char next = i + 1 < n ? replacement[i + 1] : '\0';
            if (c != '$' || i + 1 >= n) {
                out.push_back(c);
                ++i;
            } else if (next == '$') {
                out.push_back('$');
                i += 2;
            } else if (next == '&') {
                out.append(gbk(), begin, end - begin);
                i += 2;
            } else if (next == '`') {
                out.append(gbk(), 0, begin);
                i += 2;
            } else if (next == '\'') {
                out.append(gbk(), end, Text::npos);
                i += 2;
            } else if (isDigit(next)) {
                const uint32_t one = static_cast<uint32_t>(next - '0');
                const bool hasSecond = i + 2 < n && isDigit(replacement[i + 2]);
                const uint32_t two = hasSecond ? one * 10 + static_cast<uint32_t>(replacement[i + 2] - '0') : 0;
                if (hasSecond && two >= 1 && two <= captureCount) {
                    out.append(textOf(pairOf(m, static_cast<int>(two)), nullptr));
                    i += 3;
                } else if (one <= captureCount) {
                    out.append(one == 0 ? gbk().substr(begin, end - begin)
                                        : textOf(pairOf(m, static_cast<int>(one)), nullptr));
                    i += 2;
                } else {
                    out.push_back(c);
                    ++i;
                }
            } else {
                out.push_back(c);
                ++i;
            }
        }
    }

    // False when the run must end because yield said so.
    bool mayGoOn()
    {
        if (!yield) return true;
        // Offered every turn, the turn needs no clock here (the one who takes it keeps time).
        if (yieldEvery <= Clock::duration::zero()) return yield();
        if (Clock::now() - lastYield < yieldEvery) return true;
        const bool goOn = yield();
        lastYield = Clock::now();
        return goOn;
    }

    // One engine call from start that may begin a match at lastStart at the latest.
    int matchFrom(PCRE2_SIZE start, PCRE2_SIZE lastStart, uint32_t options, pcre2_match_data* md,
                  pcre2_match_context* matchContext) const
    {
        pcre2_set_offset_limit(matchContext, lastStart);
        if (beginningOnly) options |= PCRE2_PARTIAL_HARD;
        return pcre2_match(code.get(), sptr(utf16()), utf16().size(), start, options | PCRE2_NO_UTF_CHECK, md,
                           matchContext);
    }

    // Runs the compiled pattern over the whole subject, collecting all non-overlapping matches
    // (or the first one), a piece of starting points at a time. False when matching failed for
    // another reason than a starting point the engine gave up on, or when yield ended the run.
    bool collect(pcre2_match_data* md, pcre2_match_context* matchContext)
    {
        const std::u16string& s = utf16();
        const PCRE2_SIZE length = s.size();
        size_t skipsLeft = kSkipsAllowed + length / kUnitsPerSkip;
        PCRE2_SIZE start = 0;
        uint32_t options = 0;
        const size_t pairs = static_cast<size_t>(captureCount) + 1;
        if (yield && yieldEvery > Clock::duration::zero()) lastYield = Clock::now();
        while (start <= length) {
            if (!mayGoOn()) return false;
            const PCRE2_SIZE lastStart = std::min(length, start + kSliceUnits - 1);
            int rc = matchFrom(start, lastStart, options, md, matchContext);
            if (isLimitReached(rc) && beginningOnly) {
                // Whether the whole text would skip the same starting point is not known here:
                // undecided, the whole text decides.
                endReached = true;
                return true;
            }
            if (isLimitReached(rc)) {
                // Every starting point before the one the engine gave up on failed within the
                // limit: find that one by trying them one at a time, and skip it.
                PCRE2_SIZE at = start;
                for (;;) {
                    rc = matchFrom(at, at, at == start ? options : 0, md, matchContext);
                    if (rc != PCRE2_ERROR_NOMATCH || at >= lastStart) break;
                    at = characterStart(s, at + 1);
                }
                if (isLimitReached(rc)) {
                    partial = true;
                    if (skipsLeft == 0) break;  // the rest stays unread
                    --skipsLeft;
                    options = 0;
                    start = characterStart(s, at + 1);
                    continue;
                }
                if (rc == PCRE2_ERROR_NOMATCH) {  // not met again: go on after the piece
                    options = 0;
                    start = characterStart(s, lastStart + 1);
                    continue;
                }
            }
            if (rc == PCRE2_ERROR_PARTIAL) {
                // The beginning of a text ended where a match could still go on: undecided.
                endReached = true;
                return true;
            }
            if (rc == PCRE2_ERROR_NOMATCH) {
                // After an empty match: no non-empty match at this point, step one character on.
                // Otherwise nothing starts in this piece: go on after it (past the end after the
                // last one).
                start = characterStart(s, options != 0 ? start + 1 : lastStart + 1);
                options = 0;
                continue;
            }
            if (rc < 0) return false;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            for (size_t k = 0; k < pairs; ++k) {
                const bool set = static_cast<size_t>(rc) > k && ov[2 * k] != PCRE2_UNSET;
                offsets.push_back(set ? static_cast<uint32_t>(ov[2 * k]) : kUnset);
                offsets.push_back(set ? static_cast<uint32_t>(ov[2 * k + 1]) : kUnset);
            }
            ++matches;
            if (!global) break;
            // \K can end a match before its start; never move backwards.
            const PCRE2_SIZE end = ov[1] > ov[0] ? ov[1] : ov[0];
            options = (end == ov[0]) ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
            start = end;
            if (start == length && options != 0) break;  // an empty match at the very end
        }
        return true;
    }

    // execute() over the subject already in place.
    bool run(const Text& patternText, bool caseSensitive, bool multiLine, bool globalRun, bool quoteEscapes)
    {
        clear();
        executed = true;
        global = globalRun;
        pattern = quoteEscapes ? text::replace(patternText, kQuoteEscape, kDoubleQuote, 1, -1, true) : patternText;

        uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_USE_OFFSET_LIMIT;
        if (!caseSensitive) options |= PCRE2_CASELESS;
        if (multiLine) options |= PCRE2_MULTILINE;
        ThreadEngine& engine = threadEngine();
        code = engine.compile(pattern, options,
                              beginningOnly ? (PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) : PCRE2_JIT_COMPLETE);
        if (!code) return false;
        pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &captureCount);

        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code.get(), nullptr);
        if (!md) {
            clear();
            return false;
        }
        const bool ok = collect(md, engine.matchContext());
        pcre2_match_data_free(md);
        if (!ok) {
            clear();  // a failed or ended run leaves no matches
            return false;
        }
        succeeded = true;
        return true;
    }
};

RegexMatcher::RegexMatcher() : state_(std::make_unique<State>())
{
}
RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::execute(const Text& pattern, const Text& subject, bool caseSensitive, bool multiLine, bool global,
                           bool quoteEscapes)
{
    // The matcher's own subject storage serves run after run.
    state_->subject.assign(subject);
    return state_->run(pattern, caseSensitive, multiLine, global, quoteEscapes);
}

bool RegexMatcher::execute(const Text& pattern, const RegexSubject& subject, bool caseSensitive, bool multiLine,
                           bool global, bool quoteEscapes)
{
    state_->subject = subject;
    return state_->run(pattern, caseSensitive, multiLine, global, quoteEscapes);
}

bool RegexMatcher::executeFirstOfBeginning(const Text& pattern, const RegexSubject& beginning, bool caseSensitive,
                                           bool multiLine)
{
    state_->subject = beginning;
    state_->beginningOnly = true;
    const bool ok = state_->run(pattern, caseSensitive, multiLine, false, false);
    state_->beginningOnly = false;
    return ok;
}

bool RegexMatcher::needsMoreText() const
{
    return state_->succeeded && state_->endReached;
}

bool RegexMatcher::partial() const
{
    return state_->succeeded && state_->partial;
}

void RegexMatcher::setYield(std::function<bool()> yield, std::chrono::milliseconds every)
{
    state_->yield = std::move(yield);
    state_->yieldEvery = every;
}

Text RegexMatcher::pattern() const
{
    return state_->executed ? state_->pattern : Text();
}

Text RegexMatcher::replace(const Text& replacement) const
{
    const State& st = *state_;
    if (!st.succeeded) return Text();
    const Text& subject = st.gbk();
    Text out;
    out.reserve(subject.size());
    size_t copied = 0;  // subject[0 .. copied) is already in out
    for (size_t i = 1; i <= st.matches; ++i) {
        const uint32_t* whole = st.pairOf(static_cast<int>(i), 0);
        const size_t begin = std::max(copied, st.byteOffset(whole[0]));
        const size_t end = std::max(begin, st.byteOffset(whole[1]));
        out.append(subject, copied, begin - copied);
        st.appendReplacement(out, replacement, static_cast<int>(i), begin, end);
        copied = end;
    }
    out.append(subject, copied, Text::npos);
    return out;
}

int RegexMatcher::matchCount() const
{
    return state_->succeeded ? static_cast<int>(state_->matches) : 0;
}

Text RegexMatcher::matchText(int match, int* position) const
{
    return state_->textOf(state_->pairOf(match, 0), position);
}

Text RegexMatcher::groupText(int match, int group, int* position) const
{
    if (group < 1) {
        if (position) *position = -2;
        return Text();
    }
    return state_->textOf(state_->pairOf(match, group), position);
}

int RegexMatcher::groupCount() const
{
    return state_->succeeded && state_->matches > 0 ? static_cast<int>(state_->captureCount) : 0;
}
