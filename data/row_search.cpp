#include "data/row_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

bool isAsciiLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

unsigned char lowerAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Whether offset lies on a character's first byte of cell. The byte after one below 0x80 always
// does (that byte ends a character: it is one, or the second byte of one), and the bytes of 0x80
// or more after it pair up (each leads a two-byte character), so only that run is looked at: a
// match deep inside a cell of megabytes costs no walk from the cell's start.
bool startsCharacter(std::string_view cell, std::size_t offset)
{
    std::size_t k = offset;
    while (k > 0 && static_cast<unsigned char>(cell[k - 1]) >= 0x80) --k;
    return (offset - k) % 2 == 0;
}

}  // namespace

RowSearch::RowSearch(std::string_view needle) : needle_(needle), fold_(needle.size(), 0)
{
    for (std::size_t i = 0; i < needle_.size(); ++i) {
        const auto c = static_cast<unsigned char>(needle_[i]);
        if (c >= 0x80) {
            ++i;  // the second byte of a two-byte character matches only itself
        } else if (isAsciiLetter(c)) {
            fold_[i] = 1;
            needle_[i] = static_cast<char>(lowerAscii(c));
        }
    }
}

bool RowSearch::matches(const JobTable& table, int row) const
{
    return matchesFrom(table, row, 0, SIZE_MAX);
}

bool RowSearch::matchesFrom(const JobTable& table, int row, std::size_t fromOffset, std::size_t toOffset) const
{
    const std::size_t n = needle_.size();
    if (n == 0) return fromOffset == 0;
    const std::string_view bytes = table.rowView(row);
    if (bytes.size() < n || toOffset == 0) return false;
    // The last place a match may start, within the range asked about.
    const std::size_t lastOffset = std::min(bytes.size() - n, toOffset - 1);
    if (fromOffset > lastOffset) return false;
    const auto first = static_cast<unsigned char>(needle_[0]);
    const bool firstFolds = fold_[0] != 0;
    const unsigned char firstUpper = firstFolds ? static_cast<unsigned char>(first - ('a' - 'A')) : first;
    const char* const begin = bytes.data();
    const char* const last = begin + lastOffset;
    const char* from = begin + fromOffset;
    while (from <= last) {
        // The next place holding the needle's first byte (in either case).
        const char* at = static_cast<const char*>(std::memchr(from, first, static_cast<std::size_t>(last - from) + 1));
        if (firstFolds) {
            const char* end = at ? at : last + 1;
            if (const void* upper = std::memchr(from, firstUpper, static_cast<std::size_t>(end - from)))
                at = static_cast<const char*>(upper);
        }
        if (!at) return false;
        bool equal = true;
        for (std::size_t i = 1; i < n && equal; ++i) {
            const auto c = static_cast<unsigned char>(at[i]);
            equal = (fold_[i] ? lowerAscii(c) : c) == static_cast<unsigned char>(needle_[i]);
        }
        if (equal) {
            // The match must lie inside one cell and start on a character: a byte below 0x80
            // never begins a two-byte character, so after one (or at a cell's start) it does.
            const std::size_t offset = static_cast<std::size_t>(at - begin);
            std::uint32_t ends[JobTable::kColumnCount];
            table.cellEnds(row, ends);
            std::size_t cellStart = 0;
            for (int c = 0; c < JobTable::kColumnCount; ++c) {
                if (offset < ends[c]) {
                    if (offset + n <= ends[c] &&
                        (offset == cellStart || static_cast<unsigned char>(at[-1]) < 0x80 ||
                         startsCharacter(bytes.substr(cellStart, ends[c] - cellStart), offset - cellStart)))
                        return true;
                    break;
                }
                cellStart = ends[c];
            }
        }
        from = at + 1;
    }
    return false;
}

std::vector<std::uint32_t> RowSearch::matchingRows(const JobTable& table, const std::vector<std::uint32_t>* among,
                                                   int threads, int parallelFrom) const
{
    const int count = among ? static_cast<int>(among->size()) : table.rowCount();
    const int parts = count < parallelFrom ? 1 : std::clamp(threads, 1, std::max(count, 1));
    std::vector<std::vector<std::uint32_t>> found(static_cast<std::size_t>(parts));
    // Part p looks at [count * p / parts, count * (p + 1) / parts): together every row, once.
    auto searchPart = [&](int part) {
        const int from = static_cast<int>(static_cast<long long>(count) * part / parts);
        const int to = static_cast<int>(static_cast<long long>(count) * (part + 1) / parts);
        std::vector<std::uint32_t> rows;  // its own, so the threads share no cache line
        for (int i = from; i < to; ++i) {
            const int r = among ? static_cast<int>((*among)[static_cast<std::size_t>(i)]) : i;
            if (matches(table, r)) rows.push_back(static_cast<std::uint32_t>(r));
        }
        found[static_cast<std::size_t>(part)] = std::move(rows);
    };
    std::vector<std::thread> helpers;
    for (int part = 1; part < parts; ++part) helpers.emplace_back(searchPart, part);
    searchPart(0);
    for (std::thread& helper : helpers) helper.join();
    std::vector<std::uint32_t> rows = std::move(found[0]);
    for (int part = 1; part < parts; ++part) rows.insert(rows.end(), found[part].begin(), found[part].end());
    return rows;
}
