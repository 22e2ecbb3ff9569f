#include "data/table_snapshot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/data/table_helpers.h"
#include "tests/support/fake_host.h"

namespace {

TEST(TableSnapshot, RestoresEveryRowExactlyAndThenLetsGo)
{
    ScratchDir dir;
    JobTable table;
    // Cells the data-file text could not carry: terminators, a zero byte, a cut two-byte
    // character; long rows that cross the pieces the file is read in.
    addRow(table, {"a", "x<?nr.#p>y", "", "<?h.#p>"});
    table.setCellText(0, 12, std::string("zero\0byte", 9));
    table.setCellText(0, 11, std::string("\xB2", 1));
    for (int i = 0; i < 3000; ++i) addRow(table, {std::to_string(i), std::string(700 + i % 13, 'x')});
    addRow(table, {});
    const auto before = tableBytes(table);

    JobPacer pacer;
    TableSnapshot snapshot;
    ASSERT_TRUE(snapshot.take(table, dir.path(), pacer));
    EXPECT_TRUE(snapshot.held());
    ASSERT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(dir.entries()[0][0], '.');  // hidden from the file list

    table.deleteRow(5);
    table.setCellText(0, 0, "changed");
    addRow(table, {"new"});
    ASSERT_TRUE(snapshot.restore(table, pacer));
    EXPECT_EQ(tableBytes(table), before);
    EXPECT_FALSE(snapshot.held());
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_FALSE(snapshot.restore(table, pacer));  // one level
}

// The file is read in pieces of a megabyte: a row of short cells whose sizes the first piece
// cuts off after a few bytes, and rows cut in their cells, come back whole.
TEST(TableSnapshot, RowsCutByTheEndOfAPieceComeBackWhole)
{
    ScratchDir dir;
    JobTable table;
    // A record is 14 bytes of sizes and its cells: 107 bytes first, then 144 each, so that the
    // megabyte ends 5 bytes into the sizes of a row.
    addRow(table, {std::string(93, 'a')});
    const std::string cell(10, 'c');
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::string_view> cells(JobTable::kColumnCount, cell);
        const std::string number = std::to_string(100000 + i);
        cells[0] = std::string_view(number).substr(0, 6);
        cells[1] = std::string_view(cell).substr(0, 6);  // 6 + 6 + 18 + 10 x 10: 130 bytes
        cells[2] = std::string_view("cccccccccccccccccc");
        table.appendRow(cells);
    }
    const auto before = tableBytes(table);
    JobPacer pacer;
    TableSnapshot snapshot;
    ASSERT_TRUE(snapshot.take(table, dir.path(), pacer));
    table.deleteAllRows();
    ASSERT_TRUE(snapshot.restore(table, pacer));
    EXPECT_EQ(tableBytes(table), before);
}

TEST(TableSnapshot, AnEmptyTableComesBackEmpty)
{
    ScratchDir dir;
    JobTable table;
    JobPacer pacer;
    TableSnapshot snapshot;
    ASSERT_TRUE(snapshot.take(table, dir.path(), pacer));
    addRow(table, {"crawled"});
    ASSERT_TRUE(snapshot.restore(table, pacer));
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(TableSnapshot, ATakenSnapshotReplacesTheOldOneAndDiscardRemovesIt)
{
    ScratchDir dir;
    JobTable table;
    addRow(table, {"1"});
    JobPacer pacer;
    TableSnapshot snapshot;
    ASSERT_TRUE(snapshot.take(table, dir.path(), pacer));
    addRow(table, {"2"});
    ASSERT_TRUE(snapshot.take(table, dir.path(), pacer));
    EXPECT_EQ(dir.entries().size(), 1u);
    snapshot.discard();
    EXPECT_TRUE(dir.entries().empty());

    // Discarded inside a job, the file goes on the disk thread while the window answers.
    FakeHost host;
    JobPacer windowPacer(host);
    ASSERT_TRUE(snapshot.take(table, dir.path(), windowPacer));
    EXPECT_EQ(dir.entries().size(), 1u);
    snapshot.discard(windowPacer);
    EXPECT_FALSE(snapshot.held());
    EXPECT_TRUE(dir.entries().empty());
    snapshot.discard(windowPacer);  // nothing held: nothing to do
}

TEST(TableSnapshot, AFailedTakeHoldsNothing)
{
    JobTable table;
    addRow(table, {"1"});
    JobPacer pacer;
    TableSnapshot snapshot;
    int error = 0;
    EXPECT_FALSE(snapshot.take(table, "/nonexistent-folder-for-snapshot", pacer, &error));
    EXPECT_NE(error, 0);
    EXPECT_FALSE(snapshot.held());
}

TEST(TableSnapshot, OneLeftByAProgramThatDiedIsRemovedAtStartUpButNotOneHeld)
{
    ScratchDir dir;
    JobTable table;
    addRow(table, {"1"});
    JobPacer pacer;
    TableSnapshot held;
    ASSERT_TRUE(held.take(table, dir.path(), pacer));
    const pid_t child = ::fork();
    if (child == 0) {
        JobPacer childPacer;
        auto* snapshot = new TableSnapshot;  // never destroyed: the program dies holding it
        _exit(snapshot->take(table, dir.path(), childPacer) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.entries().size(), 2u);
    removeLeftoverTemporaryFiles(dir.path());
    EXPECT_EQ(dir.entries().size(), 1u);  // this program's own stays
    ASSERT_TRUE(held.restore(table, pacer));
    EXPECT_EQ(table.rowCount(), 1);
}

}  // namespace
