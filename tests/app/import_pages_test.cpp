// 导入网页 in the window: Ctrl+O, the dialog that takes files or a folder, the rows and the log.

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// A saved search answer with two postings. Only the first has jobNumString "2", which the import
// shows as 招2人 in the headcount column.
const char kAnswer[] =
    R"({"resultbody":{"job":{"items":[{"jobName":"导入的职位","jobHref":"https://jobs.51job.com/a/1.html",)"
    R"("companyName":"某公司","jobNumString":"2"},{"jobName":"第二个","jobHref":"https://jobs.51job.com/a/2.html"}]}}})";

class ImportPagesTest : public testing::Test {
protected:
    // The window is shown and must become active before the test goes on, so that the Ctrl+O key
    // click sent to it reaches the shortcut. The saved folder gets one readable answer and one
    // HTML page that is not a result page.
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        scratch.writeFile("saved/1.json", kAnswer);
        scratch.writeFile("saved/2.html", "<html>请登录</html>");
    }

    ScratchDir scratch;
    MainWindow window{scratch.path("run"), "127.0.0.1:1"};
};

TEST_F(ImportPagesTest, CtrlOImportsTheFolderChosen)
{
    const QString folder = QString::fromStdString(scratch.path("saved"));
    bool asked = false;
    answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        asked = true;
        // The dialog is in ExistingFiles mode. Putting the folder's path in the name field and
        // accepting imports both files in it: 1.json gives two rows, and 2.html is logged as
        // unreadable.
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The folder chosen and confirmed: imported, not opened.
        dialog->setDirectory(QFileInfo(folder).absolutePath());
        name->setText(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    // The import runs as a job, so the test waits until the dialog has been answered and no job is
    // running.
    ASSERT_TRUE(processEventsUntil([&] { return asked && !window.jobRunning(); }));
    ASSERT_EQ(window.jobTable().rowCount(), 2);
    EXPECT_EQ(window.jobTable().cellText(0, JobColumn::headcount), gbk("招2人"));
    EXPECT_TRUE(window.document().unsaved());
    EXPECT_TRUE(window.logText().endsWith(QString::fromUtf8(
        "无法读取：2.html（不是该网站的结果页面或搜索结果）\r\n导入：文件2个，新增2条，跳过0条重复，无法读取1个\r\n")))
        << window.logText().toStdString();

    // The same files again: every posting is there already.
    ASSERT_TRUE(window.importPages({scratch.path("saved/1.json")}));
    // Importing 1.json again adds nothing: both of its postings are counted among the 2 skipped
    // duplicates, and the row count stays at 2.
    EXPECT_EQ(window.jobTable().rowCount(), 2);
    EXPECT_TRUE(window.logText().endsWith(QString::fromUtf8("导入：文件1个，新增0条，跳过2条重复，无法读取0个\r\n")));
}

TEST_F(ImportPagesTest, CancellingTheDialogImportsNothing)
{
    bool asked = false;
    answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
        asked = true;
        // A rejected dialog starts no import: no rows are added and nothing is logged.
        dialog->reject();
    });
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return asked; }));
    EXPECT_EQ(window.jobTable().rowCount(), 0);
    EXPECT_TRUE(window.logText().isEmpty());
}

}  // namespace
