// The job buttons reach their jobs through the window: saving, cleaning, exporting and crawling
// started by clicks, with the window as their Host.

#include <functional>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// Reads the whole file as raw bytes, so gbk text can be compared byte for byte. A file that cannot
// be opened gives an empty array, and the comparison then fails.
QByteArray fileBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets a fresh scratch directory and a shown window whose run directory lies inside it,
// so the data directory starts empty.
class MainWindowButtonsTest : public testing::Test {
protected:
    void SetUp() override { window.show(); }
    // Finds the button by its object name and clicks its centre. The tests check results straight
    // after this call, so the job the click starts has finished by the time it returns.
    void click(const char* name) { QTest::mouseClick(control<QPushButton>(window, name), Qt::LeftButton); }

    // Declared before the window, so it is built first and the window's constructor can use its
    // path. It is also destroyed after the window.
    ScratchDir scratch;
    // A search host where nothing listens: every request fails at once.
    MainWindow window{scratch.path("run"), "127.0.0.1:1"};
};

TEST_F(MainWindowButtonsTest, SaveAsksForANameWritesIntoTheDataDirectoryAndReports)
{
    // Only two cells are given; every other cell of the row is saved empty.
    window.jobTable().appendRow({"a", gbk("青岛")});
    QString message;
    // Each dialog runs its own event loop inside the click, so its answer must be armed before the
    // click. The nested call arms the message box from inside the input dialog's answer, before
    // that dialog is accepted.
    answerNextModal<QInputDialog>([&message](QInputDialog* input) {
        input->setTextValue("abc");
        // The outcome box follows once the name is confirmed.
        answerNextModal<QMessageBox>([&message](QMessageBox* outcome) {
            message = outcome->text();
            outcome->accept();
        });
        input->accept();
    });
    click("SaveButton");
    EXPECT_EQ(message, QString::fromUtf8("保存成功"));
    // The typed name gets ".txt" in the data directory, and the bytes are gbk. Each of the
    // fourteen cells, including the twelve empty ones, is followed by the cell marker, and the row
    // ends with its own marker.
    EXPECT_EQ(fileBytes(window.dataDirectory() + "/abc.txt").toStdString(),
              "a<?nr.#p>" + gbk("青岛") +
                  "<?nr.#p><?nr.#p><?nr.#p><?nr.#p><?nr.#p><?nr.#p><?nr.#p><?nr.#p>"
                  "<?nr.#p><?nr.#p><?nr.#p><?nr.#p><?h.#p>");

    // The new file shows at once, and choosing it loads it.
    auto* list = control<QListWidget>(window, "DataFileList");
    ASSERT_EQ(entries(*list), QStringList({"abc.txt"}));
    // Emptying the table first proves that the row seen afterwards was read back from the file.
    window.clearJobTable();
    // Item clicks are delivered to the viewport, at the centre of the entry's rectangle, so the
    // selection changes just as it would for a user.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(window.jobTable().rowCount(), 1);
    EXPECT_EQ(window.jobTable().cellText(0, 1), gbk("青岛"));
}

TEST_F(MainWindowButtonsTest, CleanLogsTheRowsLeft)
{
    // With an empty table every removal count is zero and no rows remain. Log lines end in "\r\n".
    click("CleanButton");
    EXPECT_EQ(
        window.logText(),
        QString::fromUtf8("清洗删除：薪资无法识别0条，招聘人数为空0条，学历为空0条，学历含招0条，招聘人数若干0条\r\n"
                          "数据清洗后剩余条数：0\r\n"));
}

TEST_F(MainWindowButtonsTest, ExportWritesTheChosenCsvFile)
{
    // The path is typed without an extension; ".csv" is expected on both the recorded save path
    // and the file written.
    const QString typed = QString::fromStdString(scratch.path("jobs"));
    answerNextModal<QFileDialog>([typed](QFileDialog* dialog) {
        dialog->selectFile(typed);
        static_cast<QDialog*>(dialog)->accept();
    });
    click("ExportCsvButton");
    EXPECT_EQ(window.lastSavePath(), scratch.path("jobs.csv"));
    const QByteArray csv = fileBytes(scratch.path("jobs.csv"));
    // Only the start of the gbk header row is checked; the table is empty, so the header is all
    // the file holds.
    EXPECT_TRUE(csv.startsWith(QByteArray::fromStdString(gbk("发布时间 0,薪资 1,"))));
}

TEST_F(MainWindowButtonsTest, ExportExcelWritesTheChosenWorkbookAndSaysSo)
{
    window.jobTable().appendRow({"a", "7000"});
    const QString typed = QString::fromStdString(scratch.path("jobs"));
    answerNextModal<QFileDialog>([typed](QFileDialog* dialog) {
        // Checks made in the answer run while the dialog is still open, so they see its title and
        // default suffix. That suffix is what a typed name without one is completed with.
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("导出Excel"));
        EXPECT_EQ(dialog->defaultSuffix(), "xlsx");
        dialog->selectFile(typed);
        static_cast<QDialog*>(dialog)->accept();
    });
    click("ExportExcelButton");
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(window.lastSavePath(), scratch.path("jobs.xlsx"));
    // An xlsx workbook is a zip archive, and zip files begin with "PK". The log names the path and
    // counts one row.
    EXPECT_TRUE(fileBytes(scratch.path("jobs.xlsx")).startsWith("PK"));
    EXPECT_EQ(window.logText(), QString::fromStdString("已导出：" + scratch.path("jobs.xlsx") + "（1行）\r\n"));
}

TEST_F(MainWindowButtonsTest, DedupeRemovesRepeatedPostingsAndSaysSo)
{
    // Three rows share the same link in the ninth cell, and a fourth has its own. Dedupe leaves
    // one row per link: two removed, two left, with d second.
    for (const char* id : {"a", "b", "c"}) {
        window.jobTable().appendRow({id, "", "", "", "", "", "", "", "https://x/1.html"});
    }
    window.jobTable().appendRow({"d", "", "", "", "", "", "", "", "https://x/2.html"});
    click("DedupeButton");
    EXPECT_FALSE(window.jobRunning());
    ASSERT_EQ(window.jobTable().rowCount(), 2);
    EXPECT_EQ(window.jobTable().cellText(1, 0), "d");
    EXPECT_EQ(window.logText(), QString::fromUtf8("去重：删除2条重复，剩余2条\r\n"));
}

TEST_F(MainWindowButtonsTest, CrawlListRunsWithTheStopButtonEnabled)
{
    // Both start at the opposite of the expected value, so the checks fail if the timer never
    // fires during the crawl.
    bool stopEnabled = false;
    bool listEnabled = true;
    // While the crawl pumps events: look at the controls, then stop it.
    QTimer::singleShot(0, &window, [&] {
        stopEnabled = control<QWidget>(window, "StopButton")->isEnabled();
        listEnabled = control<QWidget>(window, "DataFileList")->isEnabled();
        // Stopping from inside the crawl's own event pumping is what lets the click below return.
        window.requestStop();
    });
    click("CrawlListButton");
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(window.jobRunning());
    EXPECT_FALSE(control<QWidget>(window, "StopButton")->isEnabled());
    // Requests that all fail add no rows.
    EXPECT_EQ(window.jobTable().rowCount(), 0);
}

}  // namespace
