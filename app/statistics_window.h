#pragma once
// StatisticsWindow: the figures of the job table (stats/job_statistics.h) in a window of their
// own: a headline (rows, rows with a salary, median, mean, 25th and 75th percentile), six
// charts (app/statistics_charts.h), and beside them every figure as a table. Ctrl+C anywhere in
// the window copies the whole table, tab-separated; the table can be saved as a CSV file, each
// chart as a PNG (twice the chart's size on screen) or an SVG picture, and everything as a PDF
// report (app/statistics_report.h). Esc closes the window.
//
// The figures are computed when the window is shown for the table and again when its 刷新
// button is clicked; in between they stay as they were, whatever happens to the table. The
// computation runs as a job of the main window, which keeps its table unchanged meanwhile: the
// figures are worked out on a background thread while the main window keeps answering, then the
// window shows them a chart at a time, so that no step holds the main window for long. The
// window never blocks the main window and closes when the main window closes.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "data/job_table.h"
#include "host/host.h"
#include "stats/statistics_report.h"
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
    // What the report's title page says of the table's origin, asked when a report is written.
    using SourceTeller = std::function<ReportSource()>;

    // The statistics window of owner (made on first use) with the figures of table computed
    // now, shown and raised. Nothing is shown when the figures could not be computed (another
    // job is running, or the job was stopped).
    static StatisticsWindow* showFor(QWidget* owner, const JobTable& table, Host& host, JobRunner runJob,
                                     SourceTeller source);
    // As showFor, then asks where to write the report and writes it.
    static void reportFor(QWidget* owner, const JobTable& table, Host& host, JobRunner runJob, SourceTeller source);

    // owner: the main window; this window closes with it.
    StatisticsWindow(const JobTable& table, Host& host, JobRunner runJob, SourceTeller source,
                     QWidget* owner = nullptr);
    ~StatisticsWindow() override;

    // Computes the figures anew and shows them (showing the window); false when none came.
    bool refresh();
    // Asks for a file name (in the folder of the last export) and writes the PDF report of the
    // figures shown; a failure is told in a message box. True when the report was written.
    bool saveReport();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Chart;

    void createControls();
    // The job behind refresh: figures worked out beside the window, then shown a part at a time.
    bool computeAndShow();
    void showTable();
    void copyTable();
    void saveCsv();
    void saveChart(const Chart& chart);
    // The save dialog; the chosen path or a null string. It proposes name in the folder used last.
    QString chooseFile(const QString& title, const QString& filter, const QString& suffix, const QString& name);
    // Writes bytes to path whole or not at all; tells the user when that fails. True when written.
    bool writeFile(const QString& path, const std::string& bytes);

    const JobTable& table_;
    Host& host_;
    JobRunner runJob_;
    SourceTeller source_;

    std::optional<JobStatistics> figures_;
    StatisticsTable rows_;
    QString lastDirectory_;

    QLabel* headline_ = nullptr;
    QTableView* tableView_ = nullptr;
    StatisticsTableModel* model_ = nullptr;
    std::vector<Chart> charts_;
};
