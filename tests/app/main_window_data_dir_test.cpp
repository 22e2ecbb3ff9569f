// The data directory at start-up, the file list, refreshing it and choosing an entry.

#include <fstream>

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "data/data_directory.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// isDir is false both for a missing path and for a regular file, so a directory that was made can
// be told from a path blocked by a file.
bool isDirectory(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isDir();
}

// One saved row whose first cell is the given text.
std::string dataFileRow(const std::string& first)
{
    // The first cell, then twelve empty cells, each followed by the cell marker, then the row-end
    // marker. Loading such a file gives one row whose first cell is the given text.
    std::string row = first + "<?nr.#p>";
    for (int c = 1; c < 13; ++c) row += "<?nr.#p>";
    return row + "<?h.#p>";
}

// Matches the exact entry text and clicks its centre in the viewport. A missing or repeated name
// fails the ASSERT, which returns only from this helper, so the calling test goes on.
void clickEntry(QListWidget* list, const QString& name)
{
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(found.first()).center());
}

// None of the run directory's parents exist yet; the window makes run/data along with all of them,
// and the empty directory gives an empty list.
TEST(DataDirectory, StartUpCreatesAMissingDataDirectoryWithItsParents)
{
    ScratchDir scratch;
    const std::string run = scratch.path("not/yet/there");
    MainWindow window(run);
    EXPECT_EQ(window.runDirectory(), run);
    EXPECT_EQ(window.dataDirectory(), run + "/data");
    EXPECT_TRUE(isDirectory(run + "/data"));
    EXPECT_EQ(window.dataFileListDirectory(), run + "/data");
    EXPECT_EQ(control<QListWidget>(window, "DataFileList")->count(), 0);
}

TEST(DataDirectory, StartUpListsPlainFilesSortedAndLeavesTheTableEmpty)
{
    ScratchDir scratch;
    // Only regular files directly in data are listed, including one with no extension. The hidden
    // file, the subfolder and the file inside it are left out, and the sorted order puts the
    // Chinese name after the ASCII ones.
    scratch.writeFile("run/data/b.txt", dataFileRow("b"));
    scratch.writeFile("run/data/a.txt", dataFileRow("a"));
    scratch.writeFile("run/data/中文.txt", "");
    scratch.writeFile("run/data/notes", "");
    scratch.writeFile("run/data/.hidden", "");
    scratch.makeDir("run/data/folder");
    scratch.writeFile("run/data/folder/inner.txt", "");
    MainWindow window(scratch.path("run"));
    auto* list = control<QListWidget>(window, "DataFileList");
    EXPECT_EQ(entries(*list), QStringList({"a.txt", "b.txt", "notes", QString::fromUtf8("中文.txt")}));
    // Files exist, yet at start-up nothing is chosen and nothing is loaded.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(window.chosenFile(), "");
    EXPECT_EQ(window.jobTable().rowCount(), 0);
}

TEST(DataDirectory, EnsureDirectoryAcceptsATrailingSlashAndFailsSilently)
{
    ScratchDir scratch;
    // True whenever the directory exists afterwards, whether made now or already there. A trailing
    // slash is accepted.
    EXPECT_TRUE(ensureDirectory(scratch.path("x/y/")));
    EXPECT_TRUE(isDirectory(scratch.path("x/y")));
    EXPECT_TRUE(ensureDirectory(scratch.path("x/y")));
    scratch.writeFile("file", "");
    // False, without throwing, when a regular file blocks the path, either as a parent or as the
    // target itself, and for an empty path.
    EXPECT_FALSE(ensureDirectory(scratch.path("file/sub")));
    EXPECT_FALSE(ensureDirectory(scratch.path("file")));
    EXPECT_FALSE(ensureDirectory(""));
}

// A run directory where "data" can be neither found nor made falls back to the user's data
// location. (Permission bits do not stop root, so the cases block the path with a file.)
struct UnusableRun {
    // Shown in test listings and used as the instance's name suffix.
    const char* name;
    const char* file;  // a regular file standing in the way
    // Run directory given to the window, relative to the scratch directory.
    const char* run;
};
// Test listings name a case by its name.
void PrintTo(const UnusableRun& c, std::ostream* os)
{
    *os << c.name;
}

// Each instance blocks the run's data directory in its own way, then checks the same fallback.
class DataDirectoryFallback : public testing::TestWithParam<UnusableRun> {};

TEST_P(DataDirectoryFallback, UsesTheUserDataLocation)
{
    ScratchDir scratch;
    // On Linux this moves the user data location into the scratch directory, so the fallback
    // writes nothing outside it. Every check below is an EXPECT, so the unset at the end is always
    // reached.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch.path("xdg")));
    scratch.writeFile(GetParam().file, "");
    const std::string run = scratch.path(GetParam().run);
    // A file placed in the fallback data directory beforehand must appear in the list, showing
    // that the list reads that directory.
    scratch.writeFile("xdg/" + QCoreApplication::applicationName().toStdString() + "/data/kept.txt", "");

    MainWindow window(run);
    const std::string expected =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/data";
    // rfind at position 0 checks that the expected path starts inside the scratch xdg directory,
    // that is, that the environment variable took effect.
    EXPECT_EQ(expected.rfind(scratch.path("xdg"), 0), 0u) << expected;
    EXPECT_EQ(window.dataDirectory(), expected);
    EXPECT_TRUE(isDirectory(expected));
    EXPECT_EQ(window.dataFileListDirectory(), expected);
    EXPECT_EQ(entries(*control<QListWidget>(window, "DataFileList")), QStringList({"kept.txt"}));
    // Only the data directory moves; the run directory stays as given.
    EXPECT_EQ(window.runDirectory(), run);
    qunsetenv("XDG_DATA_HOME");
}

// RunBelowAFile puts a file where a parent of the run directory should be; DataIsAFile puts a file
// at run/data itself. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, DataDirectoryFallback,
                         testing::Values(UnusableRun{"RunBelowAFile", "blocker", "blocker/run"},
                                         UnusableRun{"DataIsAFile", "run/data", "run"}),
                         [](const testing::TestParamInfo<UnusableRun>& info) { return info.param.name; });

TEST(DataFileList, RefreshShowsNewFilesKeepsTheChoiceAndLoadsNothing)
{
    ScratchDir scratch;
    scratch.writeFile("run/data/b.txt", dataFileRow("from b"));
    MainWindow window(scratch.path("run"));
    window.show();
    auto* list = control<QListWidget>(window, "DataFileList");

    // A click on an entry both chooses it and loads it into the table.
    clickEntry(list, "b.txt");
    EXPECT_EQ(window.chosenFile(), "b.txt");
    ASSERT_EQ(window.jobTable().rowCount(), 1);
    EXPECT_EQ(window.jobTable().cellText(0, 0), "from b");

    // The chosen file changes on disk: a relist does not load it again.
    scratch.writeFile("run/data/b.txt", dataFileRow("b rewritten"));
    scratch.writeFile("run/data/a.txt", dataFileRow("from a"));
    scratch.writeFile("run/data/c.txt", dataFileRow("from c"));
    // Refresh relists the directory in sorted order with the new files. It keeps b.txt chosen and
    // selected but does not reload it, so the table still holds the old content.
    QTest::mouseClick(control<QWidget>(window, "RefreshButton"), Qt::LeftButton);
    EXPECT_EQ(entries(*list), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(window.chosenFile(), "b.txt");
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), "b.txt");
    EXPECT_EQ(window.jobTable().cellText(0, 0), "from b");

    // Writing the list's directory relists too, again without a selection event.
    window.setDataFileListDirectory(window.dataFileListDirectory());
    EXPECT_EQ(window.chosenFile(), "b.txt");
    EXPECT_EQ(window.jobTable().cellText(0, 0), "from b");

    // The user's next choice loads that file.
    clickEntry(list, "c.txt");
    ASSERT_EQ(window.jobTable().rowCount(), 1);
    EXPECT_EQ(window.jobTable().cellText(0, 0), "from c");
    // Key_Up moves the current item from c.txt to b.txt. That selection change loads b.txt again,
    // now with its rewritten content.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(window.chosenFile(), "b.txt");
    EXPECT_EQ(window.jobTable().cellText(0, 0), "b rewritten");
}

TEST(DataFileList, AChosenFileThatDisappearsIsNoLongerChosen)
{
    ScratchDir scratch;
    scratch.writeFile("run/data/a.txt", dataFileRow("a"));
    scratch.writeFile("run/data/b.txt", dataFileRow("b"));
    MainWindow window(scratch.path("run"));
    window.show();
    auto* list = control<QListWidget>(window, "DataFileList");
    clickEntry(list, "a.txt");
    // Once the chosen file is gone, the relist drops it and clears both the choice and the
    // selection. The rows already loaded stay in the table.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(scratch.path("run/data/a.txt"))));
    window.refreshDataFileList();
    EXPECT_EQ(entries(*list), QStringList({"b.txt"}));
    EXPECT_EQ(window.chosenFile(), "");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(window.jobTable().cellText(0, 0), "a");
}

TEST(DataFileList, ANameThatIsNotUtf8IsListedAndLoadsByItsOwnBytes)
{
    ScratchDir scratch;
    MainWindow window(scratch.path("run"));
    window.show();
    // "岗位.txt" in GBK: not UTF-8.
    const std::string gbkName = "\xb8\xda\xce\xbb.txt";
    {
        // The name goes straight to the file system as raw bytes.
        std::ofstream out(window.dataDirectory() + "/" + gbkName, std::ios::binary);
        out << dataFileRow("gbk named");
    }
    scratch.writeFile("run/data/a.txt", dataFileRow("a"));
    window.refreshDataFileList();
    auto* list = control<QListWidget>(window, "DataFileList");
    ASSERT_EQ(list->count(), 2);
    const QString shown = list->item(1)->text();
    EXPECT_TRUE(shown.endsWith(".txt"));
    // The bytes that do not decode are shown as replacement characters, so the shown text cannot
    // be used to find the file.
    EXPECT_TRUE(shown.contains(QChar::ReplacementCharacter)) << shown.toStdString();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    // The choice is held as the file's own bytes, not the shown text, which is how the right file
    // is opened.
    EXPECT_EQ(window.chosenFile(), gbkName);
    ASSERT_EQ(window.jobTable().rowCount(), 1);
    EXPECT_EQ(window.jobTable().cellText(0, 0), "gbk named");
    // A relist keeps that entry chosen.
    window.refreshDataFileList();
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first(), list->item(1));
}

TEST(DataFileList, RefreshMakesADeletedDataDirectoryAgain)
{
    ScratchDir scratch;
    scratch.writeFile("run/data/a.txt", "");
    MainWindow window(scratch.path("run"));
    // The data directory is removed from under the running window.
    ASSERT_TRUE(QDir(QString::fromStdString(window.dataDirectory())).removeRecursively());
    QTest::mouseClick(control<QWidget>(window, "RefreshButton"), Qt::LeftButton);
    // Refresh makes the data directory again, and the list is then empty.
    EXPECT_TRUE(isDirectory(window.dataDirectory()));
    EXPECT_EQ(control<QListWidget>(window, "DataFileList")->count(), 0);
}

TEST(DataDirectory, AnInstalledProgramKeepsItsDataInTheUserDataLocation)
{
    ScratchDir scratch;
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(scratch.path("xdg")));
    // DataPlace::userData puts the data in the user data location from the start, even though the
    // run directory is usable. No run/data is made.
    MainWindow window(scratch.path("run"), SiteSearchHost, DataPlace::userData);
    const std::string expected =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString() + "/data";
    EXPECT_EQ(window.dataDirectory(), expected);
    EXPECT_TRUE(isDirectory(expected));
    EXPECT_FALSE(isDirectory(scratch.path("run/data")));
    qunsetenv("XDG_DATA_HOME");
}

TEST(DataDirectory, StartUpRemovesTheProgramsLeftoverTemporaryFilesOnly)
{
    ScratchDir scratch;
    // Only a name ending in the temporary suffix with a sixteen-character hex tag is removed. The
    // four-character tag and the other hidden file stay.
    scratch.writeFile("run/data/.a.txt.jobcollector-tmp-0123456789abcdef", "cut short");
    scratch.writeFile("run/data/.a.txt.jobcollector-tmp-0123", "");
    scratch.writeFile("run/data/.notes", "");
    scratch.writeFile("run/data/a.txt", dataFileRow("a"));
    MainWindow window(scratch.path("run"));
    const QStringList left =
        QDir(QString::fromStdString(scratch.path("run/data"))).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, QStringList({".a.txt.jobcollector-tmp-0123", ".notes", "a.txt"}));
}

TEST(ClearList, DeletesEveryRowAndLogsNothing)
{
    ScratchDir scratch;
    MainWindow window(scratch.path("run"));
    window.show();
    for (int i = 0; i < 3; ++i) window.jobTable().appendRow({"x", gbk("青岛")});
    auto* view = control<QTableView>(window, "JobTable");
    EXPECT_EQ(view->model()->rowCount(), 3);
    // The question about unsaved rows is answered beforehand, so the clear goes ahead.
    answerUnsavedQuestion("不保存");
    QTest::mouseClick(control<QWidget>(window, "ClearListButton"), Qt::LeftButton);
    EXPECT_EQ(window.jobTable().rowCount(), 0);
    EXPECT_EQ(view->model()->rowCount(), 0);
    // A second click on the empty table changes nothing, and neither click writes to the log.
    QTest::mouseClick(control<QWidget>(window, "ClearListButton"), Qt::LeftButton);
    EXPECT_EQ(window.jobTable().rowCount(), 0);
    EXPECT_EQ(window.logText(), QString());
}

}  // namespace
