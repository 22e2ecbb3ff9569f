// The window's controls: kind, text, place and size, the column titles, the keyword font, the
// log, and how the controls follow a resize.

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// One expected control: its object name, its text, and its geometry within its parent, the control
// area under the menu bar.
struct Place {
    const char* name;
    const char* text;  // nullptr: a control without a text of its own
    QRect rect;
};

// The top row sits at y 8 and is 32 high, so its bottom edge is 39. RefreshButton's rectangle
// (96..175, 712..743) lies inside DataFileList's (8..183, 320..751), so the button covers part of
// the list. The table ends at x 1239, which leaves a margin to the 1252-wide area.
const Place kPlaces[] = {
    {"KeywordBox", "java", QRect(8, 8, 112, 32)},
    {"CrawlListButton", "爬取列表", QRect(128, 8, 136, 32)},
    {"CrawlDetailsButton", "爬取详情", QRect(272, 8, 136, 32)},
    {"StopButton", "停止", QRect(416, 8, 88, 32)},
    {"ClearListButton", "清空列表", QRect(512, 8, 80, 32)},
    {"SaveButton", "保存", QRect(600, 8, 80, 32)},
    {"CleanButton", "数据清洗", QRect(688, 8, 80, 32)},
    {"ExportCsvButton", "导出CSV", QRect(776, 8, 80, 32)},
    {"ExportExcelButton", "导出Excel", QRect(864, 8, 88, 32)},
    {"DedupeButton", "去重", QRect(960, 8, 64, 32)},
    {"LogBox", "", QRect(8, 48, 176, 272)},
    {"DataFileList", nullptr, QRect(8, 320, 176, 432)},
    {"JobTable", nullptr, QRect(192, 48, 1048, 704)},
    {"RefreshButton", "刷新", QRect(96, 712, 80, 32)},
    {"StatusLine", nullptr, QRect(192, 756, 1048, 20)},
};

// Reads the text of the three control kinds that have one and gives an empty string for any other
// kind. It is called only when the entry's text is not nullptr.
QString textOf(QWidget* w)
{
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* log = qobject_cast<QPlainTextEdit*>(w)) return log->toPlainText();
    return QString();
}

// The window is not shown here; tests that need real geometry or painting call show() themselves.
class MainWindowLayoutTest : public testing::Test {
protected:
    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
};

TEST_F(MainWindowLayoutTest, EveryControlHasItsTextPlaceAndSize)
{
    window.show();
    // The menu bar adds its height; the controls keep their places in the area under it.
    const int menuBar = window.menuBarHeight();
    EXPECT_GT(menuBar, 0);
    // The window sits at (50, 50); its height is the 780 of the control area plus the menu bar.
    EXPECT_EQ(window.geometry(), QRect(50, 50, 1252, 780 + menuBar));
    EXPECT_EQ(control<QWidget>(window, "MenuBar")->geometry(), QRect(0, 0, 1252, menuBar));
    EXPECT_EQ(control<QWidget>(window, "ControlArea")->geometry(), QRect(0, menuBar, 1252, 780));
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        QWidget* w = control<QWidget>(window, place.name);
        // An ASSERT inside the loop returns from the whole test, so a missing control stops every
        // check after it.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), place.rect);
        EXPECT_TRUE(w->isVisible());
        if (place.text) {
            EXPECT_EQ(textOf(w), QString::fromUtf8(place.text));
        }
    }
    EXPECT_NE(control<QLineEdit>(window, "KeywordBox"), nullptr);
    EXPECT_NE(control<QPlainTextEdit>(window, "LogBox"), nullptr);
    EXPECT_NE(control<QListWidget>(window, "DataFileList"), nullptr);
    EXPECT_NE(control<QTableView>(window, "JobTable"), nullptr);
    // Only the stop button waits for a crawl; the progress bar stays out of the controls' way.
    EXPECT_FALSE(control<QPushButton>(window, "StopButton")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(window, "CrawlListButton")->isEnabled());
    auto* progress = control<QProgressBar>(window, "ProgressBar");
    // These bounds keep the bar inside the gap between the top row's bottom edge (39) and the log
    // and table (top at 48).
    EXPECT_LE(progress->geometry().bottom(), 47);
    EXPECT_GE(progress->geometry().top(), 41);
}

TEST_F(MainWindowLayoutTest, RefreshButtonLiesAboveTheFileList)
{
    QWidget* button = control<QWidget>(window, "RefreshButton");
    QWidget* list = control<QWidget>(window, "DataFileList");
    // The two rectangles overlap, so only the stacking order decides which widget gets a click.
    EXPECT_TRUE(list->geometry().contains(button->geometry()));
    const QObjectList& order = button->parentWidget()->children();
    EXPECT_GT(order.indexOf(button), order.indexOf(list));  // later siblings are drawn on top
    window.show();
    // The point (130, 728) lies inside the button's rectangle. Adding the menu bar height converts
    // it from control-area coordinates to window coordinates.
    EXPECT_EQ(window.childAt(QPoint(130, 728 + window.menuBarHeight())), button);
}

TEST_F(MainWindowLayoutTest, JobTableHasThirteenLeftAlignedColumnsOf80Pixels)
{
    const char* titles[] = {"发布时间 0",  "薪资 1",      "公司名称 2", "公司规模 3", "公司类型 4",
                            "招聘人数 5",  "学历要求 6",  "工作城市 7", "页面url 8",  "公司url 9",
                            "职位名称 10", "公司行业 11", "工作经验 12"};
    auto* view = control<QTableView>(window, "JobTable");
    QAbstractItemModel* model = view->model();
    // Asserting the count first makes the loop's indexing into titles and sections safe.
    ASSERT_EQ(model->columnCount(), 13);
    EXPECT_EQ(model->rowCount(), 0);
    for (int c = 0; c < 13; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        EXPECT_EQ(view->horizontalHeader()->sectionSize(c), 80) << c;
    }
    // The mask drops the vertical alignment bits, so only the horizontal alignment is compared.
    EXPECT_EQ(view->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(view->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(MainWindowLayoutTest, KeywordBoxUsesACjkFontOf16Pixels)
{
    auto* box = control<QLineEdit>(window, "KeywordBox");
    // QFont::pixelSize returns -1 when the size was given in points, so this check also requires
    // the font to be sized in pixels.
    EXPECT_EQ(box->font().pixelSize(), 16);
    EXPECT_EQ(box->font().weight(), QFont::Normal);
    // QFontInfo reports the family that was actually matched on this system, not the family that
    // was requested.
    const QString family = QFontInfo(box->font()).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
        << family.toStdString();
    EXPECT_EQ(window.keyword(), "java");
    box->setText(QString::fromUtf8("软件"));
    // keyword() is compared with gbk() of the box's text, not with the UTF-8 form of that text.
    EXPECT_EQ(window.keyword(), gbk("软件"));
}

TEST_F(MainWindowLayoutTest, AppendLogEndsEveryLineWithCrLf)
{
    window.appendLog(Text("A"));
    window.appendLog(Text("B"));
    // Each appendLog call adds exactly one CRLF after its text.
    EXPECT_EQ(window.logText(), QStringLiteral("A\r\nB\r\n"));
    window.appendLog(gbk("共10页"));
    // An empty Text still adds its own line end, which gives the trailing "\r\n\r\n".
    window.appendLog(Text());
    EXPECT_EQ(window.logText(), QString::fromUtf8("A\r\nB\r\n共10页\r\n\r\n"));
    // The box shows one line per call.
    EXPECT_EQ(control<QPlainTextEdit>(window, "LogBox")->toPlainText(), QString::fromUtf8("A\nB\n共10页\n\n"));
}

TEST_F(MainWindowLayoutTest, TheLogFollowsItsLastLine)
{
    window.show();
    auto* log = control<QPlainTextEdit>(window, "LogBox");
    // All 200 lines arrive without any event processing in between.
    for (int i = 0; i < 200; ++i) window.appendLog("line " + std::to_string(i));
    // Lines arriving together are scrolled to and painted once, at the end of the frame.
    const auto lastLineShown = [log] {
        const QRect last = log->cursorRect(QTextCursor(log->document()->lastBlock()));
        return log->viewport()->rect().intersects(last);
    };
    // The scroll to the last line is deferred to the end of the frame, so the check waits on the
    // event loop instead of testing right away.
    EXPECT_TRUE(processEventsUntil(lastLineShown));
    // 200 line ends, one for each appended line.
    EXPECT_EQ(window.logText().count(QStringLiteral("\r\n")), 200);
    // The log stays editable; both scroll bars are always hidden, which is why the view has to
    // follow the last line by itself.
    EXPECT_FALSE(log->isReadOnly());
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(MainWindowLayoutTest, TheUserCanTypeInTheLogButNotUndoItsLines)
{
    window.show();
    auto* log = control<QPlainTextEdit>(window, "LogBox");
    window.appendLog(Text("A"));
    window.appendLog(Text("B"));
    log->setFocus();
    log->moveCursor(QTextCursor::End);
    QTest::keyClicks(log, "x");
    // The typed x has no CRLF after it, because only appendLog adds line ends.
    EXPECT_EQ(window.logText(), QStringLiteral("A\r\nB\r\nx"));
    // The three undos may remove the typed x, but they must never reach the appended lines.
    for (int i = 0; i < 3; ++i) QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(window.logText().startsWith(QStringLiteral("A\r\nB\r\n")));
}

TEST_F(MainWindowLayoutTest, GrowingTheWindowGrowsTheTableAndTheList)
{
    window.show();
    const int menuBar = window.menuBarHeight();
    // This is 200 wider and 100 taller than the first size. The table grows from 1048x704 to
    // 1248x804, the list from 432 to 532 high, and the refresh button and status line move down by
    // 100. The top row and the left column's width stay where they are.
    window.resize(1452, 880 + menuBar);
    EXPECT_EQ(control<QWidget>(window, "JobTable")->geometry(), QRect(192, 48, 1248, 804));
    EXPECT_EQ(control<QWidget>(window, "DataFileList")->geometry(), QRect(8, 320, 176, 532));
    EXPECT_EQ(control<QWidget>(window, "RefreshButton")->geometry(), QRect(96, 812, 80, 32));
    EXPECT_EQ(control<QWidget>(window, "KeywordBox")->geometry(), QRect(8, 8, 112, 32));
    EXPECT_EQ(control<QWidget>(window, "ExportCsvButton")->geometry(), QRect(776, 8, 80, 32));
    EXPECT_EQ(control<QWidget>(window, "StatusLine")->geometry(), QRect(192, 856, 1248, 20));
    // Going back to the first size restores the first geometry.
    window.resize(1252, 780 + menuBar);
    EXPECT_EQ(control<QWidget>(window, "JobTable")->geometry(), QRect(192, 48, 1048, 704));
    EXPECT_EQ(control<QWidget>(window, "RefreshButton")->geometry(), QRect(96, 712, 80, 32));
}

TEST_F(MainWindowLayoutTest, ShrinkingTheWindowShrinksTheTableAndTheListDownToAMinimum)
{
    window.show();
    const int menuBar = window.menuBarHeight();
    // This is 2 narrower and 180 shorter: the table becomes 1046x524, the list 252 high, and the
    // refresh button moves from 712 to 532. The log keeps its height of 272.
    window.resize(1250, 600 + menuBar);
    // If the window system refused the size, the geometry checks that follow would be meaningless.
    ASSERT_EQ(window.size(), QSize(1250, 600 + menuBar));
    EXPECT_EQ(control<QWidget>(window, "JobTable")->geometry(), QRect(192, 48, 1046, 524));
    EXPECT_EQ(control<QWidget>(window, "DataFileList")->geometry(), QRect(8, 320, 176, 252));
    EXPECT_EQ(control<QWidget>(window, "RefreshButton")->geometry(), QRect(96, 532, 80, 32));
    EXPECT_EQ(control<QWidget>(window, "StatusLine")->geometry(), QRect(192, 576, 1046, 20));
    EXPECT_EQ(control<QWidget>(window, "LogBox")->geometry(), QRect(8, 48, 176, 272));
    EXPECT_EQ(control<QWidget>(window, "ExportCsvButton")->geometry(), QRect(776, 8, 80, 32));

    // Not below the minimum: every control of the first layout stays in view.
    window.resize(400, 300);
    // The request for 400x300 is clamped to the minimum of 1248x480 for the control area.
    EXPECT_EQ(window.size(), QSize(1248, 480 + menuBar));
    const QRect inside = control<QWidget>(window, "ControlArea")->rect();
    EXPECT_EQ(inside.size(), QSize(1248, 480));
    for (const Place& place : kPlaces)
        EXPECT_TRUE(inside.contains(control<QWidget>(window, place.name)->geometry())) << place.name;
    auto* refresh = control<QWidget>(window, "RefreshButton");
    EXPECT_TRUE(control<QWidget>(window, "DataFileList")->geometry().contains(refresh->geometry()));
    // The button's centre, shifted by the menu bar height into window coordinates, must hit the
    // button itself, so it still lies above the list at the minimum size.
    EXPECT_EQ(window.childAt(refresh->geometry().center() + QPoint(0, menuBar)), refresh);
}

}  // namespace
