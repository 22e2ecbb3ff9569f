#pragma once
// RegexMatcher: runs a regular expression over a GBK text and gives 1-based access to the
// matches and their groups.
//
// The subject is matched as characters (UTF-16), so "." is one Chinese character. Defaults:
// case-insensitive, multi-line, global. "." matches anything but a line feed; \d and \w are
// ASCII only. Failures are values: an invalid pattern makes execute() return false, after which
// matchCount() is 0 and every text is empty. Reading operations always refer to the last
// execute().
//
// Hostile subjects: the engine gives up on a starting point where the pattern backtracks beyond
// its limit; the run skips past that point and goes on, so every match elsewhere is still found,
// and partial() tells that some of the subject could not be read. A run skips at most one such
// point per 1024 characters of the subject (and 16 more) and leaves the rest unread after that.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "text/text.h"

// A subject converted once for any number of runs (the detail crawl reads four patterns from one
// page). A matcher keeps a share of the subject it ran over until its next run or its end. Used
// on one thread, like the matchers that read it.
class RegexSubject {
public:
    RegexSubject();  // the empty text
    explicit RegexSubject(std::string_view gbk);

    // Converts a new text. The storage of the old one is reused unless a matcher still holds a
    // share of it, so a crawl that keeps one subject for all its pages allocates once.
    void assign(std::string_view gbk);
    // Adds more text after the text held, converting only the added part. It must begin where a
    // character may begin after the text held: before an ASCII byte below 0x40 ("<", a blank),
    // which never ends a two-byte character.
    void append(std::string_view gbk);
    // Where a text read a piece at a time may be cut at or after at, for append: before the
    // first "<" there (pages have one every few bytes); the text's size when there is none.
    static std::size_t pieceEnd(std::string_view gbk, std::size_t at);
    const Text& text() const;

private:
    friend class RegexMatcher;
    struct Converted;
    std::shared_ptr<Converted> converted_;
};

class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // True when the run produced a match collection (possibly empty).
    bool execute(const Text& pattern, const Text& subject, bool caseSensitive = false, bool multiLine = true,
                 bool global = true, bool quoteEscapes = false);
    // The same over a subject converted beforehand; the matcher keeps a share of it.
    bool execute(const Text& pattern, const RegexSubject& subject, bool caseSensitive = false, bool multiLine = true,
                 bool global = true, bool quoteEscapes = false);
    // As execute() for the first match only, over a subject that is the beginning of a longer
    // text: a match is reported only when the text after the subject cannot change it. When the
    // run reached the subject's end while a match could still go on there, it reports none and
    // needsMoreText() is true; the caller then runs again over more of the text.
    bool executeFirstOfBeginning(const Text& pattern, const RegexSubject& beginning, bool caseSensitive = false,
                                 bool multiLine = true);
    // True when the last run was such a run and reached its subject's end undecided.
    bool needsMoreText() const;
    // True when the last run skipped part of its subject (see above).
    bool partial() const;

    // For runs long enough to be felt by whoever waits on them: during a run, yield is called
    // between pieces of matching (a piece tries at most 8192 starting points, and stops at one
    // that reaches the engine's limit) once `every` has passed since the run began or since yield last returned. When
    // yield returns false the run ends there: execute() returns false and nothing is read, as after a failed run. An
    // empty yield (the default) is never called.
    void setYield(std::function<bool()> yield, std::chrono::milliseconds every);

    // The pattern of the last execute() after any quote-escape replacement; "" before one.
    Text pattern() const;
    // The subject with the matches of the last run replaced (all of them, or the first when it
    // was not global). In the replacement $1 .. $99 stand for groups, $& (or $0) for the match,
    // $` and $' for the subject before and after it, $$ for a dollar; any other dollar is kept.
    // "" after a failed run or before the first.
    Text replace(const Text& replacement) const;
    int matchCount() const;
    // position, when asked for: the 0-based byte offset in the subject of the returned text's
    // start, -2 when there is none.
    Text matchText(int match, int* position = nullptr) const;
    Text groupText(int match, int group, int* position = nullptr) const;
    // Capturing groups of the last pattern; 0 when there was no first match.
    int groupCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
