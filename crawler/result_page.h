#pragma once
// What a search-result page holds: its postings and the number of result pages, whichever of the
// site's page shapes it has. A page is read by what it holds:
//  - the older markup, one block per posting (a "t2", "t3", "t4" and "t5" span after the
//    posting link), with any line ends, white space between and inside the tags, attributes on
//    the posting link (onmousedown="jobview('…')") and tags in the title cell;
//  - postings as JSON in "window.__SEARCH_RESULT__ = {…}" (search_json.h).
// Markup laid out exactly as the site laid it out in its time gives each cell exactly what the
// posting pattern captures; character references are decoded in every cell.

#include <vector>

#include "crawler/posting_facts.h"
#include "text/regex_matcher.h"

// The tolerant form of the posting pattern: the same nine groups, read across any layout.
extern const std::string_view ListItemLayoutPattern;

struct ResultPageRead {
    enum class Shape {
        markup,        // the older markup (possibly without postings: an empty result)
        searchResult,  // the JSON object
        unrecognised,  // neither, or posting blocks none of which could be read
    };
    Shape shape = Shape::unrecognised;
    std::vector<PostingCells> postings;
    // The matcher gave up on part of the page (see RegexMatcher::partial).
    bool partial = false;
    // The matcher's yield asked to end the reading; nothing else is set.
    bool stopped = false;
};

// The postings of a page, in page order. The matcher's yield (if any) is kept.
ResultPageRead readResultPostings(RegexMatcher& matcher, const RegexSubject& page);

struct PageCountRead {
    // The page said how many result pages there are.
    bool found = false;
    int pages = 0;
    bool stopped = false;
};

// total_page of the JSON object when the page holds one, else "共<n>页" (blanks allowed around the
// number).
PageCountRead readPageCount(RegexMatcher& matcher, const RegexSubject& page);
