#include "app/statistics_window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <limits>

#include <QAbstractTableModel>
#include <QApplication>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/export_folders.h"
#include "app/file_dialog_box.h"
#include "app/gbk_qstring.h"
#include "app/path_qstring.h"
#include "app/statistics_charts.h"
#include "app/statistics_report.h"
#include "data/file_io.h"
#include "host/background_thread.h"
#include "host/job_pacer.h"
#include "stats/job_statistics.h"

namespace {

constexpr QSize kWindowSize(1400, 860);
// Room left on the screen for the window's frame and title bar.
constexpr QSize kFrameAllowance(8, 36);
constexpr int kTableWidth = 430;
constexpr int kChartMinimumHeight = 240;
constexpr int kChartColumns = 3;
// A saved picture has this many pixels for every pixel of the chart on screen.
constexpr int kPictureScale = 2;

constexpr const char* kWindowTitle = "统计";
constexpr const char* kRefreshText = "刷新";
constexpr const char* kCopyText = "复制表格";
constexpr const char* kSaveCsvText = "保存CSV";
constexpr const char* kReportText = "统计报告…";
constexpr const char* kSaveChartText = "保存图片";
constexpr const char* kCsvDialogTitle = "保存统计表";
constexpr const char* kCsvFilter = "csv文件 (*.csv)";
constexpr const char* kCsvSuffix = "csv";
constexpr const char* kCsvFileName = "统计.csv";
constexpr const char* kChartDialogTitle = "保存图表";
constexpr const char* kChartFilter = "png图片 (*.png);;svg图片 (*.svg)";
constexpr const char* kPngSuffix = "png";
constexpr const char* kSvgSuffix = "svg";
constexpr const char* kReportDialogTitle = "保存统计报告";
constexpr const char* kReportFilter = "PDF文件 (*.pdf)";
constexpr const char* kReportSuffix = "pdf";
constexpr const char* kReportFileName = "统计报告.pdf";
constexpr const char* kSaveFailedCaption = "信息：";
constexpr const char* kSaveFailedText = "无法保存文件：";
constexpr const char* kReportFailedText = "无法生成统计报告。";
constexpr const char* kMissingFigure = "—";
constexpr const char* kHeadline =
    "条数 <b>%1</b>　有薪资 <b>%2</b>　月薪中位数 <b>%3</b>　平均数 <b>%4</b>　25%分位 <b>%5</b>　75%分位 <b>%6</b>";
// A group's name (a cell, which may hold megabytes) is shown in the table's tooltips with at
// most this many bytes, in its cells with at most this many characters; copying and saving the
// table take it whole.
constexpr std::size_t kShownNameBytes = 2000;
constexpr int kShownNameChars = 60;
constexpr int kGroupColumnMaximumWidth = 96;
constexpr int kGroupColumn = 1;
// How often the window answers while the figures are worked out beside it.
constexpr auto kAnswerInterval = std::chrono::milliseconds(8);

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString yuan(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'f', 0) : u8(kMissingFigure);
}

// A chart with its save button in the bottom right corner.
class ChartView : public QChartView {
public:
    explicit ChartView(QWidget* parent) : QChartView(parent)
    {
        setRenderHint(QPainter::Antialiasing);
        setMinimumHeight(kChartMinimumHeight);
        saveButton = new QToolButton(this);
        saveButton->setText(u8(kSaveChartText));
        saveButton->setAutoRaise(true);
    }

    QToolButton* saveButton;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QChartView::resizeEvent(event);
        const QSize size = saveButton->sizeHint();
        saveButton->setGeometry(width() - size.width() - 4, height() - size.height() - 4, size.width(), size.height());
    }
};

// The stop of a job, as seen by work on another thread: nothing to pump, a flag to read.
class StopFlag : public MessagePump {
public:
    void processPendingMessages() override {}
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return stop.load(std::memory_order_relaxed); }
    std::atomic<bool> stop{false};
};

struct Computed {
    std::optional<JobStatistics> figures;
    StatisticsTable lines;
};

// Draws the chart of view (without its save button) onto painter over target.
void drawChart(QChartView* view, QPainter& painter, const QRectF& target)
{
    QGraphicsScene* scene = view->chart()->scene();
    scene->render(&painter, target, view->chart()->geometry());
}

}  // namespace

// The figures as the table shows them: one line of the statistics table per row, the first
// line as the header. Numbers are right-aligned.
class StatisticsTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setLines(const StatisticsTable& lines)
    {
        beginResetModel();
        header_.clear();
        cells_.clear();
        for (std::size_t l = 0; l < lines.size(); ++l) {
            QStringList line;
            for (const Text& cell : lines[l]) line << gbkPrefixToQString(cell, kShownNameBytes);
            if (l == 0) {
                header_ = line;
            } else {
                cells_.push_back(line);
            }
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(cells_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : header_.size(); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount(QModelIndex())) return QVariant();
        const QString& cell = cells_[static_cast<std::size_t>(index.row())][index.column()];
        // The whole text as the tooltip: a narrow column shows long group names cut short. The
        // cell itself shows only its start: laying out a long text costs every repaint.
        if (role == Qt::ToolTipRole) return cell;
        if (role == Qt::DisplayRole) {
            return cell.size() <= kShownNameChars ? cell : cell.left(kShownNameChars) + QChar(0x2026);
        }
        if (role == Qt::TextAlignmentRole) {
            const int numbersFrom = 2;
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (index.column() >= numbersFrom ? Qt::AlignRight : Qt::AlignLeft));
        }
        return QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return header_.value(section);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QStringList header_;
    std::vector<QStringList> cells_;
};

struct StatisticsWindow::Chart {
    const char* fileName;  // proposed when saving, without an extension
    ChartView* view;
};

StatisticsWindow* StatisticsWindow::showFor(QWidget* owner, const JobTable& table, Host& host, JobRunner runJob,
                                            SourceTeller source)
{
    auto* window = owner->findChild<StatisticsWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) window = new StatisticsWindow(table, host, std::move(runJob), std::move(source), owner);
    window->refresh();
    return window;
}

void StatisticsWindow::reportFor(QWidget* owner, const JobTable& table, Host& host, JobRunner runJob,
                                 SourceTeller source)
{
    StatisticsWindow* window = showFor(owner, table, host, std::move(runJob), std::move(source));
    if (window->figures_) window->saveReport();
}

StatisticsWindow::StatisticsWindow(const JobTable& table, Host& host, JobRunner runJob, SourceTeller source,
                                   QWidget* owner)
    : QWidget(owner, Qt::Window), table_(table), host_(host), runJob_(std::move(runJob)), source_(std::move(source))
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(u8(kWindowTitle));
    // A smaller screen (1366 x 768) gets a window that fits it, title bar and frame included.
    QSize size = kWindowSize;
    if (QScreen* place = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        size = size.boundedTo(place->availableGeometry().size() - kFrameAllowance);
    }
    resize(size);
    createControls();
    if (owner) owner->installEventFilter(this);
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::createControls()
{
    headline_ = new QLabel(this);
    headline_->setObjectName(QStringLiteral("StatsHeadline"));
    headline_->setTextFormat(Qt::RichText);
    QFont big = headline_->font();
    big.setPointSizeF(big.pointSizeF() * 1.15);
    headline_->setFont(big);

    auto makeButton = [this](const char* name, const char* text) {
        auto* button = new QPushButton(u8(text), this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* refreshButton = makeButton("StatsRefreshButton", kRefreshText);
    QPushButton* copyButton = makeButton("StatsCopyButton", kCopyText);
    QPushButton* saveCsvButton = makeButton("StatsSaveCsvButton", kSaveCsvText);
    QPushButton* reportButton = makeButton("StatsReportButton", kReportText);

    auto* top = new QHBoxLayout();
    top->addWidget(headline_, 1);
    top->addWidget(refreshButton);
    top->addWidget(copyButton);
    top->addWidget(saveCsvButton);
    top->addWidget(reportButton);

    auto* chartArea = new QWidget(this);
    auto* grid = new QGridLayout(chartArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    for (int i = 0; i < kStatisticsChartCount; ++i) {
        const StatisticsChartName name = statisticsChartName(i);
        auto* view = new ChartView(chartArea);
        view->setObjectName(QLatin1String(name.objectName));
        view->saveButton->setObjectName(QLatin1String(name.objectName) + QLatin1String("SaveButton"));
        grid->addWidget(view, i / kChartColumns, i % kChartColumns);
        charts_.push_back(Chart{name.fileName, view});
    }
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        connect(charts_[i].view->saveButton, &QToolButton::clicked, this, [this, i] { saveChart(charts_[i]); });
    }

    model_ = new StatisticsTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("StatsTable"));
    tableView_->setModel(model_);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setWordWrap(false);
    tableView_->setTextElideMode(Qt::ElideRight);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(tableView_->fontMetrics().height() + 6);
    tableView_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tableView_->horizontalHeader()->setStretchLastSection(true);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(chartArea);
    splitter->addWidget(tableView_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({kWindowSize.width() - kTableWidth, kTableWidth});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);

    connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(copyButton, &QPushButton::clicked, this, &StatisticsWindow::copyTable);
    connect(saveCsvButton, &QPushButton::clicked, this, &StatisticsWindow::saveCsv);
    connect(reportButton, &QPushButton::clicked, this, &StatisticsWindow::saveReport);
    // Ctrl+C anywhere in the window, the table included, copies the whole table.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &StatisticsWindow::copyTable);
    auto* report = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    report->setContext(Qt::WindowShortcut);
    connect(report, &QShortcut::activated, this, &StatisticsWindow::saveReport);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

bool StatisticsWindow::refresh()
{
    bool shown = false;
    if (!runJob_([this, &shown] { shown = computeAndShow(); })) return false;
    return shown;
}

bool StatisticsWindow::computeAndShow()
{
    // The figures and their table, worked out beside the window (the table does not change while
    // the job runs); the window answers meanwhile and a stop reaches the work through the flag.
    Computed computed;
    {
        StopFlag flag;
        BackgroundThread worker;
        std::future<Computed> result = worker.run([this, &flag] {
            Computed c;
            c.figures = computeJobStatistics(table_, flag, std::numeric_limits<std::size_t>::max());
            if (c.figures) c.lines = statisticsTable(*c.figures);
            return c;
        });
        JobPacer pacer(host_);
        while (result.wait_for(kAnswerInterval) != std::future_status::ready) {
            if (!pacer.pump()) flag.stop = true;
        }
        computed = result.get();
    }
    if (!computed.figures || host_.stopRequested()) return false;
    figures_ = std::move(computed.figures);
    rows_ = std::move(computed.lines);

    // The headline and the table first, with the window; then the charts, one a turn, each
    // painted before the next is made.
    showTable();
    host_.processPendingMessages();
    show();
    raise();
    activateWindow();
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        host_.processPendingMessages();
        QChart* old = charts_[i].view->chart();
        charts_[i].view->setChart(makeStatisticsChart(static_cast<int>(i), *figures_));
        delete old;
    }
    host_.processPendingMessages();
    return true;
}

void StatisticsWindow::showTable()
{
    const JobStatistics& s = *figures_;
    headline_->setText(u8(kHeadline)
                           .arg(s.all.rows)
                           .arg(s.all.rowsWithSalary)
                           .arg(yuan(s.all.medianSalary), yuan(s.all.meanSalary), yuan(s.lowerQuartileSalary),
                                yuan(s.upperQuartileSalary)));
    model_->setLines(rows_);
    tableView_->resizeColumnsToContents();
    // Long group names would push the figures out of view: their column stops at a width, and
    // the view elides what does not fit.
    if (tableView_->columnWidth(kGroupColumn) > kGroupColumnMaximumWidth) {
        tableView_->setColumnWidth(kGroupColumn, kGroupColumnMaximumWidth);
    }
}

void StatisticsWindow::copyTable()
{
    QApplication::clipboard()->setText(gbkToQString(tabSeparatedText(rows_)));
}

QString StatisticsWindow::chooseFile(const QString& title, const QString& filter, const QString& suffix,
                                     const QString& name)
{
    // The folder used last here, else the one of the last export, else the documents folder.
    QString folder = lastDirectory_;
    if (folder.isEmpty()) {
        const std::vector<std::string> exports = rememberedExportFolders();
        if (!exports.empty()) folder = pathToQString(exports.front());
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QString chosen = chooseSaveFileName(this, title, filter, suffix, QDir(folder).filePath(name));
    if (!chosen.isEmpty()) lastDirectory_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

bool StatisticsWindow::writeFile(const QString& path, const std::string& bytes)
{
    // A small file: written whole, without a window to keep answering meanwhile.
    JobPacer pacer;
    FileSink file(pacer);
    Bytes piece = bytes;
    rememberExportFolder(qstringToPath(path));  // start-up looks there for what a cut-short write left
    if (file.open(qstringToPath(path)) && file.write(piece) && file.commit()) return true;
    QMessageBox box(QMessageBox::NoIcon, u8(kSaveFailedCaption),
                    u8(kSaveFailedText) + QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                        gbkToQString(fileErrorText(file.error())),
                    QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return false;
}

void StatisticsWindow::saveCsv()
{
    const QString path = chooseFile(u8(kCsvDialogTitle), u8(kCsvFilter), u8(kCsvSuffix), u8(kCsvFileName));
    if (path.isEmpty()) return;
    writeFile(path, csvText(rows_));
}

void StatisticsWindow::saveChart(const Chart& chart)
{
    const QString path = chooseFile(u8(kChartDialogTitle), u8(kChartFilter), u8(kPngSuffix),
                                    u8(chart.fileName) + QLatin1String(".png"));
    if (path.isEmpty()) return;
    const QSize size = chart.view->size();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (QFileInfo(path).suffix().compare(u8(kSvgSuffix), Qt::CaseInsensitive) == 0) {
        // Lines, shapes and text as they are: sharp at any size.
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(chart.view->chart()->title());
        QPainter painter(&svg);
        drawChart(chart.view, painter, QRectF(QPointF(0, 0), size));
    } else {
        // Twice the pixels of the screen, sharp enough to print.
        QImage picture(size * kPictureScale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(kPictureScale);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            drawChart(chart.view, painter, QRectF(QPointF(0, 0), size));
        }
        picture.save(&buffer, "PNG");
    }
    writeFile(path, bytes.toStdString());
}

bool StatisticsWindow::saveReport()
{
    if (!figures_) return false;
    const QString path = chooseFile(u8(kReportDialogTitle), u8(kReportFilter), u8(kReportSuffix), u8(kReportFileName));
    if (path.isEmpty()) return false;
    ReportSource source = source_ ? source_() : ReportSource();
    if (source.date.empty()) source.date = qstringToGbk(QDate::currentDate().toString(Qt::ISODate));
    QByteArray pdf;
    bool stopped = false;
    // Drawn as a job: the main window answers between the pages.
    const bool ran = runJob_([this, &pdf, &source, &stopped] {
        pdf = statisticsReportPdf(source, *figures_, rows_, [this] {
            host_.processPendingMessages();
            return !host_.stopRequested();
        });
        stopped = host_.stopRequested();
    });
    if (!ran || stopped) return false;
    if (pdf.isEmpty()) {
        QMessageBox box(QMessageBox::NoIcon, u8(kSaveFailedCaption), u8(kReportFailedText), QMessageBox::Ok, this);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        return false;
    }
    return writeFile(path, pdf.toStdString());
}

bool StatisticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing takes this window with it.
    if (watched == parent() && event->type() == QEvent::Close) close();
    return QWidget::eventFilter(watched, event);
}
