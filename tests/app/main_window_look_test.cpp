// How the window presents itself: its title with the unsaved mark, icons on every command (also
// without a desktop icon theme), accessible names, the tab order, the columns sharing a wider
// window, the progress text and the one font for Latin and Chinese.

#include <numeric>

#include <QAction>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/bundled_icons.h"
#include "app/focus_style.h"
#include "app/interface_font.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// Every action of the menu bar, its submenus' included.
QList<QAction*> menuActions(QMenuBar& bar)
{
    QList<QAction*> actions;
    for (QAction* top : bar.actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            if (!item->isSeparator()) actions << item;
        }
    }
    return actions;
}

class MainWindowLookTest : public testing::Test {
protected:
    ScratchDir scratch;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(scratch.path("run"));
};

TEST_F(MainWindowLookTest, TheTitleNamesTheFileAndMarksUnsavedChanges)
{
    scratch.writeFile("run/data/a.txt", "x<?nr.#p><?h.#p>");
    window->setDataFileListDirectory(window->dataDirectory());
    window->show();
    const QString suffix = utf8("[*] — jobcollector");
    EXPECT_EQ(window->windowTitle(), utf8("新表") + suffix);
    EXPECT_FALSE(window->isWindowModified());

    auto* list = control<QListWidget>(*window, "DataFileList");
    const QList<QListWidgetItem*> entry = list->findItems(QStringLiteral("a.txt"), Qt::MatchExactly);
    ASSERT_EQ(entry.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(entry.first()).center());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.txt") + suffix);
    EXPECT_FALSE(window->isWindowModified());

    window->jobTable().setCellText(0, 1, "changed");
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.txt") + suffix);

    answerNextModal<QInputDialog>([](QInputDialog* input) {
        input->setTextValue(QStringLiteral("b"));
        answerNextModal<QMessageBox>([](QMessageBox* outcome) { outcome->accept(); });
        input->accept();
    });
    QTest::mouseClick(control<QPushButton>(*window, "SaveButton"), Qt::LeftButton);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("b.txt") + suffix);
    EXPECT_FALSE(window->isWindowModified());

    window->clearJobTable();
    EXPECT_EQ(window->windowTitle(), utf8("新表") + suffix);
    EXPECT_FALSE(window->isWindowModified());
}

// The unsaved mark is passed to the window system only when it changes: each time it is set,
// the title goes out again and the window manager redraws the frame, and the status line (which
// updates the title) follows every row a crawl fills.
TEST_F(MainWindowLookTest, TheUnsavedMarkIsSetOnlyWhenItChanges)
{
    struct MarkCounter : QObject {
        int marks = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            marks += event->type() == QEvent::ModifiedChange;
            return false;
        }
    } counter;
    window->show();
    window->installEventFilter(&counter);
    Host& host = *window;
    for (int i = 0; i < 20; ++i) host.reportStatus("status");
    EXPECT_EQ(counter.marks, 0);
    const int row = window->jobTable().insertRow();
    for (int i = 0; i < 20; ++i) window->jobTable().setCellText(row, 1, "changed " + std::to_string(i));
    for (int i = 0; i < 20; ++i) host.reportStatus("status");
    EXPECT_EQ(counter.marks, 1);
    EXPECT_TRUE(window->isWindowModified());
    window->removeEventFilter(&counter);
}

TEST_F(MainWindowLookTest, EveryCommandAndButtonHasAnIconAlsoWithoutAnIconTheme)
{
    // A desktop whose theme is missing, or has none of these names: the carried copies show.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    window = std::make_unique<MainWindow>(scratch.path("run"));
    for (QAction* action : menuActions(*control<QMenuBar>(*window, "MenuBar"))) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
    }
    for (QPushButton* button : control<QWidget>(*window, "ControlArea")->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(button->icon().isNull());
    }
    // 清空列表 has no menu item, yet its command carries an icon too.
    EXPECT_FALSE(control<QPushButton>(*window, "ClearListButton")->icon().pixmap(16, 16).isNull());
    QIcon::setThemeName(theme);
}

TEST_F(MainWindowLookTest, EveryControlHasAnAccessibleName)
{
    QWidget* area = control<QWidget>(*window, "ControlArea");
    for (QWidget* widget : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->accessibleName().trimmed().isEmpty());
    }
    EXPECT_FALSE(control<QMenuBar>(*window, "MenuBar")->accessibleName().isEmpty());
    EXPECT_EQ(control<QWidget>(*window, "KeywordBox")->accessibleName(), utf8("搜索关键词"));
    EXPECT_EQ(control<QWidget>(*window, "ExportCsvButton")->accessibleName(), utf8("导出CSV"));
}

TEST_F(MainWindowLookTest, TabFollowsTheLayout)
{
    // The top row from left to right, the left column from top to bottom, then the table.
    const QStringList expected = {"KeywordBox",    "CrawlListButton", "CrawlDetailsButton", "StopButton",
                                  "ClearListButton", "SaveButton",    "CleanButton",        "ExportCsvButton",
                                  "ExportExcelButton", "DedupeButton", "StatsButton",       "SearchBox",
                                  "LogBox",        "DataFileList",    "RefreshButton",      "JobTable"};
    QStringList visited;
    QWidget* widget = control<QWidget>(*window, "KeywordBox");
    do {
        if (expected.contains(widget->objectName())) visited << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget && widget->objectName() != QStringLiteral("KeywordBox") && visited.size() < 100);
    EXPECT_EQ(visited, expected);

    // Tab itself moves the focus along that order, past the disabled stop button.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    control<QWidget>(*window, "CrawlDetailsButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ClearListButton"));
}

TEST_F(MainWindowLookTest, TheButtonGroupsAreSetApartInTheGapsOfTheTopRow)
{
    const QList<QFrame*> lines = control<QWidget>(*window, "ControlArea")->findChildren<QFrame*>(QStringLiteral("GroupLine"));
    ASSERT_EQ(lines.size(), 4);
    const QRect groups[][2] = {
        {QRect(416, 8, 88, 32), QRect(512, 8, 80, 32)},   // 停止 | 清空列表
        {QRect(688, 8, 80, 32), QRect(776, 8, 80, 32)},   // 数据清洗 | 导出CSV
        {QRect(864, 8, 88, 32), QRect(960, 8, 64, 32)},   // 导出Excel | 去重
        {QRect(1032, 8, 64, 32), QRect(1104, 8, 136, 32)} // 统计 | 搜索
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QRect line = lines[i]->geometry();
        EXPECT_GT(line.left(), groups[i][0].right()) << i;
        EXPECT_LT(line.right(), groups[i][1].left()) << i;
        EXPECT_GE(line.top(), 8);
        EXPECT_LE(line.bottom(), 39);
    }
}

TEST_F(MainWindowLookTest, ColumnsShareTheWidthOfAWiderWindowAndGoBack)
{
    window->show();
    QCoreApplication::processEvents();  // the window has its place on the screen
    auto* view = control<QTableView>(*window, "JobTable");
    QHeaderView* header = view->horizontalHeader();
    const auto total = [header] {
        int sum = 0;
        for (int c = 0; c < header->count(); ++c) sum += header->sectionSize(c);
        return sum;
    };
    const auto eachIs = [header](int width) {
        for (int c = 0; c < header->count(); ++c) {
            if (header->sectionSize(c) != width) return false;
        }
        return true;
    };
    // The first size: 80 pixels each, also while the empty table has no row numbers.
    EXPECT_TRUE(eachIs(80));

    // Wider: no blank band, but for the room of the scroll bar an empty table does not show yet.
    window->resize(1700, window->height());
    const int scrollBar = view->verticalScrollBar()->sizeHint().width();
    EXPECT_LE(total(), view->viewport()->width());
    EXPECT_GE(total(), view->viewport()->width() - scrollBar);
    for (int c = 0; c < header->count(); ++c) EXPECT_GT(header->sectionSize(c), 80) << c;
    // With rows enough for the scroll bar the columns fill the view to the pixel.
    for (int r = 0; r < 100; ++r) window->jobTable().insertRow();
    ASSERT_TRUE(processEventsUntil([view] { return view->verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(total(), view->viewport()->width());

    // The user still widens a column; it keeps its larger share.
    header->resizeSection(8, 400);
    window->resize(1850, window->height());
    EXPECT_EQ(total(), view->viewport()->width());
    EXPECT_GT(header->sectionSize(8), 3 * header->sectionSize(0));

    // A table emptied (the view's model reset) keeps the shared widths.
    window->clearJobTable();
    EXPECT_GT(header->sectionSize(8), 3 * header->sectionSize(0));
    EXPECT_GE(total(), view->viewport()->width() - scrollBar);

    // Back at the first size the columns have their own widths again.
    window->resize(1252, window->height());
    EXPECT_GT(header->sectionSize(8), 80);
    header->resizeSection(8, 80);
    EXPECT_TRUE(eachIs(80));
}

TEST_F(MainWindowLookTest, AJobsProgressIsToldInWordsOnTheStatusLine)
{
    window->show();
    auto* text = control<QLabel>(*window, "ProgressText");
    auto* status = control<QLabel>(*window, "StatusLine");
    auto* bar = control<QProgressBar>(*window, "ProgressBar");
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(status->width(), 1048);
    window->runJob(MainWindow::JobKind::other, [this, text, status, bar] {
        window->reportProgress(3, 10);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(text->text(), utf8("进度 30%"));
        EXPECT_FALSE(text->geometry().intersects(status->geometry()));
        EXPECT_EQ(text->geometry().right(), 1239);
    });
    EXPECT_FALSE(text->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(status->width(), 1048);
}

TEST(InterfaceFontTest, OneFamilyDrawsLatinAndChinese)
{
    const QFont font = interfaceFont(QFont());
    const QString family = QFontInfo(font).family();
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    EXPECT_TRUE(systems.contains(QFontDatabase::SimplifiedChinese)) << family.toStdString();
    EXPECT_TRUE(systems.contains(QFontDatabase::Latin)) << family.toStdString();
    // The family itself draws both, so no fallback font changes a line's height.
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFont(QChar(0x5BFC)));  // 导
    EXPECT_TRUE(metrics.inFont(QLatin1Char('C')));
}

TEST(FocusStyleTest, AFocusedButtonIsFramedInTheHighlightColour)
{
    FocusStyle style;
    QWidget window;
    auto* focused = new QPushButton(QStringLiteral("A"), &window);
    auto* other = new QPushButton(QStringLiteral("B"), &window);
    for (QPushButton* button : {focused, other}) button->setStyle(&style);
    focused->setGeometry(10, 10, 80, 32);
    other->setGeometry(100, 10, 80, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus(Qt::TabFocusReason);
    const QColor highlight = focused->palette().color(QPalette::Active, QPalette::Highlight);
    // The frame runs inside the button's edge, on its left side half-way down.
    const auto frameColour = [](QPushButton* button) {
        return button->grab().toImage().pixelColor(2, button->height() / 2);
    };
    EXPECT_EQ(frameColour(focused), highlight);
    EXPECT_NE(frameColour(other), highlight);
}

}  // namespace
