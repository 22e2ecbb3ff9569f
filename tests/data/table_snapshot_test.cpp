#include "data/table_snapshot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/data/table_helpers.h"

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
