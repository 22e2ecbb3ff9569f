/*
 * Tests dedupeJobTable, which deletes duplicate rows of a JobTable in place, keeps the first of
 * each in its original order, and writes one log line through the host with the number removed and
 * the number left. Rows that share a non-empty posting address are duplicates. Rows with an empty
 * address are duplicates only when every cell is equal. Each case builds a table from posting()
 * rows, runs the dedupe against a FakeHost and compares the company names left and the log.
 * Further tests cover blank rows, a large table checked against a set-based reference, and a stop
 * requested before the run.
 */
#include "data/dedupe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// A row whose company name (column 2) tells it apart in the assertions and whose posting
// address (column 8) is the given one.
Utf8Row posting(const std::string& id, const std::string& address)
{
    // Every cell except the id and the address is fixed, so two postings differ only in those two
    // unless withCell changes another.
    return {"03-15",    "7000",       id,     "50-150人", "民营公司",
            "3",        "本科",       "济南", address,    "https://jobs.51job.com/all/c1.html",
            "销售代表", "计算机软件", "1"};
}

std::vector<std::string> ids(const JobTable& table)
{
    std::vector<std::string> out;
    // Only the id column is compared, so equal ids in the kept list, such as the two "x" rows, are
    // separate surviving rows.
    for (int r = 0; r < table.rowCount(); ++r) out.push_back(rowUtf8(table, r)[JobColumn::companyName]);
    return out;
}

struct DedupeCase {
    const char* name;
    std::vector<Utf8Row> rows;
    std::vector<std::string> kept;  // the ids left, in order
    // The single log line the run must write.
    std::string log;
};

// Lets gtest print a failing case by its name.
std::ostream& operator<<(std::ostream& os, const DedupeCase& c)
{
    return os << c.name;
}

class Dedupe : public testing::TestWithParam<DedupeCase> {};

TEST_P(Dedupe, KeepsTheFirstOfEachPostingInOrder)
{
    JobTable table;
    for (const Utf8Row& row : GetParam().rows) addRow(table, row);
    FakeHost host;
    dedupeJobTable(host, table);
    EXPECT_EQ(ids(table), GetParam().kept);
    // Exactly one log line, and nothing goes to host.messages.
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{GetParam().log}));
    EXPECT_TRUE(host.messages.empty());
}

Utf8Row withCell(Utf8Row row, int column, const std::string& cell)
{
    // The row is taken by value, so the caller's row is left unchanged.
    row[static_cast<std::size_t>(column)] = cell;
    return row;
}

const std::string kA = "https://jobs.51job.com/jinan/1.html";
const std::string kB = "https://jobs.51job.com/jinan/2.html";
const std::string kC = "https://jobs.51job.com/jinan/3.html";

// The name generator uses each case's name, so names must be unique identifiers. In the
// empty-address case, the rows are x, y, x (a duplicate), x with experience 2 (kept, because one
// cell differs), y (a duplicate) and x (a duplicate): three are removed and three are left.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dedupe,
    testing::Values(
        DedupeCase{"EmptyTable", {}, {}, "去重：删除0条重复，剩余0条"},
        DedupeCase{"NoDuplicates", {posting("a", kA), posting("b", kB)}, {"a", "b"}, "去重：删除0条重复，剩余2条"},
        // The same address is the same posting, whatever the other cells say.
        DedupeCase{"SameAddress",
                   {posting("a", kA), posting("b", kB), withCell(posting("a2", kA), JobColumn::salary, "9000"),
                    posting("c", kC), posting("b2", kB), posting("a3", kA)},
                   {"a", "b", "c"},
                   "去重：删除3条重复，剩余3条"},
        // Addresses are compared byte for byte.
        DedupeCase{"AddressesDifferingInCaseOrBlank",
                   {posting("a", kA), posting("b", "HTTPS://jobs.51job.com/jinan/1.html"), posting("c", kA + " ")},
                   {"a", "b", "c"},
                   "去重：删除0条重复，剩余3条"},
        // Without an address, only a row equal in all 13 cells is a duplicate.
        DedupeCase{"EmptyAddressesComparedByAllCells",
                   {posting("x", ""), posting("y", ""), posting("x", ""),
                    withCell(posting("x", ""), JobColumn::experience, "2"), posting("y", ""), posting("x", "")},
                   {"x", "y", "x"},
                   "去重：删除3条重复，剩余3条"},
        // A row without an address never equals one with an address.
        DedupeCase{"EmptyAndGivenAddressesApart",
                   {posting("a", kA), posting("a", ""), posting("a", kA), posting("a", "")},
                   {"a", "a"},
                   "去重：删除2条重复，剩余2条"},
        DedupeCase{"AllTheSame",
                   {posting("a", kA), posting("b", kA), posting("c", kA), posting("d", kA)},
                   {"a"},
                   "去重：删除3条重复，剩余1条"}),
    [](const testing::TestParamInfo<DedupeCase>& info) { return std::string(info.param.name); });

TEST(Dedupe, RowsOfEmptyCellsAreDuplicatesOfEachOther)
{
    JobTable table;
    // insertRow gives rows of 13 empty cells and an empty address. The second and third of these
    // duplicate the first, which stays ahead of "a": 4 rows become 2.
    table.insertRow();
    table.insertRow();
    addRow(table, posting("a", kA));
    table.insertRow();
    FakeHost host;
    dedupeJobTable(host, table);
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(rowUtf8(table, 0), Utf8Row(13));
    EXPECT_EQ(ids(table)[1], "a");
    EXPECT_EQ(host.logUtf8(), (std::vector<std::string>{"去重：删除2条重复，剩余2条"}));
}

TEST(Dedupe, ManyRowsLetTheWindowWorkAndMatchTheQuadraticAnswer)
{
    // Addresses from a small pool (some empty), checked against comparing every pair.
    JobTable table;
    const int rows = 20000;
    for (int i = 0; i < rows; ++i) {
        // For example, i = 0 gives a = 0, an empty address and id "0". Rows with the same a get
        // identical cells.
        const int a = (i * 7919) % 5003;
        const std::string address = a % 11 == 0 ? "" : "https://jobs.51job.com/" + std::to_string(a) + ".html";
        addRow(table, posting(std::to_string(a % 13), address));
    }
    std::vector<std::vector<std::string>> expected;
    {
        const auto all = tableBytes(table);
        std::vector<bool> keep(all.size(), true);
        std::unordered_map<std::string, bool> addresses;
        std::set<std::vector<std::string>> emptyRows;
        for (std::size_t r = 0; r < all.size(); ++r) {
            const std::string& address = all[r][JobColumn::pageUrl];
            // The insert result is true only the first time, which marks the first occurrence for
            // keeping.
            keep[r] = address.empty() ? emptyRows.insert(all[r]).second : addresses.emplace(address, true).second;
            if (keep[r]) expected.push_back(all[r]);
        }
    }
    FakeHost host;
    // Each pump sleeps 1 ms, so the 20000 rows take long enough for the host to be pumped at least
    // once.
    host.onPump = [](FakeHost&) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    dedupeJobTable(host, table);
    EXPECT_EQ(tableBytes(table), expected);
    EXPECT_GE(host.pumped, 1);
}

TEST(Dedupe, StopLeavesTheTableAsItWas)
{
    JobTable table;
    for (int i = 0; i < 4; ++i) addRow(table, posting("a", kA));
    FakeHost host;
    host.stop = true;
    // The stop is set before the call, so the table keeps all 4 rows and nothing is logged.
    dedupeJobTable(host, table);
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_TRUE(host.log.empty());
}

}  // namespace
