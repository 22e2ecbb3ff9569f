// Cells of a megabyte in the real window (offscreen): a repaint, a sort by a column, a search for
// a text at the very end of one cell, copying rows and the statistics, each timed from asking
// until it shows, with the longest time the window's event loop went unanswered meanwhile (a
// 2 ms timer's lateness). Goal: no stall over 100 ms. Baseline for the repaint: laying out the
// visible cells' whole texts to elide them, as the view did before.
//
// QT_QPA_PLATFORM=offscreen ./huge_cells_bench [rows [cell bytes]]   (default 8 rows of 13 cells of 1 MiB)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/gbk_qstring.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "app/main_window.h"
#include "bench/app/stall_watch.h"
#include "text/gbk_codec.h"

namespace {

constexpr int kDefaultRows = 8;
constexpr std::size_t kDefaultCellBytes = 1 << 20;
std::size_t cellBytes = kDefaultCellBytes;
constexpr int kRepeats = 3;
constexpr double kStallGoalMs = 100;

void waitUntil(const std::function<bool()>& done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> stalls;
};

// Runs step kRepeats times (prepare first, untimed): how long each took until done, and its stall.
Figures measure(const std::function<void()>& prepare, const std::function<void()>& step,
                const std::function<bool()>& done)
{
    Figures f;
    StallWatch watch;
    for (int i = 0; i < kRepeats; ++i) {
        prepare();
        QCoreApplication::processEvents();
        watch.start();
        QElapsedTimer clock;
        clock.start();
        step();
        waitUntil(done);
        f.ms.push_back(clock.nsecsElapsed() / 1e6);
        f.stalls.push_back(watch.stop());
    }
    return f;
}

void print(const char* what, Figures f)
{
    std::sort(f.ms.begin(), f.ms.end());
    std::sort(f.stalls.begin(), f.stalls.end());
    const double worst = f.stalls.back();
    std::printf("%-34s time ms min %8.1f med %8.1f max %8.1f | stall ms min %6.1f med %6.1f max %6.1f  goal <= %.0f  %s\n",
                what, f.ms.front(), f.ms[f.ms.size() / 2], f.ms.back(), f.stalls.front(), f.stalls[f.stalls.size() / 2],
                worst, kStallGoalMs, worst <= kStallGoalMs ? "ok" : "MISSED");
}

Text hugeCell(int row, int column)
{
    // Rows in reverse order of their first characters, so that a sort moves them; words that
    // start with the needle's first byte everywhere.
    static const char* const leads[] = {"癸", "壬", "辛", "庚", "己", "戊", "丁", "丙", "乙", "甲"};
    Text cell = text::fromUtf8(leads[row % 10]) + std::to_string(column);
    const Text word = text::fromUtf8("针对");
    while (cell.size() + word.size() <= cellBytes) cell += word;
    return cell;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRows;
    if (argc > 2) cellBytes = static_cast<std::size_t>(std::max(16, std::atoi(argv[2])));
    QTemporaryDir run;
    MainWindow window(run.path().toStdString());
    window.show();
    QCoreApplication::processEvents();
    auto* view = window.findChild<JobTableView*>(QStringLiteral("JobTable"));
    auto* shown = qobject_cast<JobViewModel*>(view->model());
    JobTable& table = window.jobTable();
    for (int r = 0; r < rows; ++r) {
        const int row = table.insertRow();
        for (int c = 0; c < JobTable::kColumnCount; ++c) table.setCellText(row, c, hugeCell(r, c));
    }
    // The needle at the very end of the last row's industry cell.
    table.setCellText(rows - 1, JobColumn::industry,
                      table.cellText(rows - 1, JobColumn::industry) + text::fromUtf8("深处的针"));
    QCoreApplication::processEvents();
    std::printf("%d rows of %d cells of %zu bytes (%.0f MB)\n", rows, JobTable::kColumnCount, cellBytes,
                rows * JobTable::kColumnCount * cellBytes / 1e6);

    // Baseline: the visible cells' whole texts laid out to elide them, as the view did before.
    int visibleCells = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            if (view->visualRect(shown->index(r, c)).intersects(view->viewport()->rect())) ++visibleCells;
        }
    }
    QElapsedTimer clock;
    clock.start();
    const QString whole = gbkToQString(table.cellView(0, 0));
    QString line = whole;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString elided = view->fontMetrics().elidedText(line, Qt::ElideRight, 72);
    const double oneCellMs = clock.nsecsElapsed() / 1e6;
    (void)elided;
    std::printf("baseline: laying out one whole cell to elide it %.1f ms; %d visible cells: %.0f ms a repaint\n",
                oneCellMs, visibleCells, oneCellMs * visibleCells);

    print("repaint", measure([] {}, [&] { view->viewport()->repaint(); }, [] { return true; }));
    print("sort by the first column", measure([&] { shown->setSort(-1, Qt::AscendingOrder); },
                                              [&] { view->horizontalHeader()->sectionClicked(0); },
                                              [&] { return !shown->sortPending(); }));
    shown->setSort(-1, Qt::AscendingOrder);
    auto* box = window.findChild<QLineEdit*>(QStringLiteral("SearchBox"));
    print("search for a text at a cell's end", measure([&] { box->clear(); },
                                                      [&] { box->setText(QString::fromUtf8("深处的针")); },
                                                      [&] { return !shown->searchPending() && shown->rowCount() == 1; }));
    box->clear();
    waitUntil([&] { return !shown->searchPending() && shown->rowCount() == rows; });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();  // the search box's pause
    view->selectRow(0);
    print("copy one row", measure([] { QApplication::clipboard()->clear(); }, [&] { view->copySelection(); },
                                           [&] { return !view->copying(); }));
    view->selectAll();
    print("copy every row", measure([] { QApplication::clipboard()->clear(); }, [&] { view->copySelection(); },
                                    [&] { return !view->copying(); }));
    view->clearSelection();
    auto* stats = window.findChild<QPushButton*>(QStringLiteral("StatsButton"));
    print("statistics", measure([] {}, [&] { stats->click(); }, [&] { return !window.jobRunning(); }));
    return 0;
}
