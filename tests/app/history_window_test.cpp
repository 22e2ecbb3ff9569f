// The crawl history through the real window: what a crawl's events leave in the log and on the
// row numbers, and the 历史库 window's loading of a crawl's postings.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/crawl_history.h"
#include "app/history_window.h"
#include "app/job_table_view.h"
#include "app/job_view_model.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

class HistoryWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>(scratch.path("run"));
        window->show();
    }

    // One list crawl's events for result pages of these addresses, as the crawl sends them.
    void crawl(const char* keyword, const std::vector<std::vector<std::string>>& pages)
    {
        JobTable& table = window->jobTable();
        window->crawlBegun(gbk(keyword), "120000");
        for (const auto& page : pages) {
            const int first = table.rowCount();
            for (const std::string& url : page) {
                const int r = table.insertRow();
                table.setCellText(r, JobColumn::pageUrl, gbk(url));
                table.setCellText(r, JobColumn::jobTitle, gbk("开发工程师"));
            }
            window->rowsCollected(first, static_cast<int>(page.size()));
        }
        window->crawlEnded(static_cast<int>(pages.size()));
        window->crawlHistory().waitUntilWritten();
        QCoreApplication::processEvents();
    }
    QVariant rowNumber(int row, int role)
    {
        auto* view = window->findChild<JobTableView*>();
        return view->rows().headerData(row, Qt::Vertical, role);
    }
    // Waits (briefly) until the history window has read its crawls.
    QTreeWidget* historyList()
    {
        auto* list = window->historyWindow()->findChild<QTreeWidget*>();
        for (int i = 0; i < 300 && list->topLevelItemCount() == 0; ++i) QTest::qWait(10);
        return list;
    }

    ScratchDir scratch;
    std::unique_ptr<MainWindow> window;
};

TEST_F(HistoryWindowTest, ACrawlTellsWhatWasNewAndMarksItsRowNumbers)
{
    crawl("java", {{"https://a", "https://b"}, {"https://c"}});
    EXPECT_TRUE(window->logText().endsWith(utf8("本次3条，其中新职位3条（历史库共3条）\r\n")))
        << window->logText().toStdString();
    crawl("python", {{"https://b", "https://d"}});
    EXPECT_TRUE(window->logText().endsWith(utf8("本次2条，其中新职位1条（历史库共4条）\r\n")))
        << window->logText().toStdString();

    // A posting new in this run is marked on each row that holds it; the cells stay as they were.
    for (int row : {0, 1, 2, 3, 4}) EXPECT_TRUE(rowNumber(row, Qt::DecorationRole).isValid()) << row;
    EXPECT_EQ(rowNumber(3, Qt::DisplayRole).toInt(), 4);
    EXPECT_EQ(window->jobTable().cellText(3, JobColumn::pageUrl), gbk("https://b"));

    // The next run knows them: only what it finds first is marked.
    window.reset();
    window = std::make_unique<MainWindow>(scratch.path("run"));
    crawl("java", {{"https://b", "https://e"}});
    EXPECT_TRUE(window->logText().endsWith(utf8("本次2条，其中新职位1条（历史库共5条）\r\n")))
        << window->logText().toStdString();
    EXPECT_FALSE(rowNumber(0, Qt::DecorationRole).isValid());
    EXPECT_TRUE(rowNumber(1, Qt::DecorationRole).isValid());

    // The tooltip is asked of the history and answered when it comes.
    EXPECT_FALSE(rowNumber(0, Qt::ToolTipRole).isValid());
    window->crawlHistory().waitUntilWritten();
    const QString tip = rowNumber(0, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(utf8("首次见到："))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(utf8("\n最近见到："))) << tip.toStdString();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(window->dataDirectory() + "/history.sqlite")));

    // The history's files lie in the data folder but are no data files: the list leaves them out.
    scratch.writeFile("run/data/history.sqlite.txt", "");
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("RefreshButton")), Qt::LeftButton);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("DataFileList"));
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    EXPECT_EQ(shown, QStringList{QStringLiteral("history.sqlite.txt")});
}

TEST_F(HistoryWindowTest, TheHistoryWindowListsCrawlsNewestFirstAndLoadsTheirPostings)
{
    crawl("java", {{"https://a", "https://b"}});
    crawl("python", {{"https://b", "https://c"}});
    auto* action = window->findChild<QAction*>(QStringLiteral("HistoryAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    action->trigger();
    ASSERT_NE(window->historyWindow(), nullptr);
    QTreeWidget* list = historyList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(1), utf8("python"));
    EXPECT_EQ(list->topLevelItem(0)->text(3), utf8("2"));
    EXPECT_EQ(list->topLevelItem(0)->text(4), utf8("1"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), utf8("java"));

    // 只载入新职位 of the newest crawl: the table has unsaved rows, so the window asks first.
    auto* onlyNew = control<QPushButton>(*window->historyWindow(), "LoadNewButton");
    answerNextModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == utf8("不保存")) b->click();
        }
    });
    QTest::mouseClick(onlyNew, Qt::LeftButton);
    ASSERT_EQ(window->jobTable().rowCount(), 1);
    EXPECT_EQ(window->jobTable().cellText(0, JobColumn::pageUrl), gbk("https://c"));
    EXPECT_TRUE(window->logText().endsWith(utf8("从历史库载入1条\r\n")));
    EXPECT_TRUE(rowNumber(0, Qt::DecorationRole).isValid());

    // 载入到表格 of every crawl of the keyword java: its postings, the changed table not asked
    // about again (it came from the history, unsaved: asked).
    list->setCurrentItem(list->topLevelItem(1));
    control<QComboBox>(*window->historyWindow(), "HistoryScope")->setCurrentIndex(1);
    answerNextModal<QMessageBox>([](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == utf8("不保存")) b->click();
        }
    });
    QTest::mouseClick(control<QPushButton>(*window->historyWindow(), "LoadButton"), Qt::LeftButton);
    ASSERT_EQ(window->jobTable().rowCount(), 2);
    EXPECT_EQ(window->jobTable().cellText(0, JobColumn::pageUrl), gbk("https://a"));
    EXPECT_EQ(window->jobTable().cellText(1, JobColumn::jobTitle), gbk("开发工程师"));
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeWrittenIsSaidOnceAndTheRowsStay)
{
    scratch.writeFile("run/data/history.sqlite", std::string(4096, 'x'));
    crawl("java", {{"https://a"}});
    crawl("java", {{"https://b"}});
    const QString log = window->logText();
    EXPECT_EQ(log.count(utf8("历史库没有写入（采集照常进行）：历史库文件已损坏或不是历史库")), 1) << log.toStdString();
    EXPECT_EQ(window->jobTable().rowCount(), 2);
}

}  // namespace
