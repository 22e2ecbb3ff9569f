// Cells of a megabyte in the real window: showing them, sorting by them, finding a text deep
// inside one and copying whole rows of them all leave the window answering. (How long each step
// keeps the window is a benchmark's figure: bench/app/huge_cells_bench.)

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/gbk_qstring.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "text/gbk_codec.h"

namespace {

constexpr std::size_t kCellBytes = 1 << 20;
constexpr int kHugeRows = 3;
// How often the event loop comes round (a 2 ms timer's turns); how long it waits between turns
// is the benchmark's figure, not this test's.
// Watches the event loop come round: the longest it went without a turn since the last
// start(), a 2 ms timer's lateness included. A job done faster than a turn counts as answered.
class TurnCounter {
public:
    TurnCounter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(2);
        start();
    }
    void start()
    {
        longest_ = 0;
        last_.start();
    }
    // The longest wait for a turn since start(), up to now.
    qint64 longestWaitMs() const { return std::max(longest_, last_.elapsed()); }

private:
    void tick()
    {
        longest_ = std::max(longest_, last_.elapsed());
        last_.start();
    }
    qint64 longest_ = 0;
    QElapsedTimer last_;
    QTimer timer_;
};

// A cell of about a megabyte of Chinese text, starting with lead (which sorts it), with
// tail at its very end. Its words all start with the same byte as the needle, so that a search
// has to look closely everywhere.
Text hugeCell(const char* lead, const char* tail = "")
{
    Text cell = text::fromUtf8(lead);
    const Text word = text::fromUtf8("针对");
    while (cell.size() + word.size() <= kCellBytes) cell += word;
    return cell + text::fromUtf8(tail);
}

TEST(HugeCellsTest, TheWindowAnswersWhileShowingSortingFindingAndCopyingMegabyteCells)
{
    ScratchDir scratch;
    MainWindow window(scratch.path("run"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* view = control<JobTableView>(window, "JobTable");
    auto* rows = qobject_cast<JobViewModel*>(view->model());
    ASSERT_NE(rows, nullptr);
    JobTable& table = window.jobTable();

    const char* leads[kHugeRows] = {"乙", "甲", "丙"};  // yi, jia, bing
    for (int r = 0; r < kHugeRows; ++r) {
        const int row = table.insertRow();
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            table.setCellText(row, c, hugeCell(leads[r], r == 2 && c == 11 ? "深处的针" : ""));
        }
    }
    table.appendRow({"small"});
    // The first paint of Chinese text makes the font system look for its fonts, whatever the
    // cells' size: done before the window is watched.
    view->viewport()->repaint();
    TurnCounter watch;

    // Showing: a repaint lays out only what the cells show.
    view->viewport()->repaint();
    QCoreApplication::processEvents();

    // Sorting by the first column: bing, jia, yi.
    view->horizontalHeader()->sectionClicked(0);
    ASSERT_TRUE(processEventsUntil([&] { return !rows->sortPending(); }, 5000));
    EXPECT_EQ((std::vector<int>{rows->tableRow(0), rows->tableRow(1), rows->tableRow(2)}), (std::vector<int>{2, 1, 0}));

    // Finding a text at the very end of one cell.
    auto* box = control<QLineEdit>(window, "SearchBox");
    watch.start();
    box->setText(QString::fromUtf8("深处的针"));
    ASSERT_TRUE(processEventsUntil([&] { return !rows->searchPending() && rows->searchText() == box->text(); }, 5000));
    EXPECT_LT(watch.longestWaitMs(), 100) << "the window answers while the search runs";
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->tableRow(0), 2);

    // Copying the row found: its cells whole.
    view->selectAll();
    QApplication::clipboard()->clear();
    watch.start();
    view->copySelection();
    EXPECT_TRUE(view->copying());
    ASSERT_TRUE(processEventsUntil([&] { return !view->copying(); }, 5000));
    EXPECT_LT(watch.longestWaitMs(), 100) << "the window answers while the copy is built";
    const QString copied = QApplication::clipboard()->text();
    QString expected;
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        expected += (c ? QStringLiteral("\t") : QString()) + gbkToQString(JobTable::columnTitle(c));
    }
    expected += QStringLiteral("\r\n");
    for (int c = 0; c < JobTable::kColumnCount; ++c) {
        expected += (c ? QStringLiteral("\t") : QString()) + gbkToQString(table.cellView(2, c));
    }
    expected += QStringLiteral("\r\n");
    EXPECT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected);
}

TEST(HugeCellsTest, ACopyDroppedWhenTheTableChangesSaysSo)
{
    ScratchDir scratch;
    MainWindow window(scratch.path("run"));
    auto* view = control<JobTableView>(window, "JobTable");
    JobTable& table = window.jobTable();
    for (int r = 0; r < 4; ++r) {
        const int row = table.insertRow();
        for (int c = 0; c < JobTable::kColumnCount; ++c) table.setCellText(row, c, hugeCell("甲"));
    }
    view->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->copySelection();
    ASSERT_TRUE(view->copying());  // 52 MB are not copied in one slice
    table.deleteRow(0);
    EXPECT_FALSE(view->copying());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(view->viewStatus().contains(QString::fromUtf8("复制未完成")));
}

}  // namespace
