// The menu bar: its menus and items with their shortcuts, the buttons sharing the items'
// commands, and the editing commands acting where the focus is.

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"

namespace {

// One expected menu item: its action's object name, its text, its shortcut, and the button that
// shares its command.
struct Item {
    const char* action;
    const char* text;
    QKeySequence shortcut;
    const char* button;  // nullptr: a menu item without a button
};

// A menu's title and its items in the order they are shown, not counting separators.
struct MenuCase {
    const char* title;
    std::vector<Item> items;
};

// An empty QKeySequence means the item has no shortcut. The button names also drive
// ButtonsAndMenuItemsAreEnabledTogether, which pairs each such item with its button.
const std::vector<MenuCase> kMenus = {
    {"文件(&F)",
     {{"ImportAction", "导入网页…", QKeySequence(Qt::CTRL | Qt::Key_O), nullptr},
      {"SaveAction", "保存", QKeySequence(Qt::CTRL | Qt::Key_S), "SaveButton"},
      {"ExportCsvAction", "导出CSV…", QKeySequence(), "ExportCsvButton"},
      {"ExportExcelAction", "导出Excel…", QKeySequence(), "ExportExcelButton"},
      {"QuitAction", "退出", QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr}}},
    {"编辑(&E)",
     {{"UndoAction", "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), nullptr},
      {"CopyAction", "复制", QKeySequence(Qt::CTRL | Qt::Key_C), nullptr},
      {"SelectAllAction", "全选", QKeySequence(Qt::CTRL | Qt::Key_A), nullptr},
      {"FindAction", "搜索", QKeySequence(Qt::CTRL | Qt::Key_F), nullptr}}},
    {"采集(&C)",
     {{"CrawlListAction", "爬取列表", QKeySequence(), "CrawlListButton"},
      {"CrawlDetailsAction", "爬取详情", QKeySequence(), "CrawlDetailsButton"},
      {"StopAction", "停止", QKeySequence(Qt::Key_Escape), "StopButton"},
      {"CrawlSettingsAction", "采集设置…", QKeySequence(Qt::CTRL | Qt::Key_Comma), nullptr}}},
    {"数据(&D)",
     {{"CleanAction", "数据清洗", QKeySequence(), "CleanButton"},
      {"CleaningRulesAction", "清洗规则…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), nullptr},
      {"DedupeAction", "去重", QKeySequence(), "DedupeButton"},
      {"StatsAction", "统计", QKeySequence(), "StatsButton"},
      {"StatsReportAction", "统计报告…", QKeySequence(Qt::CTRL | Qt::Key_P), nullptr},
      {"HistoryAction", "历史库…", QKeySequence(Qt::CTRL | Qt::Key_H), nullptr}}},
    {"帮助(&H)",
     {{"UserGuideAction", "使用说明", QKeySequence(Qt::Key_F1), nullptr},
      {"AboutAction", "关于", QKeySequence(), nullptr}}},
};

// As in the key tests, the window is shown and active so that shortcuts reach it.
class MainWindowMenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Looks up an action by object name among the window's descendants; QObject::findChild returns
    // nullptr when no action has that name.
    QAction* action(const char* name) { return window.findChild<QAction*>(QLatin1String(name)); }

    ScratchDir scratch;
    MainWindow window{scratch.path("run"), "127.0.0.1:1"};
};

TEST_F(MainWindowMenuTest, MenusHoldTheirCommandsInOrderWithTheirShortcuts)
{
    auto* bar = control<QMenuBar>(window, "MenuBar");
    const QList<QAction*> menus = bar->actions();
    // Asserting the counts first keeps the indexing by position in range.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(kMenus.size()));
    for (size_t m = 0; m < kMenus.size(); ++m) {
        SCOPED_TRACE(kMenus[m].title);
        EXPECT_EQ(menus[m]->text(), QString::fromUtf8(kMenus[m].title));
        QList<QAction*> items = menus[m]->menu()->actions();
        // Separators are dropped before comparing by position, so adding or moving a separator
        // does not shift the expected items.
        items.removeIf([](QAction* a) { return a->isSeparator(); });
        ASSERT_EQ(items.size(), static_cast<qsizetype>(kMenus[m].items.size()));
        for (size_t i = 0; i < kMenus[m].items.size(); ++i) {
            const Item& item = kMenus[m].items[i];
            SCOPED_TRACE(item.action);
            EXPECT_EQ(items[i]->objectName(), QLatin1String(item.action));
            EXPECT_EQ(items[i]->text(), QString::fromUtf8(item.text));
            // An action without a shortcut compares equal to the empty QKeySequence in the table.
            EXPECT_EQ(items[i]->shortcut(), item.shortcut);
        }
    }
}

TEST_F(MainWindowMenuTest, ButtonsAndMenuItemsAreEnabledTogether)
{
    // Only the items that name a button take part, each paired with that button.
    std::vector<std::pair<QAction*, QPushButton*>> pairs;
    for (const MenuCase& menu : kMenus) {
        for (const Item& item : menu.items) {
            if (item.button) pairs.emplace_back(action(item.action), control<QPushButton>(window, item.button));
        }
    }
    const auto expectTogether = [&](const char* when) {
        for (auto [command, button] : pairs) {
            EXPECT_EQ(command->isEnabled(), button->isEnabled()) << when << " " << command->objectName().toStdString();
        }
    };
    expectTogether("idle");
    EXPECT_FALSE(action("StopAction")->isEnabled());
    EXPECT_TRUE(action("SaveAction")->isEnabled());
    // During a crawl the stop command must be on while save and crawl list are off; each button
    // has to match its item in every state.
    window.runJob(MainWindow::JobKind::crawl, [&] {
        expectTogether("crawl");
        EXPECT_TRUE(action("StopAction")->isEnabled());
        EXPECT_FALSE(action("SaveAction")->isEnabled());
        EXPECT_FALSE(action("CrawlListAction")->isEnabled());
    });
    expectTogether("after");
    EXPECT_FALSE(action("StopAction")->isEnabled());
    EXPECT_TRUE(action("StatsAction")->isEnabled());

    // A click on a button is its command: the save command asks for a name.
    bool asked = false;
    // Waiting on the QDialog base catches the name dialog whatever its concrete type is. Rejecting
    // it leaves no file behind.
    answerNextModal<QDialog>([&asked](QDialog* input) {
        asked = true;
        input->reject();
    });
    QTest::mouseClick(control<QPushButton>(window, "SaveButton"), Qt::LeftButton);
    EXPECT_TRUE(asked);
}

TEST_F(MainWindowMenuTest, CtrlFGoesToTheSearchBoxAndCtrlASelectsTheTable)
{
    for (int i = 0; i < 3; ++i) window.jobTable().insertRow();
    auto* table = control<QTableView>(window, "JobTable");
    table->setFocus();
    // The shortcut is sent to the window while the table has the focus; all three rows must end up
    // selected.
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 3);

    auto* search = control<QLineEdit>(window, "SearchBox");
    // With old text already in the box, Ctrl+F's selection of that text shows up in selectedText.
    search->setText(QStringLiteral("old"));
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(search->selectedText(), QStringLiteral("old"));
}

TEST_F(MainWindowMenuTest, CopyCopiesTheFocusedBoxOrElseTheTable)
{
    const int row = window.jobTable().insertRow();
    window.jobTable().setCellText(row, JobColumn::companyName, Text("ACME"));
    auto* keyword = control<QLineEdit>(window, "KeywordBox");
    keyword->setFocus();
    keyword->selectAll();
    // With the keyword box focused, Ctrl+C copies the box's selection, here its default "java",
    // and not the table.
    QTest::keyClick(keyword, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("java"));

    auto* table = control<QTableView>(window, "JobTable");
    table->setFocus();
    table->selectRow(0);
    // The action is triggered directly while the table has the focus, so the selected row's cells,
    // including the company name, must reach the clipboard.
    action("CopyAction")->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("ACME")));
}

TEST_F(MainWindowMenuTest, CtrlQClosesTheWindow)
{
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    // After Ctrl+Q closes the window, it is no longer visible.
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
