// Unsaved changes: the window knows when the table differs from the file it came from, asks
// before closing, clearing or loading over such a table, and shows it all on the status line.

#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

const char* const kSave = "保存";
const char* const kDiscard = "不保存";
const char* const kCancel = "取消";

std::string dataFileRow(const std::string& first)
{
    std::string row = first + "<?nr.#p>";
    for (int c = 1; c < 13; ++c) row += "<?nr.#p>";
    return row + "<?h.#p>";
}

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

class UnsavedChangesTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch.writeFile("run/data/a.txt", dataFileRow("from a"));
        scratch.writeFile("run/data/b.txt", dataFileRow("from b"));
        window = std::make_unique<MainWindow>(scratch.path("run"));
        window->show();
    }
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(*window, name), Qt::LeftButton); }
    void clickEntry(const char* name)
    {
        auto* list = control<QListWidget>(*window, "DataFileList");
        const QList<QListWidgetItem*> found = list->findItems(utf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(found.first()).center());
    }
    QString status() { return control<QLabel>(*window, "StatusLine")->text(); }
    QString folder() { return QString::fromStdString(window->dataDirectory()); }
    bool unsaved() { return status().contains(utf8("未保存")); }
    // Saving asks for a name and then reports; both are answered.
    void answerSaveFlow(const char* name)
    {
        const QString typed = utf8(name);
        answerNextModal<QInputDialog>([typed](QInputDialog* input) {
            input->setTextValue(typed);
            answerNextModal<QMessageBox>([](QMessageBox* outcome) { outcome->accept(); });
            input->accept();
        });
    }
    bool exists(const std::string& relative) { return QFile::exists(QString::fromStdString(scratch.path(relative))); }

    ScratchDir scratch;
    std::unique_ptr<MainWindow> window;
};

TEST_F(UnsavedChangesTest, TheStatusLineFollowsLoadChangeCleanSaveAndClear)
{
    auto* line = control<QLabel>(*window, "StatusLine");
    EXPECT_EQ(line->geometry(), QRect(192, 756, 1048, 20));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(status(), utf8("0 行  |  新表  |  地区：山东省  |  数据文件夹：") + folder());

    clickEntry("a.txt");
    EXPECT_FALSE(unsaved());
    EXPECT_EQ(status(), utf8("1 行  |  文件：a.txt  |  地区：山东省  |  数据文件夹：") + folder());

    window->jobTable().appendRow({"x"});
    EXPECT_TRUE(unsaved());
    EXPECT_EQ(status(), utf8("2 行  |  文件：a.txt  |  未保存  |  地区：山东省  |  数据文件夹：") + folder());

    // Cleaning deletes both rows (no headcount, no education): a change to save. It asks first.
    answerNextModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == QString::fromUtf8("继续")) b->click();
        }
    });
    click("CleanButton");
    EXPECT_EQ(status(), utf8("0 行  |  文件：a.txt  |  未保存  |  地区：山东省  |  数据文件夹：") + folder());

    answerSaveFlow("清洗后");
    click("SaveButton");
    EXPECT_FALSE(unsaved());
    EXPECT_EQ(status(), utf8("0 行  |  文件：清洗后.txt  |  地区：山东省  |  数据文件夹：") + folder());
    // The saved file shows in the list at once.
    EXPECT_EQ(entries(*control<QListWidget>(*window, "DataFileList")),
              QStringList({"a.txt", "b.txt", utf8("清洗后.txt")}));

    // The table view's own note stands next to the row count.
    window->setViewStatus(utf8("显示 0 / 共 0 行"));
    EXPECT_EQ(status(), utf8("0 行  |  显示 0 / 共 0 行  |  文件：清洗后.txt  |  地区：山东省  |  数据文件夹：") + folder());
    window->setViewStatus(QString());

    window->jobTable().appendRow({"y"});
    answerUnsavedQuestion(kDiscard);
    click("ClearListButton");
    EXPECT_EQ(status(), utf8("0 行  |  新表  |  地区：山东省  |  数据文件夹：") + folder());
}

TEST_F(UnsavedChangesTest, ACancelledSaveKeepsTheMark)
{
    window->jobTable().appendRow({"x"});
    answerNextModal<QInputDialog>([](QInputDialog* input) { input->reject(); });
    click("SaveButton");
    EXPECT_TRUE(unsaved());
}

TEST_F(UnsavedChangesTest, NothingIsAskedWithoutChanges)
{
    clickEntry("a.txt");
    // A box now would be a failure (answerNextModal expects none of this kind to be missing).
    // The watch ends with the test: left pending, it would close a box of the next test.
    bool boxShown = false;
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&boxShown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    watch.start(0);
    clickEntry("b.txt");
    EXPECT_EQ(window->jobTable().cellText(0, 0), "from b");
    // The chosen entry of an unchanged table: nothing to load again.
    clickEntry("b.txt");
    EXPECT_EQ(window->jobTable().cellText(0, 0), "from b");
    click("ClearListButton");
    EXPECT_EQ(window->jobTable().rowCount(), 0);
    EXPECT_TRUE(window->close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(boxShown);
}

// The list's chosen entry is the file the table matches: the one saved last, none after a clear.
TEST_F(UnsavedChangesTest, TheChosenEntryFollowsSavesAndClears)
{
    auto* list = control<QListWidget>(*window, "DataFileList");
    const auto selected = [list] {
        const QList<QListWidgetItem*> items = list->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    };
    clickEntry("a.txt");
    window->jobTable().setCellText(0, 0, "changed");
    answerSaveFlow("a2");
    click("SaveButton");
    // The saved file is chosen without being loaded.
    EXPECT_EQ(window->chosenFile(), "a2.txt");
    EXPECT_EQ(selected(), "a2.txt");
    EXPECT_EQ(window->jobTable().cellText(0, 0), "changed");
    // So the file saved over can be chosen again.
    clickEntry("a.txt");
    EXPECT_EQ(window->jobTable().cellText(0, 0), "from a");
    EXPECT_EQ(selected(), "a.txt");

    click("ClearListButton");
    EXPECT_EQ(window->chosenFile(), "");
    EXPECT_EQ(selected(), QString());
    EXPECT_EQ(list->currentRow(), -1);
    // The file the table came from before the clear loads again.
    clickEntry("a.txt");
    EXPECT_EQ(window->jobTable().rowCount(), 1);
    EXPECT_EQ(window->jobTable().cellText(0, 0), "from a");
    EXPECT_EQ(window->chosenFile(), "a.txt");
    EXPECT_FALSE(unsaved());
}

// Each answer to the question, for each way of dropping the table.
struct AnswerCase {
    const char* name;
    const char* answer;
};
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnsavedAnswer : public UnsavedChangesTest, public testing::WithParamInterface<AnswerCase> {
protected:
    bool cancelled() const { return std::string(GetParam().answer) == kCancel; }
    bool saved() const { return std::string(GetParam().answer) == kSave; }
    void answer()
    {
        answerUnsavedQuestion(GetParam().answer, &asked);
        // Saving goes on with the name box once the question is answered.
        if (saved()) QTimer::singleShot(0, qApp, [this] { answerSaveFlow("kept"); });
    }
    bool asked = false;
};

TEST_P(UnsavedAnswer, ClosingTheWindow)
{
    window->jobTable().appendRow({"new"});
    answer();
    const bool closed = window->close();
    EXPECT_TRUE(asked);
    EXPECT_EQ(closed, !cancelled());
    EXPECT_EQ(window->isVisible(), cancelled());
    EXPECT_EQ(window->jobTable().rowCount(), 1);
    EXPECT_EQ(exists("run/data/kept.txt"), saved());
    EXPECT_EQ(unsaved(), !saved());
}

TEST_P(UnsavedAnswer, ClearingTheList)
{
    window->jobTable().appendRow({"new"});
    answer();
    click("ClearListButton");
    EXPECT_TRUE(asked);
    EXPECT_EQ(window->jobTable().rowCount(), cancelled() ? 1 : 0);
    EXPECT_EQ(unsaved(), cancelled());
    EXPECT_EQ(exists("run/data/kept.txt"), saved());
}

TEST_P(UnsavedAnswer, ChoosingAnotherFile)
{
    clickEntry("a.txt");
    window->jobTable().setCellText(0, 0, "changed");
    answer();
    clickEntry("b.txt");
    EXPECT_TRUE(asked);
    auto* list = control<QListWidget>(*window, "DataFileList");
    ASSERT_EQ(list->selectedItems().size(), 1);
    if (cancelled()) {
        // Nothing changed, and the list shows the file the table came from again.
        EXPECT_EQ(window->jobTable().cellText(0, 0), "changed");
        EXPECT_EQ(window->chosenFile(), "a.txt");
        EXPECT_EQ(list->selectedItems().first()->text(), "a.txt");
        EXPECT_TRUE(unsaved());
    } else {
        EXPECT_EQ(window->jobTable().cellText(0, 0), "from b");
        EXPECT_EQ(window->chosenFile(), "b.txt");
        EXPECT_EQ(list->selectedItems().first()->text(), "b.txt");
        EXPECT_FALSE(unsaved());
    }
    EXPECT_EQ(exists("run/data/kept.txt"), saved());
    EXPECT_EQ(entries(*list).contains("kept.txt"), saved());
}

TEST_P(UnsavedAnswer, ChoosingTheChangedTablesOwnFileAgain)
{
    clickEntry("a.txt");
    window->jobTable().setCellText(0, 0, "changed");
    answer();
    clickEntry("a.txt");
    EXPECT_TRUE(asked);
    auto* list = control<QListWidget>(*window, "DataFileList");
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), "a.txt");
    EXPECT_EQ(window->chosenFile(), "a.txt");
    EXPECT_EQ(window->jobTable().cellText(0, 0), cancelled() ? "changed" : "from a");
    EXPECT_EQ(unsaved(), cancelled());
    EXPECT_EQ(status().contains(utf8("文件：a.txt")), true);
    EXPECT_EQ(exists("run/data/kept.txt"), saved());
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedAnswer,
                         testing::Values(AnswerCase{"Save", kSave}, AnswerCase{"DoNotSave", kDiscard},
                                         AnswerCase{"Cancel", kCancel}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

}  // namespace
