// The modal boxes the jobs use: the input box, the message box and the file dialog.

#include <functional>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/file_dialog_box.h"
#include "app/gbk_qstring.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "tests/support/fake_host.h"

namespace {

// Each test gets a fresh scratch folder and a MainWindow whose run folder lies inside it. The
// scratch member is declared before the window, so it is built first and its path exists when the
// window is constructed; it is also destroyed after the window.
class HostDialogsTest : public testing::Test {
protected:
    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
};

TEST_F(HostDialogsTest, InputBoxConfirmGivesTheTypedText)
{
    // The handler is set up before inputBox is called: the box is modal, and the call only returns
    // once the handler has closed it. Here the handler checks the caption, prompt, prefilled text
    // and button labels, then types 岗位 and accepts.
    answerNextModal<QInputDialog>([](QInputDialog* box) {
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("请输入："));
        EXPECT_EQ(box->labelText(), QString::fromUtf8("请输入文件名"));
        // The field starts with what the caller put there (a refused name offered for correction).
        EXPECT_EQ(box->textValue(), QStringLiteral("before"));
        EXPECT_EQ(box->okButtonText(), QString::fromUtf8("确认输入(&O)"));
        EXPECT_EQ(box->cancelButtonText(), QString::fromUtf8("取消(&C)"));
        box->setTextValue(QString::fromUtf8("岗位"));
        box->accept();
    });
    // typed goes in holding "before" so the test can see both sides: the field is prefilled from
    // it, and on accept it is overwritten with the typed text converted to GBK.
    Text typed = "before";
    EXPECT_TRUE(window.inputBox(gbk("请输入文件名"), typed));
    EXPECT_EQ(typed, gbk("岗位"));
}

TEST_F(HostDialogsTest, InputBoxCancelLeavesTheOutputAlone)
{
    // Rejecting the box makes inputBox return false, and typed keeps "before".
    answerNextModal<QInputDialog>([](QInputDialog* box) { box->reject(); });
    Text typed = "before";
    EXPECT_FALSE(window.inputBox(Text("x"), typed));
    EXPECT_EQ(typed, "before");
}

TEST_F(HostDialogsTest, MessageBoxHasItsCaptionAndOnlyOk)
{
    // The box must carry exactly one button, the standard Ok. Clicking it ends the modal
    // messageBox call below.
    answerNextModal<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("信息："));
        EXPECT_EQ(box->text(), QString::fromUtf8("保存成功"));
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    window.messageBox(gbk("保存成功"));
}

// Ownerless and wide enough for its caption and each line of its text (a reason on the second).
TEST_F(HostDialogsTest, MessageBoxShowsEveryLineWhole)
{
    // The reason is one long line, so the width check below fails if the label wraps it or cuts it
    // short.
    const QString reason = QString::fromUtf8("无法写入文件：权限不足（只读的数据文件夹）");
    answerNextModal<QMessageBox>([reason](QMessageBox* box) {
        EXPECT_EQ(box->parentWidget(), nullptr);
        // The label is looked up by the object name Qt gives the message text. Its height must
        // hold at least two text lines: the first message line and the reason.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics = label->fontMetrics();
        EXPECT_GE(label->width(), metrics.horizontalAdvance(reason));
        EXPECT_GE(label->height(), 2 * metrics.height());
        EXPECT_GE(box->width(), metrics.horizontalAdvance(box->windowTitle()));
        box->button(QMessageBox::Ok)->click();
    });
    // The box receives two lines: 保存失败, then the reason converted back to GBK.
    window.messageBox(gbk("保存失败") + "\n" + qstringToGbk(reason));
}

TEST_F(HostDialogsTest, SaveDialogAddsTheDefaultExtensionAndRemembersThePath)
{
    // chooseSaveFile and askYesNo are reached through a Host reference, the interface the jobs
    // call, not through MainWindow's own type.
    Host& host = window;
    const QString typed = QString::fromStdString(scratch.path("export"));
    // At first the dialog opens in the user's documents folder or home, never the working folder.
    answerNextModal<QFileDialog>([typed](QFileDialog* box) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString opened = box->directory().absolutePath();
        // On the first open no path has been chosen yet, so either the documents folder or home is
        // accepted as the starting folder.
        EXPECT_TRUE(opened == QDir(documents).absolutePath() || opened == QDir::home().absolutePath())
            << opened.toStdString();
        EXPECT_EQ(box->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(box->defaultSuffix(), "csv");
        EXPECT_EQ(box->nameFilters(), QStringList({QString::fromUtf8("csv文件 (*.csv)")}));
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8("导出CSV"));
        EXPECT_FALSE(box->testOption(QFileDialog::DontConfirmOverwrite));
        // The typed name has no extension. The ".csv" passed to chooseSaveFile shows in the dialog
        // as the default suffix "csv", so "export" becomes "export.csv". That path is both
        // returned and kept as lastSavePath.
        box->selectFile(typed);
        static_cast<QDialog*>(box)->accept();
    });
    const std::optional<std::string> chosen = host.chooseSaveFile(gbk("导出CSV"), gbk("csv文件 (*.csv)"), ".csv");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, scratch.path("export.csv"));
    EXPECT_EQ(window.lastSavePath(), scratch.path("export.csv"));

    // The next use proposes the path chosen before; cancelling keeps it.
    const QString proposed = QString::fromStdString(*chosen);
    // On the second open, the remembered path must be preselected and the dialog must start in its
    // folder.
    answerNextModal<QFileDialog>([proposed](QFileDialog* box) {
        EXPECT_EQ(box->selectedFiles(), QStringList({proposed}));
        EXPECT_EQ(box->directory().absolutePath(), QFileInfo(proposed).absolutePath());
        // The type and date columns in Chinese, whatever the system's locale.
        auto* files = box->findChild<QFileSystemModel*>();
        ASSERT_NE(files, nullptr);
        ASSERT_NE(box->proxyModel(), nullptr);
        const QString folder = QFileInfo(proposed).absolutePath();
        // The folder's index in the file system model is mapped through the dialog's proxy. Column
        // 2 must read 文件夹, and column 3 must match the Chinese short date format.
        const QModelIndex entry = box->proxyModel()->mapFromSource(files->index(folder));
        EXPECT_EQ(entry.siblingAtColumn(2).data().toString(), QString::fromUtf8("文件夹"));
        EXPECT_EQ(
            entry.siblingAtColumn(3).data().toString(),
            QLocale(QLocale::Chinese, QLocale::China).toString(QFileInfo(folder).lastModified(), QLocale::ShortFormat));
        // Rejecting makes chooseSaveFile return no value and leaves lastSavePath at export.csv.
        box->reject();
    });
    EXPECT_FALSE(host.chooseSaveFile(gbk("导出CSV"), gbk("csv文件 (*.csv)"), ".csv").has_value());
    EXPECT_EQ(window.lastSavePath(), scratch.path("export.csv"));
}

TEST_F(HostDialogsTest, YesNoQuestionDefaultsToNo)
{
    Host& host = window;
    // Both answers are tried. Each time, the box must have No as its default button, and askYesNo
    // must return exactly what was clicked.
    for (const bool yes : {true, false}) {
        answerNextModal<QMessageBox>([yes](QMessageBox* box) {
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            EXPECT_EQ(box->text(), QString::fromUtf8("文件已存在，是否替换？"));
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(host.askYesNo(gbk("文件已存在，是否替换？")), yes);
    }
}

}  // namespace
