// Exporting and saving through the real window: what the log says, stopping an Excel export,
// a disk that fills up, and the names a table may be saved under.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"
#include "tests/support/file_size_limit.h"
#include "text/gbk_codec.h"

namespace {

std::string readAll(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
}

QStringList folderEntries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void fillRows(JobTable& table, int rows)
{
    for (int r = 0; r < rows; ++r) {
        const int row = table.insertRow();
        table.setCellText(row, 0, "03-15");
        table.setCellText(row, 1, std::to_string(5000 + r % 7000));
        table.setCellText(row, 2, gbk("济南某某科技有限公司"));
        table.setCellText(row, 7, gbk("济南"));
        table.setCellText(row, 8, "https://jobs.example/" + std::to_string(r) + ".html");
    }
}

// The next save dialog answered with path; replacing a file that is there is confirmed. Then
// (a box that comes after the dialog is answered there).
void chooseInSaveDialog(const std::string& path, const std::function<void()>& then = [] {})
{
    answerNextModal<QFileDialog>([path, then](QFileDialog* box) {
        box->selectFile(QString::fromStdString(path));
        if (QFile::exists(QString::fromStdString(path))) {
            answerNextModal<QMessageBox>([then](QMessageBox* replace) {
                replace->button(QMessageBox::Yes)->click();
                then();
            });
        } else {
            then();
        }
        static_cast<QDialog*>(box)->accept();
    });
}

class ExportFlowTest : public testing::Test {
protected:
    ExportFlowTest() : window(scratch.path("run")) { window.show(); }

    QString lastLogLine() const
    {
        QStringList lines = window.logText().split(QStringLiteral("\r\n"));
        lines.removeAll(QString());
        return lines.isEmpty() ? QString() : lines.last();
    }

    ScratchDir scratch;
    MainWindow window;
};

TEST_F(ExportFlowTest, BothExportsSayInTheLogWhereTheyWroteAndHowManyRows)
{
    fillRows(window.jobTable(), 3);
    scratch.makeDir("out");
    const struct {
        const char* button;
        std::string path;
    } exports[] = {{"ExportCsvButton", scratch.path("out/jobs.csv")}, {"ExportExcelButton", scratch.path("out/jobs.xlsx")}};
    for (const auto& e : exports) {
        chooseInSaveDialog(e.path);
        QTest::mouseClick(control<QPushButton>(window, e.button), Qt::LeftButton);
        EXPECT_FALSE(window.jobRunning());
        EXPECT_FALSE(readAll(e.path).empty()) << e.path;
        EXPECT_EQ(lastLogLine(), QString::fromStdString("已导出：" + e.path + "（3行）"));
    }
    EXPECT_EQ(window.logText().count(QString::fromUtf8("已导出：")), 2);
}

TEST_F(ExportFlowTest, StopEndsAnExcelExportMidwayLeavingTheOldFile)
{
    fillRows(window.jobTable(), 100000);
    scratch.makeDir("out");
    const std::string path = scratch.path("out/jobs.xlsx");
    scratch.writeFile("out/jobs.xlsx", "old");
    auto* stopButton = control<QPushButton>(window, "StopButton");
    auto* progress = control<QProgressBar>(window, "ProgressBar");
    bool stopWasEnabled = false;
    bool progressShown = false;
    // Once the export is under way (the bar shows progress), 停止 is clicked.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.jobRunning() || progress->value() <= 0) return;
        progressShown = progress->isVisible();
        stopWasEnabled = stopButton->isEnabled();
        poll.stop();
        QTest::mouseClick(stopButton, Qt::LeftButton);
    });
    poll.start();
    chooseInSaveDialog(path);
    QTest::mouseClick(control<QPushButton>(window, "ExportExcelButton"), Qt::LeftButton);
    EXPECT_FALSE(window.jobRunning());
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(stopWasEnabled);
    EXPECT_FALSE(stopButton->isEnabled());
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(folderEntries(scratch.path("out")), QStringList{QStringLiteral("jobs.xlsx")});
    EXPECT_EQ(lastLogLine(), QString::fromStdString("已停止导出：" + path + "（未写入文件）"));
}

TEST_F(ExportFlowTest, DiskThatFillsDuringAnExcelExportIsReportedWithItsReason)
{
    fillRows(window.jobTable(), 60000);
    scratch.makeDir("out");
    const std::string path = scratch.path("out/jobs.xlsx");
    scratch.writeFile("out/jobs.xlsx", "old");
    QString shown;
    chooseInSaveDialog(path, [&shown] {
        answerNextModal<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    });
    {
        FileSizeLimit full(256 * 1024);
        ASSERT_TRUE(full.active());
        QTest::mouseClick(control<QPushButton>(window, "ExportExcelButton"), Qt::LeftButton);
    }
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(shown, QString::fromUtf8("导出失败\n文件超过了允许的大小"));
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(folderEntries(scratch.path("out")), QStringList{QStringLiteral("jobs.xlsx")});
    EXPECT_EQ(window.logText().count(QString::fromUtf8("已导出")), 0);
}

// Types name into the next name box, after checking what the box starts with.
void typeName(const QString& startsWith, const QString& name)
{
    answerNextModal<QInputDialog>([startsWith, name](QInputDialog* box) {
        EXPECT_EQ(box->textValue(), startsWith);
        box->setTextValue(name);
        box->accept();
    });
}

// The next message box's text goes to *shown, and it is closed.
void readMessage(QString* shown)
{
    answerNextModal<QMessageBox>([shown](QMessageBox* box) {
        *shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

TEST_F(ExportFlowTest, NameEndingInTxtIsSavedWithoutASecondOne)
{
    fillRows(window.jobTable(), 1);
    QString shown;
    typeName(QString(), QStringLiteral("java_clean.TXT"));
    readMessage(&shown);
    QTest::mouseClick(control<QPushButton>(window, "SaveButton"), Qt::LeftButton);
    EXPECT_EQ(shown, QString::fromUtf8("保存成功"));
    EXPECT_EQ(folderEntries(window.dataDirectory()), QStringList{QStringLiteral("java_clean.TXT")});
}

TEST_F(ExportFlowTest, RefusedNameIsExplainedAndOfferedAgainForCorrection)
{
    fillRows(window.jobTable(), 1);
    const QString refusedName = QString::fromUtf8("a*?:<>|\"b");
    QString refusal;
    QString saved;
    // The name is refused with its reason; the box comes again holding the name, corrected there.
    typeName(QString(), refusedName);
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        refusal = box->text();
        typeName(refusedName, QStringLiteral("ab"));
        readMessage(&saved);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(control<QPushButton>(window, "SaveButton"), Qt::LeftButton);
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(refusal, QString::fromUtf8("保存失败\n文件名不能含有“*”（\\ / : * ? \" < > | 在Windows中不能用于文件名）"));
    EXPECT_EQ(saved, QString::fromUtf8("保存成功"));
    EXPECT_EQ(folderEntries(window.dataDirectory()), QStringList{QStringLiteral("ab.txt")});
}

TEST_F(ExportFlowTest, CancellingTheOfferedNameSavesNothing)
{
    fillRows(window.jobTable(), 1);
    typeName(QString(), QStringLiteral("CON"));
    QString refusal;
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        refusal = box->text();
        answerNextModal<QInputDialog>([](QInputDialog* again) {
            EXPECT_EQ(again->textValue(), QStringLiteral("CON"));
            again->reject();
        });
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(control<QPushButton>(window, "SaveButton"), Qt::LeftButton);
    EXPECT_FALSE(window.jobRunning());
    EXPECT_EQ(refusal, QString::fromUtf8("保存失败\n“CON”是Windows的保留设备名，不能用作文件名"));
    EXPECT_TRUE(folderEntries(window.dataDirectory()).isEmpty());
}

}  // namespace
