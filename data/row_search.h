#pragma once
// RowSearch: which rows of a JobTable hold a text.
//
// A row matches when one of its cells contains the text, compared as GBK characters: a match lies
// inside one cell and never starts inside a two-byte character; ASCII letters match in either
// case, every other byte only itself. The empty text matches every row.
//
// matchingRows searches a large table in parts on several threads while the calling thread
// waits for them; the table must not change meanwhile (the parts only read it). The thread count
// and the row count from which the search is split are the caller's, so small tests reach the
// split.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_table.h"

class RowSearch {
public:
    // needle: GBK.
    explicit RowSearch(std::string_view needle);

    bool matches(const JobTable& table, int row) const;
    // Whether a match starts at a byte offset in [fromOffset, toOffset) of the row's bytes
    // (JobTable::rowView): a row of huge cells can be searched a piece at a time. The empty text
    // matches at offset 0.
    bool matchesFrom(const JobTable& table, int row, std::size_t fromOffset, std::size_t toOffset) const;

    // The rows matching, in table order; or those of *among that match, in among's order. With
    // count rows to look at, count >= parallelFrom splits them among threads (at least one).
    std::vector<std::uint32_t> matchingRows(const JobTable& table, const std::vector<std::uint32_t>* among,
                                            int threads, int parallelFrom) const;

private:
    std::string needle_;      // ASCII letters lowered where they fold
    std::vector<char> fold_;  // per needle byte: an ASCII letter of one byte, either case matches
};
