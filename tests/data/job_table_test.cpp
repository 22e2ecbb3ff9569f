/*
 * Tests JobTable, a table of thirteen text columns that keeps each row's cells as bytes back to
 * back, with the end offset of each cell stored alongside. The tests check that cell writes,
 * whole-row replacements, appends and deletions keep every other cell intact, including when the
 * new text is a view into the row being rewritten. They also check that tidy compacts slab storage
 * while readers keep seeing whole rows. RecordingListener turns each announcement into a short
 * string and checks, as each one arrives, that the table's announced row count fits the pair it
 * belongs to; the notification cases compare those strings with expected lists. Batches gather
 * changes so that nested batches still yield a single announcement.
 */
#include "data/job_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/data/table_helpers.h"
#include "host/job_pacer.h"
#include "tests/support/fake_host.h"

namespace {

// Records every announcement as a short text; a "done" records the row count the listener may
// read then. Announcements must come in pairs that never nest, and the announced row count must
// not move between them, except as each pair says.
class RecordingListener : public JobTableListener {
public:
    // Holds a reference to the table, so the listener must not outlive it; every check reads
    // announcedRowCount and rowCount through it.
    explicit RecordingListener(const JobTable& table) : table_(table) {}
    // What the tests compare: opens are recorded as "<what> <first> <count>", closes as "<what>
    // <announced rows>", and changes as "changed <first> <last>".
    std::vector<std::string> events;
    void rowsAboutToBeAppended(int first, int count) override
    {
        open("append", first, count);
        // An append must start exactly at the end of the rows the listener already knows about.
        EXPECT_EQ(first, table_.announcedRowCount());
    }
    void rowsAppended() override { close("appended"); }
    void rowsAboutToBeRemoved(int first, int count) override
    {
        open("remove", first, count);
        // A removal may only cover rows that have already been announced.
        EXPECT_LE(first + count, table_.announcedRowCount());
    }
    void rowsRemoved() override { close("removed"); }
    void tableAboutToBeReset() override
    {
        EXPECT_TRUE(pending_.empty()) << pending_;
        // A reset opens a pair like open does, but with no expected count, since a reset may leave
        // any number of rows.
        pending_ = "reset";
        events.push_back("reset");
    }
    void tableReset() override { close("reset done"); }
    void cellsChanged(int firstRow, int lastRow) override
    {
        EXPECT_TRUE(pending_.empty()) << pending_;
        // A change may only name announced rows, so rows a batch appended but has not yet
        // announced cannot be reported here.
        EXPECT_LT(lastRow, table_.announcedRowCount());
        events.push_back("changed " + std::to_string(firstRow) + " " + std::to_string(lastRow));
    }

private:
    void open(const char* what, int a, int b)
    {
        EXPECT_TRUE(pending_.empty()) << pending_;
        pending_ = what;
        before_ = table_.announcedRowCount();
        // For example, 5 announced rows and "append" with count 1 expect 6; "remove" with count 3
        // from 5 expects 2.
        expected_ = std::string(what) == "append" ? before_ + b : before_ - b;
        events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void close(const char* what)
    {
        EXPECT_FALSE(pending_.empty()) << what;
        // The reset check is skipped because its close may report whatever count the table now
        // holds.
        if (pending_ != "reset") {
            EXPECT_EQ(table_.announcedRowCount(), expected_) << what;
        }
        // At every close the announced count must have caught up with the real row count, so no
        // row is left unannounced.
        EXPECT_EQ(table_.announcedRowCount(), table_.rowCount()) << what;
        pending_.clear();
        events.push_back(std::string(what) + " " + std::to_string(table_.announcedRowCount()));
    }
    const JobTable& table_;
    // Names the open pair and is empty between pairs; a non-empty value when a new pair opens
    // means pairs nested.
    std::string pending_;
    int before_ = 0;
    int expected_ = 0;
};

// A table whose row r holds "r<r>c<c>" in every cell.
void fillNumbered(JobTable& table, int rows)
{
    for (int r = 0; r < rows; ++r) {
        // insertRow returns the index of the new empty row, which is then filled column by column.
        const int row = table.insertRow();
        for (int c = 0; c < JobTable::kColumnCount; ++c)
            table.setCellText(row, c, "r" + std::to_string(r) + "c" + std::to_string(c));
    }
}

TEST(JobTable, StartsEmptyWithThirteenTitledColumns)
{
    JobTable table;
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 13);
    // Each title is passed through the helper gbk before it is compared, as the table's own text
    // is.
    const char* titles[] = {"发布时间 0",  "薪资 1",      "公司名称 2", "公司规模 3", "公司类型 4",
                            "招聘人数 5",  "学历要求 6",  "工作城市 7", "页面url 8",  "公司url 9",
                            "职位名称 10", "公司行业 11", "工作经验 12"};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(JobTable::columnTitle(c), gbk(titles[c])) << c;
    // Indexes outside 0 to 12 give an empty title rather than failing.
    EXPECT_EQ(JobTable::columnTitle(-1), "");
    EXPECT_EQ(JobTable::columnTitle(13), "");
}

TEST(JobTable, InsertRowAppendsEmptyRowsAndReturnsTheirIndex)
{
    JobTable table;
    EXPECT_EQ(table.insertRow(), 0);
    EXPECT_EQ(table.insertRow(), 1);
    EXPECT_EQ(table.rowCount(), 2);
    for (int c = 0; c < 13; ++c) EXPECT_EQ(table.cellText(1, c), "");
}

TEST(JobTable, SetCellTextKeepsTheOtherCells)
{
    JobTable table;
    table.insertRow();
    // Cells are written out of column order and then rewritten shorter, longer and at the same
    // length, so any shift of later cells' bytes would show.
    table.setCellText(0, 5, "five");
    table.setCellText(0, 0, gbk("发布"));
    table.setCellText(0, 12, "last");
    table.setCellText(0, 5, "5");              // shorter
    table.setCellText(0, 0, gbk("今天发布"));  // longer
    table.setCellText(0, 12, "LAST");          // same length, in place
    EXPECT_EQ(table.cellText(0, 0), gbk("今天发布"));
    EXPECT_EQ(table.cellText(0, 5), "5");
    EXPECT_EQ(table.cellText(0, 12), "LAST");
    for (int c : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(table.cellText(0, c), "") << c;
    // Emptying a middle cell must not disturb the last cell, whose bytes follow it in the row.
    table.setCellText(0, 5, "");
    EXPECT_EQ(table.cellText(0, 5), "");
    EXPECT_EQ(table.cellText(0, 12), "LAST");
}

TEST(JobTable, CellsKeepZeroBytesAndLineBreaks)
{
    JobTable table;
    table.insertRow();
    // The string is built with an explicit length of 6 so that the embedded zero byte is kept.
    const std::string odd("a\0b\r\nc", 6);
    table.setCellText(0, 3, odd);
    EXPECT_EQ(table.cellText(0, 3), odd);
}

TEST(JobTable, SetCellTextFromAnotherCellOfTheSameRow)
{
    JobTable table;
    table.insertRow();
    // Column 1 is then used as the source of a write to column 2 of the same row, so setCellText
    // must read the view before it overwrites the row.
    table.setCellText(0, 1, "abcdef");
    table.setCellText(0, 2, "xyz");
    table.setCellText(0, 2, table.cellView(0, 1));  // the source lives in the block replaced
    table.setCellText(0, 3, "123");
    table.setCellText(0, 1, table.cellView(0, 3));  // same size as nothing else: in place
    EXPECT_EQ(table.cellText(0, 2), "abcdef");
    EXPECT_EQ(table.cellText(0, 1), "123");
}

TEST(JobTable, ReplaceRowSetsEveryCellAtOnce)
{
    JobTable table;
    fillNumbered(table, 3);
    RecordingListener listener(table);
    table.setListener(&listener);
    const std::string_view cells[] = {"a", "", "c"};
    // Only three cells are given, so columns 3 to 12 become empty, as the loop below checks.
    table.replaceRow(1, cells, 3);
    table.replaceRow(3, cells, 3);  // missing row: ignored
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(1, 0), "a");
    EXPECT_EQ(table.cellText(1, 1), "");
    EXPECT_EQ(table.cellText(1, 2), "c");
    for (int c = 3; c < 13; ++c) EXPECT_EQ(table.cellText(1, c), "") << c;
    EXPECT_EQ(table.cellText(2, 0), "r2c0");
    // Cells taken from the row itself.
    const std::string_view own[] = {table.cellView(2, 12), table.cellView(2, 0)};
    table.replaceRow(2, own, 2);
    EXPECT_EQ(table.cellText(2, 0), "r2c12");
    EXPECT_EQ(table.cellText(2, 1), "r2c0");
    // The out-of-range replace produced no event; each real replace reports just its own row.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"changed 1 1", "changed 2 2"}));
}

TEST(JobTable, ReplaceRowKeepsCellsTakenFromTheSameColumns)
{
    // Rows rewritten with some cells new and the others the row's own (as cleaning does it),
    // whether the row shrinks, keeps its size or grows before or after the cells it keeps.
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> changed;  // the other cells are the row's own
    };
    // The cases cover cells growing and shrinking both before and after the cells the row keeps,
    // so later cells must move or stay correctly.
    const std::vector<Case> cases = {
        {"nothing changes", {}},
        {"first cell shrinks", {{0, "x"}}},
        {"first cell grows", {{0, "a much longer first cell"}}},
        {"grows, then shrinks as much", {{1, "r0c1+"}, {5, "r"}}},
        {"shrinks, then grows as much", {{1, "r"}, {5, "r0c5+++"}}},
        {"last cell emptied", {{12, ""}}},
        {"every cell emptied",
         {{0, ""},
          {1, ""},
          {2, ""},
          {3, ""},
          {4, ""},
          {5, ""},
          {6, ""},
          {7, ""},
          {8, ""},
          {9, ""},
          {10, ""},
          {11, ""},
          {12, ""}}},
    };
    for (const Case& c : cases) {
        JobTable table;
        fillNumbered(table, 2);
        std::vector<std::string> expected;
        std::string_view cells[JobTable::kColumnCount];
        for (int col = 0; col < JobTable::kColumnCount; ++col) {
            // The cells start out as views into row 0 itself, while expected holds copies, because
            // the rewrite may move the bytes the views point at.
            cells[col] = table.cellView(0, col);
            expected.push_back(std::string(cells[col]));
        }
        for (const auto& [col, text] : c.changed) {
            cells[col] = text;
            expected[static_cast<std::size_t>(col)] = text;
        }
        table.replaceRow(0, cells, JobTable::kColumnCount);
        for (int col = 0; col < JobTable::kColumnCount; ++col)
            EXPECT_EQ(table.cellText(0, col), expected[static_cast<std::size_t>(col)]) << c.what << ", column " << col;
        // Row 1 is checked to show that rewriting row 0 did not spill into the next row.
        EXPECT_EQ(table.cellText(1, 0), "r1c0") << c.what;
    }
}

TEST(JobTable, MissingRowsAndColumnsAreIgnored)
{
    JobTable table;
    table.insertRow();
    // The table has only row 0, so each of these writes names a missing row or column.
    table.setCellText(1, 0, "x");
    table.setCellText(-1, 0, "x");
    table.setCellText(0, 13, "x");
    table.setCellText(0, -1, "x");
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cellText(0, 0), "");
    EXPECT_EQ(table.cellText(5, 0), "");
    EXPECT_EQ(table.cellText(0, 13), "");
    EXPECT_EQ(table.cellText(-1, -1), "");
    table.deleteRow(1);
    table.deleteRow(-1);
    EXPECT_EQ(table.rowCount(), 1);
}

TEST(JobTable, AppendRowTakesUpToThirteenCells)
{
    JobTable table;
    // Fewer than thirteen cells leave the rest empty, cells past the thirteenth of the twenty are
    // dropped, and an empty list gives an empty row.
    table.appendRow({"a", "", "c"});
    std::vector<std::string_view> many;
    const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 20; ++i) t.push_back("p" + std::to_string(i));
        return t;
    }();
    for (const std::string& t : texts) many.push_back(t);
    table.appendRow(many);
    table.appendRow({});
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(0, 0), "a");
    EXPECT_EQ(table.cellText(0, 1), "");
    EXPECT_EQ(table.cellText(0, 2), "c");
    EXPECT_EQ(table.cellText(0, 3), "");
    for (int c = 0; c < 13; ++c) EXPECT_EQ(table.cellText(1, c), "p" + std::to_string(c));
    for (int c = 0; c < 13; ++c) EXPECT_EQ(table.cellText(2, c), "");
}

TEST(JobTable, DeleteRowMovesLaterRowsUp)
{
    JobTable table;
    fillNumbered(table, 4);
    table.deleteRow(1);
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.cellText(0, 0), "r0c0");
    EXPECT_EQ(table.cellText(1, 0), "r2c0");
    EXPECT_EQ(table.cellText(2, 12), "r3c12");
}

TEST(JobTable, DeleteRowsInOneSweepEqualsDeletingOneByOne)
{
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        // The table has 0 to 39 rows and the mask 0 to 49 entries, so the mask may be shorter or
        // longer than the table; rows past its end are kept.
        const int rows = static_cast<int>(random() % 40);
        std::vector<char> doomed(random() % 50);
        // About a third of the mask entries are set.
        for (char& d : doomed) d = random() % 3 == 0;

        JobTable swept;
        JobTable oneByOne;
        fillNumbered(swept, rows);
        fillNumbered(oneByOne, rows);
        swept.deleteRows(doomed);
        // Deleting one by one: a deleted index is examined again.
        int original = 0;
        // i indexes the shrinking table and original indexes the row as it was; deleting row i
        // pulls the next row into i, so only original advances.
        for (int i = 0; i < oneByOne.rowCount(); ++original) {
            if (original < static_cast<int>(doomed.size()) && doomed[original]) {
                oneByOne.deleteRow(i);
            } else {
                ++i;
            }
        }
        EXPECT_EQ(tableBytes(swept), tableBytes(oneByOne)) << "round " << round;
    }
}

// Rows of about a kilobyte: a thousand fill a slab.
void fillWide(JobTable& table, int rows, const std::string& filler)
{
    for (int r = 0; r < rows; ++r) table.appendRow({std::to_string(r), filler});
}

TEST(JobTable, SweepsOfManyRowsKeepTheRestInOrderAndTidyFreesTheirSlabs)
{
    JobTable table;
    const int rows = 30000;
    const std::string filler(1000, 'f');
    fillWide(table, rows, filler);
    const std::size_t full = table.memoryUsage();
    std::vector<char> doomed(rows);
    // The first half is deleted, and so are second-half rows not divisible by 3, which keeps
    // 15000, 15003 and so on up to 29997: 5000 rows, a sixth of 30000.
    for (int r = 0; r < rows; ++r) doomed[r] = r < rows / 2 || r % 3 != 0;
    table.deleteRows(doomed);
    ASSERT_EQ(table.rowCount(), rows / 6);
    // The emptied slabs wait as spares until the job tidies up.
    EXPECT_GT(table.memoryUsage(), full * 9 / 10);
    FakeHost host;
    JobPacer pacer(host);
    // tidy is driven through a JobPacer over a FakeHost.
    table.tidy(pacer);
    EXPECT_LT(table.memoryUsage(), full / 4);  // a sixth of the rows are left
    // The first kept row is row 15000 and the last is 29997, which is rows - 3.
    EXPECT_EQ(table.cellText(0, 0), std::to_string(rows / 2));
    EXPECT_EQ(table.cellText(1, 1), filler);
    EXPECT_EQ(table.cellText(table.rowCount() - 1, 0), std::to_string(rows - 3));

    std::vector<char> again(table.rowCount(), 1);
    // Only index 5 of the 5000 survivors is kept: 15000 + 5 × 3 = 15015.
    again[5] = 0;
    table.deleteRows(again);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.cellText(0, 0), std::to_string(rows / 2 + 15));

    // A table emptied and filled again takes its old slabs instead of new ones.
    fillWide(table, rows, filler);
    const std::size_t refilled = table.memoryUsage();
    table.deleteAllRows();
    fillWide(table, rows, filler);
    // The refill must take no more memory than the first fill.
    EXPECT_LE(table.memoryUsage(), refilled);
    table.deleteAllRows();
    table.deleteAllRows();  // nothing to delete
    table.tidy(pacer);
    // After tidying an empty table, usage falls far below the roughly 30 MB of the full table.
    EXPECT_LT(table.memoryUsage(), 100000u);
    // The table still takes rows after tidy has emptied its storage.
    table.appendRow({"z"});
    EXPECT_EQ(table.cellText(0, 0), "z");
}

// What tidy does to the bytes no row uses, for the ways rows leave them behind: it moves the
// rows of slabs with a sixteenth or more unused, so at most that share stays unused, and every
// row keeps its cells and place.
TEST(JobTable, TidyMovesRowsTogetherWhereSlabsHaveUnusedBytes)
{
    const std::string filler(1000, 'f');
    struct Case {
        const char* name;
        std::function<void(JobTable&)> leaveUnused;
        bool moves;
    };
    // One deleted row in a hundred leaves about 1% unused, under the sixteenth, so that case
    // expects no move; the other cases leave far more unused.
    const Case cases[] = {
        {"every fourth row deleted",
         [](JobTable& t) {
             std::vector<char> doomed(t.rowCount());
             for (std::size_t r = 0; r < doomed.size(); r += 4) doomed[r] = 1;
             t.deleteRows(doomed);
         },
         true},
        {"rows cut down in their blocks",
         [](JobTable& t) {
             for (int r = 0; r < t.rowCount(); ++r) {
                 // The second cell is cut to the first 800 of its 1000 bytes, still a part of the
                 // same column's cell, so the row stays in its block and leaves bytes unused
                 // behind it.
                 std::string_view cells[2] = {t.cellView(r, 0), t.cellView(r, 1).substr(0, 800)};
                 t.replaceRow(r, cells, 2);
             }
         },
         true},
        {"every other row grown out of its block",
         [](JobTable& t) {
             // A third cell makes the row bigger than its block, so it moves and leaves its old
             // block unused.
             for (int r = 0; r < t.rowCount(); r += 2) t.setCellText(r, 2, "grown");
         },
         true},
        {"one row in a hundred deleted",
         [](JobTable& t) {
             std::vector<char> doomed(t.rowCount());
             for (std::size_t r = 0; r < doomed.size(); r += 100) doomed[r] = 1;
             t.deleteRows(doomed);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobTable table;
        fillWide(table, 20000, filler);
        c.leaveUnused(table);
        const auto before = tableBytes(table);
        const std::size_t unused = table.unusedBytes();
        FakeHost host;
        int misread = 0;
        // The window paints between steps: what it reads must be whole rows.
        host.onPump = [&](FakeHost&) {
            for (int r = 0; r < table.rowCount(); r += 97) misread += table.cellText(r, 1) != before[r][1];
        };
        JobPacer pacer(host);
        table.tidy(pacer);
        EXPECT_EQ(tableBytes(table), before);
        if (c.moves) {
            // Less than a sixteenth of the memory may stay unused.
            EXPECT_LT(table.unusedBytes() * 16, table.memoryUsage());
            EXPECT_LT(table.unusedBytes(), unused);
        } else {
            EXPECT_EQ(table.unusedBytes(), unused);
        }
        EXPECT_EQ(misread, 0);
    }
}

// A helper thread reads rows while this one rewrites others into new slabs, as cleaning does.
TEST(JobTable, ReadersOfOtherRowsSurviveNewSlabs)
{
    JobTable table;
    const int rows = 4000;
    const std::string filler(300, 'f');
    fillWide(table, rows, filler);
    std::atomic<bool> done{false};
    // Only the reader thread writes this counter, and join makes the writes visible before the
    // check.
    int mismatches = 0;
    std::thread reader([&] {
        while (!done.load()) {
            // The reader only touches the upper half, which the writer never changes.
            for (int r = rows / 2; r < rows; ++r) {
                if (table.cellView(r, 0) != std::to_string(r) || table.cellView(r, 1) != filler) ++mismatches;
            }
        }
    });
    // Each row grows out of its block: the rows fill new slabs.
    const std::string grown(3000, 'g');
    // A 3000-byte third cell cannot fit in a row's block of about 300 bytes, so each lower-half
    // row moves to new slabs while the reader runs.
    for (int r = 0; r < rows / 2; ++r) table.setCellText(r, 2, grown);
    done = true;
    reader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(table.cellView(rows / 2 - 1, 2), grown);
}

// Cleaning cuts cells down to parts of themselves: the row stays where it is.
TEST(JobTable, ARowCutToPartsOfItsOwnCellsStaysInItsBlock)
{
    JobTable table;
    table.appendRow({"2024-03-01", gbk("济南-历下区"), "abc"});
    // The address of the row's bytes is kept so that a later comparison can prove the rewrite
    // happened in place.
    const char* before = table.rowView(0).data();
    const std::string_view city = table.cellView(0, 1);
    // Every new cell is a part of the same column's old cell: "03-01" from the date, the city's
    // first four bytes, and "bc".
    const std::string_view cut[] = {table.cellView(0, 0).substr(5), city.substr(0, 4), table.cellView(0, 2).substr(1)};
    table.replaceRow(0, cut, 3);
    EXPECT_EQ(table.rowView(0).data(), before);
    EXPECT_EQ(table.cellText(0, 0), "03-01");
    EXPECT_EQ(table.cellText(0, 1), gbk("济南"));
    EXPECT_EQ(table.cellText(0, 2), "bc");
    // A part of another column's cell cannot be written in place.
    const std::string_view swapped[] = {table.cellView(0, 2), table.cellView(0, 0)};
    table.replaceRow(0, swapped, 2);
    EXPECT_EQ(table.cellText(0, 0), "bc");
    EXPECT_EQ(table.cellText(0, 1), "03-01");
}

// Cells of every length either form of a row takes, written, rewritten in place, grown and
// shrunk: the table reads back what was written.
TEST(JobTable, CellsOfEveryLengthRoundTrip)
{
    JobTable table;
    // Every pair of these lengths is tried, from empty up to 300000 bytes, including lengths on
    // both sides of 255 and 256.
    const std::size_t lengths[] = {0, 1, 254, 255, 256, 1000, 300000};
    for (std::size_t a : lengths) {
        for (std::size_t b : lengths) {
            const std::string first(a, 'a');
            const std::string second(b, 'b');
            const int row = table.appendRow({first, "", second});
            EXPECT_EQ(table.cellView(row, 0), first);
            EXPECT_EQ(table.cellView(row, 2), second);
            // The empty middle cell adds no bytes, so the row's view is the two cells joined.
            EXPECT_EQ(table.rowView(row), first + second);
            // Shrunk in place (same columns), then grown past the old size.
            const std::string_view shrunk[] = {table.cellView(row, 0).substr(0, a / 2), "x",
                                               table.cellView(row, 2).substr(0, b / 2)};
            table.replaceRow(row, shrunk, 3);
            EXPECT_EQ(table.cellText(row, 0), first.substr(0, a / 2));
            EXPECT_EQ(table.cellText(row, 1), "x");
            EXPECT_EQ(table.cellText(row, 2), second.substr(0, b / 2));
            // A cell of a + b + 1 bytes is longer than the whole row was, so the row must grow
            // past its old size.
            table.setCellText(row, 12, std::string(a + b + 1, 'c'));
            EXPECT_EQ(table.cellText(row, 0), first.substr(0, a / 2));
            EXPECT_EQ(table.cellText(row, 12), std::string(a + b + 1, 'c'));
            // cellEnds fills the end offset of each cell within rowView, so the last end equals
            // the row's length.
            std::uint32_t ends[JobTable::kColumnCount];
            table.cellEnds(row, ends);
            EXPECT_EQ(ends[12], table.rowView(row).size());
        }
    }
    // Every row kept its own cells while the others moved about.
    for (int row = 0; row < table.rowCount(); ++row) {
        EXPECT_EQ(table.cellText(row, 1), "x") << row;
    }
}

TEST(JobTable, RowViewHoldsTheCellsBackToBack)
{
    JobTable table;
    table.appendRow({"ab", "", "c", gbk("青岛")});
    table.insertRow();
    EXPECT_EQ(table.rowView(0), "abc" + gbk("青岛"));
    EXPECT_EQ(table.rowView(1), "");
    // Row 2 does not exist, so its view is empty.
    EXPECT_EQ(table.rowView(2), "");
    EXPECT_EQ(table.cellView(0, 2).data(), table.rowView(0).data() + 2);
    std::uint32_t ends[JobTable::kColumnCount];
    table.cellEnds(0, ends);
    // "ab" ends at 2, the empty cell also ends at 2, "c" ends at 3, the fourth cell takes four
    // bytes and ends at 7, and every empty cell after it also ends at 7.
    const std::vector<std::uint32_t> expected = {2, 2, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(ends), std::end(ends)), expected);
    table.cellEnds(1, ends);
    EXPECT_EQ(ends[12], 0u);
    // For a missing row, cellEnds gives zeros.
    table.cellEnds(5, ends);
    EXPECT_EQ(ends[0], 0u);
}

TEST(JobTable, DeleteAllRowsEmptiesTheTable)
{
    JobTable table;
    fillNumbered(table, 3);
    table.deleteAllRows();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.cellText(0, 0), "");
    table.deleteAllRows();
    // After everything is deleted, row indexes start again at 0.
    EXPECT_EQ(table.insertRow(), 0);
}

struct NotificationCase {
    const char* name;
    // Applied to a table of five numbered rows with the listener attached.
    void (*change)(JobTable&);
    // The listener's events in order; an empty list means nothing is announced.
    std::vector<std::string> expected;
};
// Test listings name a case by its name.
void PrintTo(const NotificationCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobTableNotifications : public testing::TestWithParam<NotificationCase> {};

TEST_P(JobTableNotifications, ListenerHearsWhatChanged)
{
    JobTable table;
    fillNumbered(table, 5);
    RecordingListener listener(table);
    table.setListener(&listener);
    GetParam().change(table);
    EXPECT_EQ(listener.events, GetParam().expected);
}

// deleteRows takes a mask indexed by row: one run of marked rows is announced as a removal,
// separate runs as a reset, and marks past the table's end are ignored.
const NotificationCase kNotificationCases[] = {
    {"InsertRow", [](JobTable& t) { t.insertRow(); }, {"append 5 1", "appended 6"}},
    {"AppendRow", [](JobTable& t) { t.appendRow({"x"}); }, {"append 5 1", "appended 6"}},
    {"SetCell", [](JobTable& t) { t.setCellText(2, 3, "new"); }, {"changed 2 2"}},
    {"DeleteRow", [](JobTable& t) { t.deleteRow(1); }, {"remove 1 1", "removed 4"}},
    {"DeleteRowsOne",
     [](JobTable& t) {
         // The mask marks only row 3.
         t.deleteRows({0, 0, 0, 1});
     },
     {"remove 3 1", "removed 4"}},
    {"DeleteRowsAdjacent",
     [](JobTable& t) {
         // Rows 1 to 3 form one run, so 2 rows are left.
         t.deleteRows({0, 1, 1, 1});
     },
     {"remove 1 3", "removed 2"}},
    {"DeleteRowsScattered",
     [](JobTable& t) {
         // Rows 0 and 2 are not adjacent, so a reset is announced and 3 rows are left.
         t.deleteRows({1, 0, 1});
     },
     {"reset", "reset done 3"}},
    {"DeleteRowsNone",
     [](JobTable& t) {
         t.deleteRows({0, 0});
     },
     {}},
    {"DeleteRowsBeyondTheTable",
     [](JobTable& t) {
         t.deleteRows({0, 0, 0, 0, 0, 1, 1});
     },
     {}},
    {"DeleteAll", [](JobTable& t) { t.deleteAllRows(); }, {"reset", "reset done 0"}},
    {"BatchOfCellChanges",
     [](JobTable& t) {
         JobTable::Batch batch(t);
         t.setCellText(3, 0, "a");
         t.setCellText(1, 0, "b");
         t.setCellText(2, 0, "c");
     },
     {"changed 1 3"}},
    {"BatchOfAppends",
     [](JobTable& t) {
         JobTable::Batch batch(t);
         // Inside a batch the appends are held back: the listener still knows 5 rows while the
         // table has 9.
         for (int i = 0; i < 4; ++i) t.setCellText(t.insertRow(), 0, "x");
         EXPECT_EQ(t.announcedRowCount(), 5);
         EXPECT_EQ(t.rowCount(), 9);
     },
     {"append 5 4", "appended 9"}},
    {"BatchWithDeletesAnnouncesAResetAtTheFirst",
     [](JobTable& t) {
         JobTable::Batch batch(t);
         t.setCellText(0, 0, "a");
         t.insertRow();
         t.deleteRow(1);
         // The deletion is not announced yet either; when the batch ends it becomes one reset,
         // leaving 5 + 1 - 1 - 1 + 1 = 5 rows.
         EXPECT_EQ(t.announcedRowCount(), 5);
         t.deleteRow(1);
         t.insertRow();
     },
     {"reset", "reset done 5"}},
    {"NestedBatchesTellOnce",
     [](JobTable& t) {
         JobTable::Batch outer(t);
         {
             JobTable::Batch inner(t);
             t.setCellText(4, 0, "a");
         }
         // The inner change to row 4 and the outer change to row 0 merge into one range, 0 to 4.
         t.setCellText(0, 0, "b");
     },
     {"changed 0 4"}},
    {"EmptyBatch", [](JobTable& t) { JobTable::Batch batch(t); }, {}},
    {"BatchClearAndRefill",
     [](JobTable& t) {
         JobTable::Batch batch(t);
         t.deleteAllRows();
         t.appendRow({"x"});
         // The one-entry mask deletes row 0, the "x" row, so only "y" is left.
         t.deleteRows({1});
         t.appendRow({"y"});
     },
     {"reset", "reset done 1"}},
};

// Each test is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Changes, JobTableNotifications, testing::ValuesIn(kNotificationCases),
                         [](const testing::TestParamInfo<NotificationCase>& info) { return info.param.name; });

TEST(JobTable, BatchOfAppendsAndChangesReportsBoth)
{
    JobTable table;
    fillNumbered(table, 5);
    RecordingListener listener(table);
    table.setListener(&listener);
    {
        JobTable::Batch batch(table);
        table.setCellText(1, 0, "a");
        table.setCellText(table.insertRow(), 0, "x");
    }
    // The appended row is covered by the append; the changed range covers the old row changed
    // (it may be wider, never beyond the old rows).
    ASSERT_EQ(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[0], "append 5 1");
    EXPECT_EQ(listener.events[1], "appended 6");
    int first = -1, last = -1;
    // The changed range is read back as two numbers, since it may be wider than row 1.
    ASSERT_EQ(std::sscanf(listener.events[2].c_str(), "changed %d %d", &first, &last), 2);
    EXPECT_LE(first, 1);
    EXPECT_GE(last, 1);
    EXPECT_LE(last, 4);
}

TEST(JobTable, BatchOnAnEmptyTableReportsAppends)
{
    JobTable table;
    RecordingListener listener(table);
    table.setListener(&listener);
    {
        JobTable::Batch batch(table);
        table.appendRow({"a"});
        table.appendRow({"b"});
    }
    // On an empty table the batch announces a single append starting at row 0.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"append 0 2", "appended 2"}));
}

TEST(JobTable, ManyRowsAndMemoryFollowTheText)
{
    JobTable table;
    // Room for the rows is reserved before the loop that appends them.
    table.reserve(100000);
    for (int r = 0; r < 100000; ++r) table.appendRow({"2024-01-01", "7000"});
    EXPECT_EQ(table.rowCount(), 100000);
    EXPECT_EQ(table.cellText(99999, 1), "7000");
    // 14 bytes of text and 14 bytes of lengths per row, plus the row's reference.
    EXPECT_LT(table.memoryUsage(), 100000u * 40u);
}

}  // namespace
