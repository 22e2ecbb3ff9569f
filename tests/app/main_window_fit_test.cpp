// The window on a screen smaller than its first size (this binary's offscreen screen is
// 1280x720): it is fitted into the screen with its frame, and its controls follow. The
// statistics window fits that screen too.

#include <cmath>

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QValueAxis>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app/statistics_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

TEST(MainWindowFit, FitsA1280x720ScreenWithItsFrame)
{
    ScratchDir scratch;
    MainWindow window(scratch.path("run"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1280, 720));
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().height();
    // Full width still fits; the height gives way.
    EXPECT_EQ(window.width(), 1252);
    EXPECT_LT(window.height(), 780 + window.menuBarHeight());
    EXPECT_GT(window.height(), 600);

    // The controls of the top row keep their places; refresh and the status line stay inside.
    EXPECT_EQ(control<QWidget>(window, "ExportCsvButton")->geometry(), QRect(776, 8, 80, 32));
    const QRect inside = control<QWidget>(window, "ControlArea")->rect();
    for (const char* name : {"RefreshButton", "StatusLine", "JobTable", "DataFileList"}) {
        EXPECT_TRUE(inside.contains(control<QWidget>(window, name)->geometry())) << name;
    }
    auto* list = control<QWidget>(window, "DataFileList");
    EXPECT_TRUE(list->geometry().contains(control<QWidget>(window, "RefreshButton")->geometry()));
}

// Where the window goes on screens of common sizes, the frame adding a title bar.
struct ScreenCase {
    const char* name;
    QRect available;
    int menuBar;
    QRect expected;
};
void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class FittedGeometry : public testing::TestWithParam<ScreenCase> {};

TEST_P(FittedGeometry, KeepsTheFirstPlaceWhenItFitsAndShrinksOtherwise)
{
    const QMargins frame(1, 30, 1, 1);
    const QRect fitted = MainWindow::fittedGeometry(GetParam().available, frame, GetParam().menuBar);
    EXPECT_EQ(fitted, GetParam().expected);
    EXPECT_TRUE(GetParam().available.contains(fitted.marginsAdded(frame)) ||
                fitted.size() == QSize(1248, 480 + GetParam().menuBar));
}

INSTANTIATE_TEST_SUITE_P(Screens, FittedGeometry,
                         testing::Values(ScreenCase{"FullHd", QRect(0, 0, 1920, 1080), 0, QRect(50, 50, 1252, 780)},
                                         // the menu bar adds its height to the first size
                                         ScreenCase{"FullHdMenuBar", QRect(0, 0, 1920, 1080), 24, QRect(50, 50, 1252, 804)},
                                         // 1366x768 with a panel of 28 pixels at the bottom
                                         ScreenCase{"Laptop1366x768", QRect(0, 0, 1366, 740), 24, QRect(50, 30, 1252, 709)},
                                         ScreenCase{"Hd1280x720", QRect(0, 0, 1280, 720), 24, QRect(27, 30, 1252, 689)},
                                         // a panel at the top
                                         ScreenCase{"PanelOnTop", QRect(0, 40, 1366, 728), 0, QRect(50, 70, 1252, 697)},
                                         // too small for the window's minimum: the minimum, at the area's corner
                                         ScreenCase{"Tiny", QRect(0, 0, 800, 400), 0, QRect(1, 30, 1248, 480)},
                                         ScreenCase{"TinyMenuBar", QRect(0, 0, 800, 400), 24, QRect(1, 30, 1248, 504)}),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// The statistics window of a table of two rows: small counts on every chart.
class SmallStatisticsWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const char* salary : {"6-8千/月", "1-1.5万/月"}) {
            const int row = window.jobTable().insertRow();
            window.jobTable().setCellText(row, JobColumn::salary, gbk(salary));
            window.jobTable().setCellText(row, JobColumn::workCity, gbk("济南"));
        }
        QTest::mouseClick(control<QPushButton>(window, "StatsButton"), Qt::LeftButton);
        stats = window.findChild<StatisticsWindow*>();
        ASSERT_NE(stats, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
    }

    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
    StatisticsWindow* stats = nullptr;
};

TEST_F(SmallStatisticsWindow, FitsTheScreenWithRoomForItsFrame)
{
    const QSize screen = stats->screen()->availableGeometry().size();
    EXPECT_LE(stats->frameGeometry().width(), screen.width());
    EXPECT_LE(stats->frameGeometry().height(), screen.height());
}

// Labels are written without decimals, so a tick between two whole numbers would be labelled
// with a wrong, rounded figure.
TEST_F(SmallStatisticsWindow, ValueAxesTickAtWholeNumbers)
{
    const QList<QChartView*> views = stats->findChildren<QChartView*>();
    ASSERT_EQ(views.size(), 6);
    for (QChartView* view : views) {
        for (QAbstractAxis* axis : view->chart()->axes()) {
            // (A QCategoryAxis is a QValueAxis placing its own labels.)
            auto* values = qobject_cast<QValueAxis*>(axis);
            if (!values || qobject_cast<QCategoryAxis*>(axis)) continue;
            // Ticks spaced to fit their labels start at a whole anchor and step by a whole interval;
            // evenly counted ticks divide the range.
            const bool dynamic = values->tickType() == QValueAxis::TicksDynamic;
            const double step = dynamic ? values->tickInterval()
                                        : (values->max() - values->min()) / (values->tickCount() - 1);
            const double start = dynamic ? values->tickAnchor() : values->min();
            EXPECT_EQ(step, std::floor(step)) << view->objectName().toStdString() << " up to " << values->max();
            EXPECT_EQ(start, std::floor(start)) << view->objectName().toStdString();
        }
    }
}

}  // namespace
