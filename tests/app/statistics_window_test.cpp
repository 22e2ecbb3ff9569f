// The statistics window through the real main window: the 统计 button, the figures it shows
// for the loaded table, that they stay until 刷新, Ctrl+C, saving the table as CSV and a chart
// as PNG, and closing with the main window.

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableView>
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
    EXPECT_EQ(picture.size(), view->size() * view->devicePixelRatio());
    EXPECT_TRUE(control<QToolButton>(*stats, "CityChartSaveButton")->isVisible());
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
