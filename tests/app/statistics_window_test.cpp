// The statistics window through the real main window: the 统计 button, the figures it shows
// for the loaded table, that they stay until 刷新, Ctrl+C, saving the table as CSV and a chart
// as PNG, and closing with the main window.

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QGraphicsTextItem>
#include <QSvgRenderer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/gbk_qstring.h"
#include "app/main_window.h"
#include "app/statistics_window.h"
#include "app_test_helpers.h"
#include "data/data_file.h"
#include "stats/statistics_table.h"
#include "tests/support/fake_host.h"
#include "tests/support/memory_bytes.h"

namespace {

// Crawled-looking rows: five cities in falling numbers, salaries of every form, some without.
void fillTable(JobTable& table, int rows)
{
    const char* cities[] = {"济南-历下区", "青岛-市南区", "济南", "烟台-芝罘区", "济南-高新区", "青岛", "潍坊", "威海"};
    const char* salaries[] = {"6-8千/月", "1-1.5万/月", "10-20万/年", "面议", "4.5-6千/月", "1.5万以下/年", "7000"};
    const char* experience[] = {"1年经验", "3-4年经验", "无工作经验", "5-7年经验", "10年以上经验", "2"};
    const char* educations[] = {"本科", "大专", "硕士", "本科", "中专/中技"};
    const char* types[] = {"民营公司", "国企", "上市公司", "外资（欧美）"};
    const char* industries[] = {"计算机软件", "互联网/电子商务", "通信/电信运营(增值服务)", ""};
    for (int i = 0; i < rows; ++i) {
        const int row = table.insertRow();
        auto set = [&](int column, const char* utf8) { table.setCellText(row, column, gbk(utf8)); };
        set(JobColumn::publishDate, "03-15");
        set(JobColumn::salary, salaries[i % 7]);
        set(JobColumn::companyName, "某某科技有限公司");
        set(JobColumn::workCity, cities[(i * i + i / 4) % 8]);
        set(JobColumn::experience, experience[i % 6]);
        set(JobColumn::education, educations[i % 5]);
        set(JobColumn::companyType, types[(i / 3) % 4]);
        set(JobColumn::industry, industries[i % 4]);
        set(JobColumn::headcount, "招2人");
        set(JobColumn::jobTitle, "Java开发工程师");
    }
}

JobStatistics figuresOf(const JobTable& table)
{
    FakeHost host;
    return computeJobStatistics(table, host).value();
}

QString expectedCopy(const JobTable& table)
{
    return gbkToQString(tabSeparatedText(statisticsTable(figuresOf(table))));
}

class StatisticsWindowTest : public testing::Test {
protected:
    // The table is loaded from a data file chosen in the list, as the user loads one.
    void SetUp() override
    {
        window.show();
        JobTable rows;
        fillTable(rows, 60);
        scratch.writeFile("run/data/jobs.txt", dataFileBytes(rows));
        QTest::mouseClick(control<QPushButton>(window, "RefreshButton"), Qt::LeftButton);
        auto* list = control<QListWidget>(window, "DataFileList");
        const QList<QListWidgetItem*> found = list->findItems("jobs.txt", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(found.first()).center());
        ASSERT_EQ(window.jobTable().rowCount(), 60);
    }

    StatisticsWindow* openStatistics()
    {
        QTest::mouseClick(control<QPushButton>(window, "StatsButton"), Qt::LeftButton);
        EXPECT_FALSE(window.jobRunning());
        return window.findChild<StatisticsWindow*>();
    }

    // Ctrl+C typed into focus, in its active window.
    QString copied(QWidget* focus)
    {
        QApplication::clipboard()->clear();
        QWidget* window = focus->window();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
        focus->setFocus();

        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        return QApplication::clipboard()->text();
    }

    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
};

TEST_F(StatisticsWindowTest, ButtonSitsOnTheTopRow)
{
    auto* button = control<QPushButton>(window, "StatsButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(1032, 8, 64, 32));
    EXPECT_EQ(button->text(), QString::fromUtf8("统计"));
    EXPECT_TRUE(button->isVisible());
}

TEST_F(StatisticsWindowTest, ShowsTheFiguresOfTheTableBesideItsCharts)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->isVisible());
    EXPECT_TRUE(stats->isWindow());
    // A window of its own: nothing modal, the main window still takes clicks.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(control<QPushButton>(window, "CleanButton")->isEnabled());

    auto* headline = control<QLabel>(*stats, "StatsHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->text().contains(QStringLiteral("条数 <b>60</b>"))) << headline->text().toStdString();

    auto* table = control<QTableView>(*stats, "StatsTable");
    ASSERT_NE(table, nullptr);
    const QStringList lines = expectedCopy(window.jobTable()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(table->model()->rowCount(), lines.size() - 1);
    EXPECT_EQ(table->model()->headerData(5, Qt::Horizontal).toString(), QString::fromUtf8("月薪平均数"));
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), QStringLiteral("60"));

    // Six charts; the cities' chart has horizontal bars labelled with their row counts, the
    // largest city on top (the last category of a horizontal chart).
    for (const char* name : {"CityChart", "ExperienceChart", "EducationChart", "SalaryDistributionChart",
                             "CompanyTypeChart", "IndustryChart"}) {
        auto* view = control<QChartView>(*stats, name);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->chart()->series().size(), 1) << name;
    }
    QChart* cities = control<QChartView>(*stats, "CityChart")->chart();
    ASSERT_NE(qobject_cast<QHorizontalBarSeries*>(cities->series().first()), nullptr);
    const QList<QAbstractAxis*> axes = cities->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const QStringList categories = static_cast<QBarCategoryAxis*>(axes.first())->categories();
    const JobStatistics figures = figuresOf(window.jobTable());
    ASSERT_EQ(categories.size(), static_cast<int>(figures.cities.size()));
    EXPECT_EQ(categories.last(),
              gbkToQString(figures.cities[0].name) + QString::fromUtf8("  %1条").arg(figures.cities[0].rows));
    EXPECT_EQ(categories.last(), QString::fromUtf8("济南  22条"));
    // A bar per salary bin, with the rows counted in it.
    auto* bins = qobject_cast<QAbstractBarSeries*>(
        control<QChartView>(*stats, "SalaryDistributionChart")->chart()->series().first());
    ASSERT_NE(bins, nullptr);
    ASSERT_EQ(bins->barSets().size(), 1);
    const QBarSet* counts = bins->barSets().first();
    ASSERT_EQ(counts->count(), 51);
    for (int i = 0; i < 51; ++i) EXPECT_EQ(counts->at(i), figures.salaryBins[static_cast<std::size_t>(i)].rows) << i;
}

TEST_F(StatisticsWindowTest, FiguresStayUntilRefreshed)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    auto* table = control<QTableView>(*stats, "StatsTable");
    const QString before = copied(table);
    EXPECT_EQ(before, expectedCopy(window.jobTable()));

    QTest::mouseClick(control<QPushButton>(window, "ClearListButton"), Qt::LeftButton);
    ASSERT_EQ(window.jobTable().rowCount(), 0);
    EXPECT_EQ(copied(table), before);
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), QStringLiteral("60"));

    QTest::mouseClick(control<QPushButton>(*stats, "StatsRefreshButton"), Qt::LeftButton);
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), QStringLiteral("0"));
    EXPECT_EQ(copied(table), expectedCopy(window.jobTable()));

    // The 统计 button again shows the same window with the figures of the table as it is now.
    fillTable(window.jobTable(), 7);
    EXPECT_EQ(openStatistics(), stats);
    EXPECT_EQ(table->model()->index(0, 2).data().toString(), QStringLiteral("7"));
}

TEST_F(StatisticsWindowTest, CtrlCAnywhereCopiesTheWholeTable)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    const QString expected = expectedCopy(window.jobTable());
    EXPECT_TRUE(expected.startsWith(
        QString::fromUtf8("维度\t分组\t条数\t有薪资条数\t月薪中位数\t月薪平均数\n全部\t全部\t60\t")));
    auto* table = control<QTableView>(*stats, "StatsTable");
    table->selectRow(3);
    EXPECT_EQ(copied(table), expected);
    EXPECT_EQ(copied(control<QChartView>(*stats, "IndustryChart")), expected);
    EXPECT_EQ(copied(control<QPushButton>(*stats, "StatsRefreshButton")), expected);
    QApplication::clipboard()->clear();
    QTest::mouseClick(control<QPushButton>(*stats, "StatsCopyButton"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST_F(StatisticsWindowTest, SavesTheTableAsCsvAndAChartAsPng)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    FakeHost host;
    const Text csv = csvText(statisticsTable(computeJobStatistics(window.jobTable(), host).value()));

    const QString csvPath = QString::fromStdString(scratch.path("out/figures"));
    scratch.makeDir("out");
    answerNextModal<QFileDialog>([csvPath](QFileDialog* box) {
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(box->defaultSuffix(), "csv");
        box->selectFile(csvPath);
        static_cast<QDialog*>(box)->accept();
    });
    QTest::mouseClick(control<QPushButton>(*stats, "StatsSaveCsvButton"), Qt::LeftButton);
    QFile saved(csvPath + ".csv");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), csv);

    // A PNG has twice the chart's pixels (311 x 400 on screen gives 622 x 800), drawn: not
    // blank white.
    const QString pngPath = QString::fromStdString(scratch.path("out/cities.png"));
    answerNextModal<QFileDialog>([pngPath](QFileDialog* box) {
        EXPECT_EQ(box->defaultSuffix(), "png");
        box->selectFile(pngPath);
        static_cast<QDialog*>(box)->accept();
    });
    auto* view = control<QChartView>(*stats, "CityChart");
    QTest::mouseClick(control<QToolButton>(*stats, "CityChartSaveButton"), Qt::LeftButton);
    QImage picture;
    ASSERT_TRUE(picture.load(pngPath, "PNG"));
    EXPECT_EQ(picture.size(), view->size() * 2);
    int drawn = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) drawn += picture.pixel(x, y) != qRgb(255, 255, 255);
    }
    EXPECT_GT(drawn, 100);
    EXPECT_TRUE(control<QToolButton>(*stats, "CityChartSaveButton")->isVisible());

    // An SVG picture when the name says so: a document that parses, with the chart's texts.
    const QString svgPath = QString::fromStdString(scratch.path("out/cities.svg"));
    answerNextModal<QFileDialog>([svgPath](QFileDialog* box) {
        box->selectFile(svgPath);
        static_cast<QDialog*>(box)->accept();
    });
    QTest::mouseClick(control<QToolButton>(*stats, "CityChartSaveButton"), Qt::LeftButton);
    QSvgRenderer svg(svgPath);
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.viewBox().size(), view->size());
    QFile svgFile(svgPath);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(svgFile.readAll()).contains(QString::fromUtf8("济南")));
}

TEST_F(StatisticsWindowTest, EscClosesTheWindow)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    stats->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(stats));
    QTest::keyClick(control<QTableView>(*stats, "StatsTable"), Qt::Key_Escape);
    EXPECT_FALSE(stats->isVisible());
    EXPECT_TRUE(window.isVisible());
    // 统计 opens it again.
    EXPECT_EQ(openStatistics(), stats);
    EXPECT_TRUE(stats->isVisible());
}

// The categories of a horizontal bar chart from the top down (the axis lists them bottom up).
QStringList topDown(QChart* chart)
{
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Vertical);
    if (axes.size() != 1) return {};
    QStringList categories = static_cast<QBarCategoryAxis*>(axes.first())->categories();
    std::reverse(categories.begin(), categories.end());
    return categories;
}

TEST_F(StatisticsWindowTest, EducationByLevelAndExperienceByYears)
{
    const char* educations[] = {"博士", "本科", "学历不限", "中技", "大专", "中专", "高中", "初中及以下", "硕士"};
    const char* experience[] = {"10年以上经验", "无需经验", "3-4年经验", "1年经验", "在校生/应届生", "2年经验", "5-7年经验"};
    JobTable& table = window.jobTable();
    for (int row = 0; row < table.rowCount(); ++row) {
        table.setCellText(row, JobColumn::education, gbk(educations[row % 9]));
        table.setCellText(row, JobColumn::experience, gbk(experience[row % 7]));
    }
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(topDown(control<QChartView>(*stats, "EducationChart")->chart()),
              (QStringList{"初中及以下", "高中", "中专", "中技", "大专", "本科", "硕士", "博士", "学历不限"}));
    EXPECT_EQ(topDown(control<QChartView>(*stats, "ExperienceChart")->chart()),
              (QStringList{"0年", "1年", "2年", "3-4年", "5-7年", "8-9年", "10年以上", "未知"}));
}

// The visible labels of one axis (text items of one parent) in scene coordinates, and the
// texts of those that name a group.
std::vector<QRectF> shownLabels(QGraphicsItem* parent, QStringList& groups)
{
    std::vector<QRectF> out;
    for (QGraphicsItem* item : parent->childItems()) {
        auto* label = dynamic_cast<QGraphicsTextItem*>(item);
        if (!label || !item->isVisible()) continue;
        const QString text = label->toPlainText();
        if (text.trimmed().isEmpty()) continue;
        if (text.contains(QString::fromUtf8("城市")) || text.contains(QString::fromUtf8("年"))) groups << text;
        out.push_back(label->sceneBoundingRect());
    }
    return out;
}

// No two labels of an axis overlap, at the window's first size, on a small screen and squeezed.
TEST_F(StatisticsWindowTest, AxisLabelsNeverOverlap)
{
    // Fifteen cities and salaries up to six figures: long labels, many bars.
    JobTable& table = window.jobTable();
    fillTable(table, 200);
    for (int row = 0; row < table.rowCount(); ++row) {
        table.setCellText(row, JobColumn::workCity, qstringToGbk(QString::fromUtf8("城市%1").arg(row % 17)));
        table.setCellText(row, JobColumn::salary, text::toText(3000 + row * 731));
    }
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    for (const QSize size : {QSize(1400, 860), QSize(1358, 732), QSize(900, 560), QSize(640, 480)}) {
        stats->resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
        for (const char* name : {"CityChart", "ExperienceChart", "EducationChart", "SalaryDistributionChart",
                                 "CompanyTypeChart", "IndustryChart"}) {
            QChart* chart = control<QChartView>(*stats, name)->chart();
            QSet<QGraphicsItem*> parents;
            for (QGraphicsItem* item : chart->scene()->items()) {
                if (dynamic_cast<QGraphicsTextItem*>(item) && item->parentItem()) parents.insert(item->parentItem());
            }
            int labels = 0;
            QStringList groups;
            for (QGraphicsItem* parent : parents) {
                const std::vector<QRectF> rects = shownLabels(parent, groups);
                labels += static_cast<int>(rects.size());
                for (std::size_t i = 0; i < rects.size(); ++i) {
                    for (std::size_t j = i + 1; j < rects.size(); ++j) {
                        // Qt's text boxes carry a margin of a few pixels around the glyphs.
                        const QRectF a = rects[i].adjusted(3, 3, -3, -3);
                        const QRectF b = rects[j].adjusted(3, 3, -3, -3);
                        EXPECT_FALSE(a.intersects(b)) << name << " at " << size.width() << "x" << size.height();
                    }
                }
            }
            EXPECT_GE(labels, 4) << name;
            // Bars keep names beside them, fewer when they are close.
            if (QByteArray(name) == "CityChart" || QByteArray(name) == "ExperienceChart") {
                EXPECT_GE(groups.size(), 3) << name << " at " << size.width() << "x" << size.height();
            }
        }
    }
}

TEST_F(StatisticsWindowTest, ClosesWithTheMainWindow)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(stats->isVisible());
    window.close();
    EXPECT_FALSE(stats->isVisible());
}

// Long group names: shortened on the chart's axis yet distinct, whole in the bar's tooltip and
// in the table's tooltip, and the table's group column stays narrow enough for the figures.
TEST_F(StatisticsWindowTest, LongGroupNamesAreShortenedButDistinct)
{
    const QString names[] = {QString::fromUtf8("其他很长很长甲的公司类型名称"),
                             QString::fromUtf8("其他很长很长乙的公司类型名称"), QString::fromUtf8("国企")};
    for (int row = 0; row < window.jobTable().rowCount(); ++row) {
        window.jobTable().setCellText(row, JobColumn::companyType, qstringToGbk(names[row % 3]));
    }
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    QChart* types = control<QChartView>(*stats, "CompanyTypeChart")->chart();
    const QList<QAbstractAxis*> axes = types->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const QStringList categories = static_cast<QBarCategoryAxis*>(axes.first())->categories();
    ASSERT_EQ(categories.size(), 3);
    EXPECT_EQ(QSet<QString>(categories.begin(), categories.end()).size(), 3);
    for (QString shown : categories) {
        shown.remove(QChar(0x200b));
        EXPECT_LE(shown.size(), 7) << shown.toStdString();
        EXPECT_TRUE(shown == names[2] || shown == QString::fromUtf8("其他很…型名称")) << shown.toStdString();
    }

    auto* table = control<QTableView>(*stats, "StatsTable");
    EXPECT_LE(table->columnWidth(1), 96);
    EXPECT_GT(table->columnWidth(1), 0);
    bool found = false;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex group = table->model()->index(row, 1);
        if (group.data().toString() != names[0]) continue;
        found = true;
        EXPECT_EQ(group.data(Qt::ToolTipRole).toString(), names[0]);
    }
    EXPECT_TRUE(found);
}

TEST_F(StatisticsWindowTest, AnEmptyTableSaysNoDataInEveryChart)
{
    window.clearJobTable();
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    for (const char* name : {"CityChart", "ExperienceChart", "EducationChart", "SalaryDistributionChart",
                             "CompanyTypeChart", "IndustryChart"}) {
        QChart* chart = control<QChartView>(*stats, name)->chart();
        bool noted = false;
        for (QGraphicsItem* item : chart->childItems()) {
            auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
            if (text && text->text() == QString::fromUtf8("无数据")) noted = true;
        }
        EXPECT_TRUE(noted) << name;
    }
}

}  // namespace

namespace {

// Runs a poppler tool; its standard output, or nothing when it could not run.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

// Ctrl+P in the main window: the figures, the file dialog in the folder of the last export, and
// a PDF whose text holds the title facts, the headline figures and the table, whose pages all
// show something, and whose fonts are all embedded.
TEST_F(StatisticsWindowTest, CtrlPWritesTheReportAsAPdf)
{
    const QString folder = QString::fromStdString(scratch.path("reports"));
    scratch.makeDir("reports");
    const QString path = folder + "/java报告.pdf";
    QString proposed;
    answerNextModal<QFileDialog>([&proposed, path](QFileDialog* box) {
        EXPECT_EQ(box->defaultSuffix(), "pdf");
        proposed = box->selectedFiles().value(0);
        box->selectFile(path);
        static_cast<QDialog*>(box)->accept();
    });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(proposed.endsWith(QString::fromUtf8("统计报告.pdf"))) << proposed.toStdString();
    ASSERT_TRUE(QFileInfo::exists(path));
    // Written whole: nothing else was left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const std::optional<QByteArray> text = runTool("pdftotext", {"-layout", path, "-"});
    ASSERT_TRUE(text.has_value()) << "pdftotext (poppler-utils) is needed";
    // Glyphs that Chinese fonts share with the Kangxi radicals (月) come back as radicals: both
    // sides are read in compatibility form (which also makes "：" a ":").
    const QString shown = QString::fromUtf8(*text).normalized(QString::NormalizationForm_KC);
    const JobStatistics figures = figuresOf(window.jobTable());
    for (const QString& expected :
         {QString::fromUtf8("数据来源：jobs.txt"), QString::fromUtf8("条数：60"), QString::fromUtf8("数据状态：原始"),
          QString::fromUtf8("月薪中位数：%1").arg(*figures.all.medianSalary),
          QString::fromUtf8("75%分位：%1").arg(*figures.upperQuartileSalary), QString::fromUtf8("月薪分布"),
          QString::fromUtf8("维度")}) {
        EXPECT_TRUE(shown.contains(expected.normalized(QString::NormalizationForm_KC))) << expected.toStdString();
    }
    // The table's line of the largest city, its figures in order.
    const StatisticsTable lines = statisticsTable(figures);
    const std::vector<Text>& city = lines[2];
    QRegularExpression cityLine(QStringLiteral("%1\\s+%2\\s+%3\\s+%4\\s+%5\\s+%6")
                                    .arg(gbkToQString(city[0]), gbkToQString(city[1]), gbkToQString(city[2]),
                                         gbkToQString(city[3]), gbkToQString(city[4]), gbkToQString(city[5])));
    EXPECT_TRUE(shown.contains(cityLine)) << cityLine.pattern().toStdString();

    // Every page renders to something besides white.
    const QString pages = QString::fromStdString(scratch.path("pages"));
    ASSERT_TRUE(runTool("pdftoppm", {"-r", "20", "-png", path, pages}).has_value());
    const QStringList rendered = QDir(QFileInfo(pages).absolutePath()).entryList({"pages*.png"}, QDir::Files, QDir::Name);
    EXPECT_GE(rendered.size(), 5);
    for (const QString& page : rendered) {
        const QImage image(QFileInfo(pages).absolutePath() + "/" + page);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != qRgb(255, 255, 255);
        }
        EXPECT_GT(drawn, 50) << page.toStdString();
    }

    // Fonts: embedded, every one.
    const std::optional<QByteArray> fonts = runTool("pdffonts", {path});
    ASSERT_TRUE(fonts.has_value());
    const QStringList fontLines = QString::fromUtf8(*fonts).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_FALSE(fontLines.isEmpty());
    for (const QString& line : fontLines) {
        // name type encoding emb sub uni object ID: "emb" is the fourth field from the end.
        const QStringList fields = line.simplified().split(' ');
        ASSERT_GE(fields.size(), 7) << line.toStdString();
        EXPECT_EQ(fields[fields.size() - 5], "yes") << line.toStdString();
    }
}

// A cancelled dialog writes nothing.
TEST_F(StatisticsWindowTest, ACancelledReportWritesNothing)
{
    StatisticsWindow* stats = openStatistics();
    ASSERT_NE(stats, nullptr);
    scratch.makeDir("reports");
    QString folder;
    answerNextModal<QFileDialog>([&folder](QFileDialog* box) {
        folder = box->directory().absolutePath();
        static_cast<QDialog*>(box)->reject();
    });
    EXPECT_FALSE(stats->saveReport());
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir(QString::fromStdString(scratch.path("reports"))).isEmpty());
}

}  // namespace
