#pragma once
// StatisticsWindow: the figures of the job table (stats/job_statistics.h) in a window of their
// own: a headline (rows, rows with a salary, median, mean, 25th and 75th percentile), six
// charts, and beside them every figure as a table. Ctrl+C anywhere in the window copies the
// whole table, tab-separated; the table can be saved as a CSV file and each chart as a PNG.
//
// The figures are computed when the window is shown for the table and again when its 刷新
// button is clicked; in between they stay as they were, whatever happens to the table. The
// computation runs as a job of the main window, which keeps its table unchanged meanwhile. The
// window never blocks the main window and closes when the main window closes.

#include <functional>
#include <vector>

#include <QString>
#include <QWidget>

#include "data/job_table.h"
#include "host/message_pump.h"
#include "stats/statistics_table.h"

class QChartView;
class QLabel;
class QTableView;
class StatisticsTableModel;

class StatisticsWindow : public QWidget {
    Q_OBJECT

public:
    // Runs work as a job of the main window and returns true; false (without running it) when
    // another job is running.
    using JobRunner = std::function<bool(const std::function<void()>& work)>;

    // The statistics window of owner (made on first use) with the figures of table computed
    // now, shown and raised. Nothing is shown when the figures could not be computed (another
    // job is running, or the job was stopped).
    static StatisticsWindow* showFor(QWidget* owner, const JobTable& table, MessagePump& pump, JobRunner runJob);

    // owner: the main window; this window closes with it.
    StatisticsWindow(const JobTable& table, MessagePump& pump, JobRunner runJob, QWidget* owner = nullptr);
    ~StatisticsWindow() override;

    // Computes the figures anew and shows them; false when none came (see showFor).
    bool refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Chart;

    void createControls();
    void showFigures(const JobStatistics& figures);
    void copyTable();
    void saveCsv();
    void saveChart(const Chart& chart);
    // The save dialog; the chosen path or a null string. It proposes name in the folder used last.
    QString chooseFile(const QString& title, const QString& filter, const QString& suffix, const QString& name);
    // Writes bytes to path; tells the user when that fails.
    void writeFile(const QString& path, const std::string& bytes);

    const JobTable& table_;
    MessagePump& pump_;
    JobRunner runJob_;

    StatisticsTable rows_;
    QString lastDirectory_;

    QLabel* headline_ = nullptr;
    QTableView* tableView_ = nullptr;
    StatisticsTableModel* model_ = nullptr;
    std::vector<Chart> charts_;
};
