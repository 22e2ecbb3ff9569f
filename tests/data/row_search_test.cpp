// The row search: which rows hold a text, on one thread and split among several, against a
// plain one-thread oracle.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/row_search.h"
#include "table_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// The oracle: every cell decoded into characters (one byte, or two from a byte of 0x80 on),
// the needle looked for at every character start, ASCII letters compared lowered.
bool oracleMatches(const JobTable& table, int row, const std::string& needle)
{
    if (needle.empty()) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (int column = 0; column < JobTable::kColumnCount; ++column) {
        const std::string cell = table.cellText(row, column);
        for (std::size_t at = 0; at < cell.size();) {
            bool equal = at + needle.size() <= cell.size();
            for (std::size_t i = 0; equal && i < needle.size(); ++i) {
                const bool ascii = static_cast<unsigned char>(needle[i]) < 0x80 &&
                                   (i == 0 || static_cast<unsigned char>(needle[i - 1]) < 0x80 ||
                                    (i >= 2 && static_cast<unsigned char>(needle[i - 2]) >= 0x80));
                equal = ascii ? lower(cell[at + i]) == lower(needle[i]) : cell[at + i] == needle[i];
            }
            if (equal) return true;
            at += static_cast<unsigned char>(cell[at]) >= 0x80 && at + 1 < cell.size() ? 2 : 1;
        }
    }
    return false;
}

JobTable& sampleTable()
{
    static JobTable table;
    if (table.rowCount() == 0) {
        const std::vector<Utf8Row> rows = {
            {"Java开发", "8千"},    {"", "", "青岛软件"},   {"java"},          {"JAVA", "", "", "", "济南"},
            {"软件测试"},          {"", "", "", "", "", "", "", "", "https://jobs.51job.com/a"},
            {"件软"},              {"jav", "a"},           {},                {"C++", "jAvA工程师"},
            {"", "软", "件"},      {"Python"},             {"青岛-市南区"},   {"嘉"},
        };
        for (const Utf8Row& row : rows) addRow(table, row);
    }
    return table;
}

TEST(RowSearch, MatchesWhatTheOracleMatchesOnOneThreadAndSplit)
{
    const JobTable& table = sampleTable();
    for (const std::string needle : {"java", "JAVA", "软件", "件", "a", "jav", "青岛", "-", "51JOB", "", "x",
                                     "\xbc\xce" /* 嘉: GBK 0xBCCE */, "\xce"}) {
        const Text gbkNeedle = needle.size() && static_cast<unsigned char>(needle[0]) >= 0x80 ? needle : gbk(needle);
        std::vector<std::uint32_t> expected;
        for (int row = 0; row < table.rowCount(); ++row) {
            if (oracleMatches(table, row, gbkNeedle)) expected.push_back(static_cast<std::uint32_t>(row));
        }
        const RowSearch search(gbkNeedle);
        // A row searched a piece of its bytes at a time finds what the whole row search finds.
        for (const std::size_t piece : {1, 2, 3, 7}) {
            std::vector<std::uint32_t> pieced;
            for (int row = 0; row < table.rowCount(); ++row) {
                const std::size_t size = std::max<std::size_t>(table.rowView(row).size(), 1);
                for (std::size_t from = 0; from < size; from += piece) {
                    if (search.matchesFrom(table, row, from, from + piece)) {
                        pieced.push_back(static_cast<std::uint32_t>(row));
                        break;
                    }
                }
            }
            EXPECT_EQ(pieced, expected) << needle << " in pieces of " << piece;
        }
        for (int threads = 1; threads <= 5; ++threads) {
            for (const int parallelFrom : {0, 5, table.rowCount(), table.rowCount() + 1}) {
                EXPECT_EQ(search.matchingRows(table, nullptr, threads, parallelFrom), expected)
                    << needle << " threads " << threads << " from " << parallelFrom;
            }
        }
    }
}

TEST(RowSearch, AmongGivenRowsKeepsTheirOrderWhenSplit)
{
    const JobTable& table = sampleTable();
    const RowSearch search(gbk("软"));
    const std::vector<std::uint32_t> among{10, 6, 4, 1, 0, 13};
    for (int threads = 1; threads <= 7; ++threads) {
        EXPECT_EQ(search.matchingRows(table, &among, threads, 0), (std::vector<std::uint32_t>{10, 6, 4, 1}))
            << threads;
    }
    const std::vector<std::uint32_t> none;
    EXPECT_TRUE(search.matchingRows(table, &none, 4, 0).empty());
}

TEST(RowSearch, AMatchStaysInsideOneCellAndOnACharacter)
{
    const JobTable& table = sampleTable();
    // "jav" + "a" in two cells, "软" + "件" in two cells, and 嘉 (BC CE) never matches the CE
    // byte that would start a character inside it.
    EXPECT_FALSE(RowSearch(gbk("java")).matches(table, 7));
    EXPECT_FALSE(RowSearch(gbk("软件")).matches(table, 10));
    EXPECT_FALSE(RowSearch("\xce").matches(table, 13));
    EXPECT_TRUE(RowSearch("\xbc\xce").matches(table, 13));
}

}  // namespace
