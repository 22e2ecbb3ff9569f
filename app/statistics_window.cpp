#include "app/statistics_window.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include "app/export_folders.h"
#include "app/file_dialog_box.h"
#include "app/gbk_qstring.h"
#include "app/path_qstring.h"
#include "data/file_io.h"
#include "stats/job_statistics.h"

namespace {

constexpr QSize kWindowSize(1400, 860);
// Room left on the screen for the window's frame and title bar.
constexpr QSize kFrameAllowance(8, 36);
constexpr int kTableWidth = 430;
constexpr int kChartMinimumHeight = 240;
constexpr int kChartColumns = 3;

// How many groups the charts show.
constexpr int kCityBars = 15;
constexpr int kEducationBars = 8;
constexpr int kCompanyTypeBars = 10;
constexpr int kIndustryBars = 10;

const QColor kSalaryColor(0x4e, 0x79, 0xa7);
const QColor kRowsColor(0x59, 0xa1, 0x4f);
const QColor kDistributionColor(0xf2, 0x8e, 0x2b);

constexpr const char* kWindowTitle = "统计";
constexpr const char* kRefreshText = "刷新";
constexpr const char* kCopyText = "复制表格";
constexpr const char* kSaveCsvText = "保存CSV";
constexpr const char* kSavePngText = "保存PNG";
constexpr const char* kCsvDialogTitle = "保存统计表";
constexpr const char* kCsvFilter = "csv文件 (*.csv)";
constexpr const char* kCsvSuffix = "csv";
constexpr const char* kCsvFileName = "统计.csv";
constexpr const char* kPngDialogTitle = "保存图表";
constexpr const char* kPngFilter = "png图片 (*.png)";
constexpr const char* kPngSuffix = "png";
constexpr const char* kSaveFailedCaption = "信息：";
constexpr const char* kSaveFailedText = "无法保存文件：";
constexpr const char* kMissingFigure = "—";
constexpr const char* kSalaryAxisTitle = "月薪中位数（元）";
constexpr const char* kRowsAxisTitle = "条数";
constexpr const char* kBinAxisTitle = "月薪（千元）";
constexpr const char* kOpenBinLabel = "50+";
constexpr const char* kHeadline =
    "条数 <b>%1</b>　有薪资 <b>%2</b>　月薪中位数 <b>%3</b>　平均数 <b>%4</b>　25%分位 <b>%5</b>　75%分位 <b>%6</b>";
constexpr const char* kCityChartTitle = "月薪中位数：条数最多的%1个城市";
constexpr const char* kExperienceChartTitle = "月薪中位数：按经验";
constexpr const char* kEducationChartTitle = "月薪中位数：按学历（最多的%1组）";
constexpr const char* kDistributionChartTitle = "月薪分布（有薪资的条数）";
constexpr const char* kCompanyTypeChartTitle = "条数：按公司类型（最多的%1组）";
constexpr const char* kIndustryChartTitle = "条数：按行业（最多的%1组）";
constexpr const char* kNoData = "无数据";
// Longer group names are shortened on the chart's axis (the whole name is the bar's tooltip),
// and the table's group column is at most this wide.
constexpr int kLabelMaximumChars = 7;
constexpr int kLabelHeadChars = 3;
// A group's name (a cell, which may hold megabytes) is shown, in tooltips and the table, with at
// most this many bytes; copying and saving the table take it whole.
constexpr std::size_t kShownNameBytes = 2000;
constexpr int kGroupColumnMaximumWidth = 96;
constexpr int kGroupColumn = 1;
// A city's bar is labelled with its rows.
constexpr const char* kRowsSuffix = "  %1条";
constexpr std::size_t kBinLabelStep = 5;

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
        saveButton->setText(u8(kSavePngText));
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

struct Bar {
    QString label;
    double value;
    QString fullName;  // the tooltip; "" when the label says it all
};

// Names of one chart as the axis shows them: a long one keeps its start and end around an
// ellipsis. The axis takes no two equal categories, so a shortened name that equals another
// one gets invisible zero-width spaces appended until it differs.
std::vector<QString> shortNames(const std::vector<QString>& names)
{
    QSet<QString> taken(names.begin(), names.end());
    std::vector<QString> shown;
    for (const QString& name : names) {
        if (name.size() <= kLabelMaximumChars) {
            shown.push_back(name);
            continue;
        }
        QString label =
            name.left(kLabelHeadChars) + QChar(0x2026) + name.right(kLabelMaximumChars - kLabelHeadChars - 1);
        while (taken.contains(label)) label += QChar(0x200b);
        taken.insert(label);
        shown.push_back(label);
    }
    return shown;
}

// "无数据" in the middle of the chart's plot area.
void markEmpty(QChart* chart)
{
    auto* note = new QGraphicsSimpleTextItem(u8(kNoData), chart);
    QFont font = note->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    note->setFont(font);
    note->setBrush(QColor(0x80, 0x80, 0x80));
    const auto place = [chart, note](const QRectF& area) {
        note->setPos(area.center() - note->boundingRect().center());
    };
    QObject::connect(chart, &QChart::plotAreaChanged, chart, place);
    place(chart->plotArea());
}

QFont smaller(QFont font, double factor)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// A chart of one bar series. Horizontal bars list the first bar at the top. categoryAxis: the
// axis along the bars (nullptr: one category per bar, named by its label).
QChart* barChart(const QString& title, std::vector<Bar> bars, bool horizontal, const QColor& color,
                 const QString& valueTitle, bool valueLabels, QAbstractAxis* categoryAxis = nullptr)
{
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    // Room on the right for the last value label, which stands out over the axis' end.
    chart->setMargins(QMargins(4, 4, 16, 4));
    if (horizontal) std::reverse(bars.begin(), bars.end());

    auto* set = new QBarSet(valueTitle);
    set->setColor(color);
    set->setBorderColor(color);
    QStringList categories;
    QStringList fullNames;
    double largest = 0;
    for (const Bar& bar : bars) {
        *set << bar.value;
        categories << bar.label;
        fullNames << bar.fullName;
        largest = std::max(largest, bar.value);
    }
    QObject::connect(set, &QBarSet::hovered, chart, [fullNames](bool entered, int index) {
        if (entered && !fullNames.value(index).isEmpty()) {
            QToolTip::showText(QCursor::pos(), fullNames.value(index));
        } else {
            QToolTip::hideText();
        }
    });
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries())
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries());
    series->append(set);
    series->setBarWidth(0.7);
    if (valueLabels) {
        series->setLabelsVisible(true);
        series->setLabelsFormat(QStringLiteral("@value"));
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        set->setLabelColor(QColor(0x33, 0x33, 0x33));
    }
    chart->addSeries(series);

    if (!categoryAxis) {
        auto* named = new QBarCategoryAxis();
        named->append(categories);
        categoryAxis = named;
    }
    categoryAxis->setTruncateLabels(false);
    auto* valueAxis = new QValueAxis();
    // A vertical axis is as wide as its labels, and Qt fits the turned title into that width as
    // measured with the Latin font; Chinese glyphs come from a taller font, so beside labels of one
    // digit the title would shrink to "...". A blank after each label leaves it room.
    valueAxis->setLabelFormat(horizontal ? QStringLiteral("%.0f") : QStringLiteral("%.0f "));
    // Room beyond the longest bar for its label.
    valueAxis->setRange(0, largest > 0 ? largest * (valueLabels ? 1.15 : 1.02) : 1);
    valueAxis->applyNiceNumbers();
    // Counts and yuan are whole numbers, written without decimals: a tick between two whole
    // numbers (0.5 on an axis up to 1.5) would show a rounded, wrong figure, "1" twice. Such a
    // short axis gets a tick at every whole number instead.
    const double step = (valueAxis->max() - valueAxis->min()) / (valueAxis->tickCount() - 1);
    if (step != std::floor(step)) {
        const int top = static_cast<int>(std::ceil(valueAxis->max()));
        valueAxis->setRange(0, top);
        valueAxis->setTickCount(top + 1);
    }
    valueAxis->setTitleText(valueTitle);
    valueAxis->setTitleFont(smaller(valueAxis->titleFont(), 0.85));
    valueAxis->setTruncateLabels(false);
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    if (largest <= 0) markEmpty(chart);
    return chart;
}

// The first n groups (they come largest first).
std::vector<GroupFigures> firstGroups(const std::vector<GroupFigures>& groups, int n)
{
    return std::vector<GroupFigures>(groups.begin(), groups.begin() + std::min<std::ptrdiff_t>(n, groups.size()));
}

// The groups' names, whole and as the axis shows them.
std::pair<std::vector<QString>, std::vector<QString>> groupNames(const std::vector<GroupFigures>& groups)
{
    std::vector<QString> names;
    for (const GroupFigures& g : groups) names.push_back(gbkPrefixToQString(g.name, kShownNameBytes));
    std::vector<QString> shown = shortNames(names);
    return {std::move(names), std::move(shown)};
}

std::vector<Bar> medianBars(const std::vector<GroupFigures>& groups, bool withRows)
{
    const auto [names, shown] = groupNames(groups);
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        QString label = shown[i];
        if (withRows) label += u8(kRowsSuffix).arg(groups[i].rows);
        bars.push_back({label, groups[i].medianSalary.value_or(0), shown[i] == names[i] ? QString() : names[i]});
    }
    return bars;
}

std::vector<Bar> rowBars(const std::vector<GroupFigures>& groups)
{
    const auto [names, shown] = groupNames(groups);
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bars.push_back({shown[i], static_cast<double>(groups[i].rows), shown[i] == names[i] ? QString() : names[i]});
    }
    return bars;
}

// The salary distribution: a bar per bin, the bins' lower ends in thousands written under
// every fifth bar.
QChart* distributionChart(const QString& title, const std::vector<SalaryBin>& bins)
{
    std::vector<Bar> bars;
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(-0.5, static_cast<double>(bins.size()) - 0.5);
    axis->setStartValue(-0.5);
    for (std::size_t i = 0; i < bins.size(); ++i) {
        bars.push_back({QString(), static_cast<double>(bins[i].rows), QString()});
        if (i % kBinLabelStep == 0) {
            axis->append(i + 1 == bins.size() ? u8(kOpenBinLabel) : QString::number(i), static_cast<double>(i));
        }
    }
    axis->setTitleText(u8(kBinAxisTitle));
    axis->setTitleFont(smaller(axis->titleFont(), 0.85));
    axis->setGridLineVisible(false);
    return barChart(title, bars, false, kDistributionColor, u8(kRowsAxisTitle), false, axis);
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
        // The whole text as the tooltip: a narrow column shows long group names cut short.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            return cells_[static_cast<std::size_t>(index.row())].value(index.column());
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
    const char* objectName;
    const char* fileName;  // proposed when saving, without ".png"
    ChartView* view;
};

StatisticsWindow* StatisticsWindow::showFor(QWidget* owner, const JobTable& table, MessagePump& pump, JobRunner runJob)
{
    auto* window = owner->findChild<StatisticsWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) window = new StatisticsWindow(table, pump, std::move(runJob), owner);
    if (!window->refresh()) return window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

StatisticsWindow::StatisticsWindow(const JobTable& table, MessagePump& pump, JobRunner runJob, QWidget* owner)
    : QWidget(owner, Qt::Window), table_(table), pump_(pump), runJob_(std::move(runJob))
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

    auto* top = new QHBoxLayout();
    top->addWidget(headline_, 1);
    top->addWidget(refreshButton);
    top->addWidget(copyButton);
    top->addWidget(saveCsvButton);

    auto* chartArea = new QWidget(this);
    auto* grid = new QGridLayout(chartArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const std::pair<const char*, const char*> charts[] = {
        {"CityChart", "各城市月薪中位数"},      {"ExperienceChart", "各经验月薪中位数"},
        {"EducationChart", "各学历月薪中位数"}, {"SalaryDistributionChart", "月薪分布"},
        {"CompanyTypeChart", "各公司类型条数"}, {"IndustryChart", "各行业条数"},
    };
    for (const auto& [name, fileName] : charts) {
        auto* view = new ChartView(chartArea);
        view->setObjectName(QLatin1String(name));
        view->saveButton->setObjectName(QLatin1String(name) + QLatin1String("SaveButton"));
        const int i = static_cast<int>(charts_.size());
        grid->addWidget(view, i / kChartColumns, i % kChartColumns);
        charts_.push_back(Chart{name, fileName, view});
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
    // Ctrl+C anywhere in the window, the table included, copies the whole table.
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &StatisticsWindow::copyTable);
}

bool StatisticsWindow::refresh()
{
    std::optional<JobStatistics> computed;
    if (!runJob_([this, &computed] { computed = computeJobStatistics(table_, pump_); })) return false;
    if (!computed) return false;
    showFigures(*computed);
    return true;
}

void StatisticsWindow::showFigures(const JobStatistics& s)
{
    headline_->setText(u8(kHeadline)
                           .arg(s.all.rows)
                           .arg(s.all.rowsWithSalary)
                           .arg(yuan(s.all.medianSalary), yuan(s.all.meanSalary), yuan(s.lowerQuartileSalary),
                                yuan(s.upperQuartileSalary)));

    rows_ = statisticsTable(s);
    model_->setLines(rows_);
    tableView_->resizeColumnsToContents();
    // Long group names would push the figures out of view: their column stops at a width, and
    // the view elides what does not fit.
    if (tableView_->columnWidth(kGroupColumn) > kGroupColumnMaximumWidth) {
        tableView_->setColumnWidth(kGroupColumn, kGroupColumnMaximumWidth);
    }

    const QString salary = u8(kSalaryAxisTitle);
    const QString rows = u8(kRowsAxisTitle);
    QChart* charts[] = {
        barChart(u8(kCityChartTitle).arg(kCityBars), medianBars(firstGroups(s.cities, kCityBars), true), true,
                 kSalaryColor, salary, true),
        barChart(u8(kExperienceChartTitle), medianBars(s.experienceGroups, false), true, kSalaryColor, salary, true),
        barChart(u8(kEducationChartTitle).arg(kEducationBars),
                 medianBars(firstGroups(s.educations, kEducationBars), false), true, kSalaryColor, salary, true),
        distributionChart(u8(kDistributionChartTitle), s.salaryBins),
        barChart(u8(kCompanyTypeChartTitle).arg(kCompanyTypeBars),
                 rowBars(firstGroups(s.companyTypes, kCompanyTypeBars)), true, kRowsColor, rows, true),
        barChart(u8(kIndustryChartTitle).arg(kIndustryBars), rowBars(firstGroups(s.industries, kIndustryBars)), true,
                 kRowsColor, rows, true),
    };
    for (std::size_t i = 0; i < charts_.size(); ++i) {
        QChart* old = charts_[i].view->chart();
        charts_[i].view->setChart(charts[i]);
        delete old;
    }
}

void StatisticsWindow::copyTable()
{
    QApplication::clipboard()->setText(gbkToQString(tabSeparatedText(rows_)));
}

QString StatisticsWindow::chooseFile(const QString& title, const QString& filter, const QString& suffix,
                                     const QString& name)
{
    const QString folder = lastDirectory_.isEmpty() ? QDir::homePath() : lastDirectory_;
    const QString chosen = chooseSaveFileName(this, title, filter, suffix, QDir(folder).filePath(name));
    if (!chosen.isEmpty()) lastDirectory_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

void StatisticsWindow::writeFile(const QString& path, const std::string& bytes)
{
    // A small file: written whole, without a window to keep answering meanwhile.
    JobPacer pacer;
    FileSink file(pacer);
    Bytes piece = bytes;
    rememberExportFolder(qstringToPath(path));  // start-up looks there for what a cut-short write left
    if (file.open(qstringToPath(path)) && file.write(piece) && file.commit()) return;
    QMessageBox box(QMessageBox::NoIcon, u8(kSaveFailedCaption),
                    u8(kSaveFailedText) + QDir::toNativeSeparators(path) + QLatin1Char('\n') +
                        gbkToQString(fileErrorText(file.error())),
                    QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void StatisticsWindow::saveCsv()
{
    const QString path = chooseFile(u8(kCsvDialogTitle), u8(kCsvFilter), u8(kCsvSuffix), u8(kCsvFileName));
    if (path.isEmpty()) return;
    writeFile(path, csvText(rows_));
}

void StatisticsWindow::saveChart(const Chart& chart)
{
    const QString path =
        chooseFile(u8(kPngDialogTitle), u8(kPngFilter), u8(kPngSuffix), u8(chart.fileName) + QLatin1String(".png"));
    if (path.isEmpty()) return;
    // The picture is the chart alone, without the save button on it.
    chart.view->saveButton->hide();
    const QPixmap picture = chart.view->grab();
    chart.view->saveButton->show();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    writeFile(path, png.toStdString());
}

bool StatisticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing takes this window with it.
    if (watched == parent() && event->type() == QEvent::Close) close();
    return QWidget::eventFilter(watched, event);
}
