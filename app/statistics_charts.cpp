#include "app/statistics_charts.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QSet>
#include <QToolTip>
#include <QValueAxis>

#include "app/gbk_qstring.h"

namespace {

// How many groups the charts show.
constexpr int kCityBars = 15;
constexpr int kEducationBars = 10;
constexpr int kCompanyTypeBars = 10;
constexpr int kIndustryBars = 10;

const QColor kSalaryColor(0x4e, 0x79, 0xa7);
const QColor kRowsColor(0x59, 0xa1, 0x4f);
const QColor kDistributionColor(0xf2, 0x8e, 0x2b);

constexpr const char* kSalaryAxisTitle = "月薪中位数（元）";
constexpr const char* kRowsAxisTitle = "条数";
constexpr const char* kBinAxisTitle = "月薪（千元）";
constexpr const char* kOpenBinLabel = "50+";
constexpr const char* kCityChartTitle = "月薪中位数：条数最多的%1个城市";
constexpr const char* kExperienceChartTitle = "月薪中位数：按经验";
constexpr const char* kEducationChartTitle = "月薪中位数：按学历";
constexpr const char* kDistributionChartTitle = "月薪分布（有薪资的条数）";
constexpr const char* kCompanyTypeChartTitle = "条数：按公司类型（最多的%1组）";
constexpr const char* kIndustryChartTitle = "条数：按行业（最多的%1组）";
constexpr const char* kNoData = "无数据";
constexpr const char* kBarTip = "%1：%2";
constexpr const char* kNoFigure = "无";
// Longer group names are shortened on the chart's axis (the whole name is the bar's tooltip).
constexpr int kLabelMaximumChars = 7;
constexpr int kLabelHeadChars = 3;
// A group's name (a cell, which may hold megabytes) is shown in a tooltip with at most this
// many bytes.
constexpr std::size_t kShownNameBytes = 2000;
// A city's bar is labelled with its rows.
constexpr const char* kRowsSuffix = "  %1条";
// Room between two axis labels, in pixels.
constexpr double kLabelGap = 6;
// Labels closer together are taken only when they would fit with this much more room: laying
// the axis out anew moves the plot area by a few pixels, which must not flip the choice back.
constexpr double kCloserLabelsRoom = 1.25;
// The salary bins labelled: every k-th, k the first of these that leaves the labels room (each
// divides the 50 of the last bin, so "50+" is always labelled).
constexpr int kBinLabelSteps[] = {5, 10, 25, 50};

const StatisticsChartName kNames[kStatisticsChartCount] = {
    {"CityChart", "各城市月薪中位数"},      {"ExperienceChart", "各经验月薪中位数"},
    {"EducationChart", "各学历月薪中位数"}, {"SalaryDistributionChart", "月薪分布"},
    {"CompanyTypeChart", "各公司类型条数"}, {"IndustryChart", "各行业条数"},
};

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

struct Bar {
    QString label;
    std::optional<double> value;  // nothing: no bar (a group without salaries)
    QString fullName;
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

// The smallest of 1, 2, 5, 10, 20, 50 ... that is at least x.
double niceAtLeast(double x)
{
    double nice = 1;
    while (nice < x) {
        for (const double factor : {2.0, 2.5, 2.0}) {
            nice *= factor;
            if (nice >= x) break;
        }
    }
    return nice;
}

// A value axis' ticks as far apart as its labels need, whole numbers, from 0.
void keepValueLabelsApart(QChart* chart, QValueAxis* axis, bool horizontal)
{
    const auto apply = [axis, horizontal](const QRectF& plot) {
        const double length = horizontal ? plot.width() : plot.height();
        if (length <= 0 || axis->max() <= axis->min()) return;
        const QFontMetricsF metrics(axis->labelsFont());
        const double label = horizontal ? metrics.horizontalAdvance(QString::number(axis->max(), 'f', 0) + QLatin1Char(' '))
                                        : metrics.height();
        const double unitsPerPixel = (axis->max() - axis->min()) / length;
        double interval = niceAtLeast((label + kLabelGap) * unitsPerPixel);
        const bool dynamic = axis->tickType() == QValueAxis::TicksDynamic;
        if (dynamic && interval < axis->tickInterval() &&
            niceAtLeast((label + kLabelGap) * kCloserLabelsRoom * unitsPerPixel) >= axis->tickInterval()) {
            interval = axis->tickInterval();
        }
        if (dynamic && axis->tickInterval() == interval) return;
        axis->setTickAnchor(0);
        axis->setTickInterval(interval);
        axis->setTickType(QValueAxis::TicksDynamic);
    };
    QObject::connect(chart, &QChart::plotAreaChanged, chart, apply);
}

// The salary bins' axis labels every k-th bin's lower end in thousands, k as small as the
// labels' width allows.
void keepBinLabelsApart(QChart* chart, QCategoryAxis* axis, int bins)
{
    auto step = std::make_shared<int>(0);
    const auto apply = [axis, bins, step](const QRectF& plot) {
        if (plot.width() <= 0) return;
        const double need = QFontMetricsF(axis->labelsFont()).horizontalAdvance(u8(kOpenBinLabel)) + kLabelGap;
        const double slot = plot.width() / bins;
        const auto fitting = [slot](double room) {
            for (const int candidate : kBinLabelSteps) {
                if (candidate * slot >= room) return candidate;
            }
            return kBinLabelSteps[std::size(kBinLabelSteps) - 1];
        };
        int k = fitting(need);
        if (*step > 0 && k < *step && fitting(need * kCloserLabelsRoom) >= *step) k = *step;
        if (k == *step) return;
        *step = k;
        for (const QString& label : axis->categoriesLabels()) axis->remove(label);
        for (int i = 0; i < bins; i += k) {
            axis->append(i + 1 == bins ? u8(kOpenBinLabel) : QString::number(i), static_cast<double>(i));
        }
    };
    QObject::connect(chart, &QChart::plotAreaChanged, chart, apply);
    apply(QRectF(0, 0, 1e6, 1));  // labels before the first layout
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
    QStringList tips;
    double largest = 0;
    for (const Bar& bar : bars) {
        *set << bar.value.value_or(0);
        categories << bar.label;
        tips << u8(kBarTip).arg(bar.fullName, bar.value ? QString::number(*bar.value, 'f', 0) : u8(kNoFigure));
        largest = std::max(largest, bar.value.value_or(0));
    }
    QObject::connect(set, &QBarSet::hovered, chart, [tips](bool entered, int index) {
        if (entered && !tips.value(index).isEmpty()) {
            QToolTip::showText(QCursor::pos(), tips.value(index));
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
        // Qt leaves out the labels of a vertical category axis that would overlap the one below.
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
    // Room beyond the longest bar for its label; whole numbers at the end.
    valueAxis->setRange(0, largest > 0 ? std::ceil(largest * (valueLabels ? 1.15 : 1.02)) : 1);
    valueAxis->setTitleText(valueTitle);
    valueAxis->setTitleFont(smaller(valueAxis->titleFont(), 0.85));
    valueAxis->setTruncateLabels(false);
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
    keepValueLabelsApart(chart, valueAxis, horizontal);
    if (largest <= 0) markEmpty(chart);
    return chart;
}

// The first n groups.
std::vector<GroupFigures> firstGroups(const std::vector<GroupFigures>& groups, int n)
{
    return std::vector<GroupFigures>(groups.begin(), groups.begin() + std::min<std::ptrdiff_t>(n, groups.size()));
}

// The groups' names, whole (as far as a tooltip shows them) and as the axis shows them.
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
        bars.push_back({label, groups[i].medianSalary, names[i]});
    }
    return bars;
}

std::vector<Bar> rowBars(const std::vector<GroupFigures>& groups)
{
    const auto [names, shown] = groupNames(groups);
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        bars.push_back({shown[i], static_cast<double>(groups[i].rows), names[i]});
    }
    return bars;
}

// The salary distribution: a bar per bin, the bins' lower ends in thousands under some of them.
QChart* distributionChart(const QString& title, const std::vector<SalaryBin>& bins)
{
    std::vector<Bar> bars;
    auto* axis = new QCategoryAxis();
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(-0.5, static_cast<double>(bins.size()) - 0.5);
    axis->setStartValue(-0.5);
    for (const SalaryBin& bin : bins) {
        bars.push_back({QString(), static_cast<double>(bin.rows), gbkToQString(bin.name)});
    }
    axis->setTitleText(u8(kBinAxisTitle));
    axis->setTitleFont(smaller(axis->titleFont(), 0.85));
    axis->setGridLineVisible(false);
    QChart* chart = barChart(title, bars, false, kDistributionColor, u8(kRowsAxisTitle), false, axis);
    keepBinLabelsApart(chart, axis, static_cast<int>(bins.size()));
    return chart;
}

}  // namespace

StatisticsChartName statisticsChartName(int chart)
{
    return kNames[chart];
}

QChart* makeStatisticsChart(int chart, const JobStatistics& s)
{
    const QString salary = u8(kSalaryAxisTitle);
    const QString rows = u8(kRowsAxisTitle);
    switch (chart) {
    case 0:
        return barChart(u8(kCityChartTitle).arg(kCityBars), medianBars(firstGroups(s.cities, kCityBars), true), true,
                        kSalaryColor, salary, true);
    case 1:
        return barChart(u8(kExperienceChartTitle), medianBars(s.experienceGroups, false), true, kSalaryColor, salary,
                        true);
    case 2:
        return barChart(u8(kEducationChartTitle), medianBars(firstGroups(s.educations, kEducationBars), false), true,
                        kSalaryColor, salary, true);
    case 3:
        return distributionChart(u8(kDistributionChartTitle), s.salaryBins);
    case 4:
        return barChart(u8(kCompanyTypeChartTitle).arg(kCompanyTypeBars),
                        rowBars(firstGroups(s.companyTypes, kCompanyTypeBars)), true, kRowsColor, rows, true);
    default:
        return barChart(u8(kIndustryChartTitle).arg(kIndustryBars), rowBars(firstGroups(s.industries, kIndustryBars)),
                        true, kRowsColor, rows, true);
    }
}
