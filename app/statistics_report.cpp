#include "app/statistics_report.h"

#include <algorithm>
#include <memory>

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "app/gbk_qstring.h"
#include "app/statistics_charts.h"

namespace {

// Page coordinates in points (1/72 inch): A4 is 595 x 842.
constexpr int kResolution = 72;
constexpr double kMargin = 48;
constexpr double kChartGap = 18;
constexpr int kChartsPerPage = 2;
// The charts are laid out at this size in pixels and drawn scaled into their place.
constexpr QSizeF kChartSize(760, 470);
constexpr double kTitlePoints = 22;
constexpr double kHeadingPoints = 14;
constexpr double kTextPoints = 11;
constexpr double kTablePoints = 8.5;
// The figures table's columns as shares of the page's width.
constexpr double kColumnShares[] = {0.14, 0.30, 0.12, 0.14, 0.15, 0.15};
// A cell is cut to this many characters before it is fitted into its column.
constexpr int kCellChars = 80;

constexpr const char* kReportTitle = "招聘数据统计报告";
constexpr const char* kSourceHeading = "数据";
constexpr const char* kHeadlineHeading = "主要数字";
constexpr const char* kTableHeading = "统计表";
constexpr const char* kLine = "%1：%2";
constexpr const char* kPdfTitle = "统计报告";
constexpr const char* kCreator = "jobcollector";

QString u8(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QFont fontOf(double points, bool bold = false)
{
    QFont font;
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

class ReportPainter {
public:
    ReportPainter(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter)
    {
        page_ = QRectF(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()))
                    .adjusted(kMargin, kMargin, -kMargin, -kMargin);
        y_ = page_.top();
    }

    double width() const { return page_.width(); }

    // A line of text in font; a new page first when it does not fit.
    void line(const QString& text, const QFont& font, double spaceAfter = 0)
    {
        const double height = QFontMetricsF(font, painter_.device()).height();
        room(height);
        painter_.setFont(font);
        painter_.drawText(QRectF(page_.left(), y_, page_.width(), height), Qt::AlignLeft | Qt::AlignVCenter, text);
        y_ += height + spaceAfter;
    }

    void skip(double height) { y_ += height; }

    // Draws chart into the next place of the chart pages.
    void chart(QChart* chart)
    {
        QGraphicsScene scene;
        scene.addItem(chart);  // the scene owns it now
        chart->setGeometry(QRectF(QPointF(0, 0), kChartSize));
        // The chart lays itself out, then places its axis labels for that size, which lays it out
        // once more.
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double height = page_.width() * kChartSize.height() / kChartSize.width();
        room(height, charts_ % kChartsPerPage == 0 && charts_ > 0);
        scene.render(&painter_, QRectF(page_.left(), y_, page_.width(), height), QRectF(QPointF(0, 0), kChartSize));
        y_ += height + kChartGap;
        ++charts_;
    }

    // The table's lines, the first one the header, repeated at the top of every page.
    void table(const StatisticsTable& lines)
    {
        const QFont font = fontOf(kTablePoints);
        const QFont bold = fontOf(kTablePoints, true);
        const QFontMetricsF metrics(font, painter_.device());
        const double height = metrics.height() * 1.35;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (l > 0 && y_ + height > page_.bottom()) {
                newPage();
                row(lines.front(), bold, height);
            }
            row(lines[l], l == 0 ? bold : font, height);
        }
    }

    void newPage()
    {
        writer_.newPage();
        y_ = page_.top();
    }

private:
    // Starts a new page unless height fits below (or when forced).
    void room(double height, bool force = false)
    {
        if (force || y_ + height > page_.bottom()) newPage();
    }

    void row(const std::vector<Text>& cells, const QFont& font, double height)
    {
        painter_.setFont(font);
        const QFontMetricsF metrics(font, painter_.device());
        double x = page_.left();
        for (std::size_t c = 0; c < cells.size() && c < std::size(kColumnShares); ++c) {
            const double w = page_.width() * kColumnShares[c];
            QString text = gbkPrefixToQString(cells[c], kCellChars * 2);
            text = metrics.elidedText(text.left(kCellChars), Qt::ElideRight, w - 4);
            const Qt::Alignment align = (c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            painter_.drawText(QRectF(x + 2, y_, w - 4, height), align, text);
            x += w;
        }
        painter_.setPen(QColor(0xcc, 0xcc, 0xcc));
        painter_.drawLine(QPointF(page_.left(), y_ + height), QPointF(page_.right(), y_ + height));
        painter_.setPen(Qt::black);
        y_ += height;
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    QRectF page_;
    double y_ = 0;
    int charts_ = 0;
};

QString lineText(const ReportLine& line)
{
    return u8(kLine).arg(gbkToQString(line.name), gbkPrefixToQString(line.value, 400));
}

}  // namespace

QByteArray statisticsReportPdf(const ReportSource& source, const JobStatistics& figures, const StatisticsTable& table,
                               const std::function<bool()>& goOn)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setResolution(kResolution);
        writer.setTitle(u8(kPdfTitle));
        writer.setCreator(QLatin1String(kCreator));
        QPainter painter;
        if (!painter.begin(&writer)) return QByteArray();
        painter.setRenderHint(QPainter::Antialiasing);
        ReportPainter report(writer, painter);

        // The title page: where the figures come from, then the headline figures.
        report.line(u8(kReportTitle), fontOf(kTitlePoints, true), 24);
        report.line(u8(kSourceHeading), fontOf(kHeadingPoints, true), 6);
        for (const ReportLine& line : reportTitleLines(source, figures)) report.line(lineText(line), fontOf(kTextPoints), 4);
        report.skip(18);
        report.line(u8(kHeadlineHeading), fontOf(kHeadingPoints, true), 6);
        for (const ReportLine& line : headlineLines(figures)) report.line(lineText(line), fontOf(kTextPoints), 4);

        // The charts, two a page.
        for (int i = 0; i < kStatisticsChartCount; ++i) {
            if (!goOn()) return QByteArray();
            if (i == 0) report.newPage();
            report.chart(makeStatisticsChart(i, figures));
        }

        if (!goOn()) return QByteArray();
        report.newPage();
        report.line(u8(kTableHeading), fontOf(kHeadingPoints, true), 6);
        report.table(table);
        if (!painter.end()) return QByteArray();
    }
    return bytes;
}
