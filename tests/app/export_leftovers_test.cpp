// Exports cut short (the program killed while writing) leave a hidden temporary file beside
// their target, outside the data folder: the next export of that target and the next start-up
// remove what no running write holds.

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/export_folders.h"
#include "app/main_window.h"
#include "app_test_helpers.h"

namespace {

QStringList hiddenEntries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What a write killed half-way (kill -9, power loss) leaves beside its target: a hidden
// temporary file of the target's name, held by no one. (The kill itself is tried on the file
// sink's own tests.)
void killedWhileWriting(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        QFile left(QString::fromStdString(path.substr(0, slash + 1) + "." + path.substr(slash + 1) +
                                          ".jobcollector-tmp-0123456789abcdef"));
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray(256 * 1024, 'k'));
    }
}

void exportCsvTo(MainWindow& window, const std::string& path)
{
    const QString typed = QString::fromStdString(path);
    answerNextModal<QFileDialog>([typed](QFileDialog* dialog) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->selectFile(typed);
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(control<QPushButton>(window, "ExportCsvButton"), Qt::LeftButton);
    EXPECT_FALSE(window.jobRunning());
}

TEST(ExportLeftoversTest, AnotherExportAndARestartLeaveNoLeftover)
{
    ScratchDir scratch;
    scratch.makeDir("exports");
    const std::string folder = scratch.path("exports");
    {
        MainWindow window(scratch.path("run"));
        window.jobTable().appendRow({"03-15", "6000"});
        exportCsvTo(window, folder + "/jobs.csv");
        ASSERT_EQ(hiddenEntries(folder), QStringList{QStringLiteral("jobs.csv")});
        EXPECT_EQ(rememberedExportFolders().front(), folder);

        killedWhileWriting({folder + "/jobs.csv", folder + "/other.xlsx"});
        ASSERT_EQ(hiddenEntries(folder).size(), 3);

        // The next export of jobs.csv removes its own leftover; other.xlsx's stays for now.
        exportCsvTo(window, folder + "/jobs.csv");
        const QStringList left = hiddenEntries(folder);
        ASSERT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(left.first().startsWith(QStringLiteral(".other.xlsx.jobcollector-tmp-")));
    }
    // Start-up clears the folders of the last exports.
    MainWindow restarted(scratch.path("run"));
    EXPECT_EQ(hiddenEntries(folder), QStringList{QStringLiteral("jobs.csv")});
}

TEST(ExportLeftoversTest, OnlyTheLastFewFoldersAreRememberedNewestFirst)
{
    ScratchDir scratch;
    for (int i = 0; i < 8; ++i) rememberExportFolder(scratch.path("f" + std::to_string(i) + "/x.csv"));
    rememberExportFolder(scratch.path("f5/y.csv"));
    const std::vector<std::string> folders = rememberedExportFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_LT(folders.size(), 8u);
    EXPECT_EQ(folders[0], scratch.path("f5"));
    EXPECT_EQ(folders[1], scratch.path("f7"));
    EXPECT_EQ(std::count(folders.begin(), folders.end(), scratch.path("f5")), 1);
}

}  // namespace
