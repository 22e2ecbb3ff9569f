// 数据清洗 through the window: the question before a cleaning that deletes most rows, the rule
// choice of the 清洗规则 dialog, and 撤销 after cleaning and clearing.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/cleaning_rules_dialog.h"
#include "app/main_window.h"
#include "app_test_helpers.h"
#include "data/data_file.h"
#include "tests/support/fake_host.h"
#include "tests/support/memory_bytes.h"
#include "text/gbk_codec.h"

namespace {

QString utf8(const char* s)
{
    return QString::fromUtf8(s);
}

// A data file of rows whose salaries are given (the other cells those of a usable posting).
std::string dataFile(const std::vector<std::string>& salaries)
{
    std::string bytes;
    for (const std::string& salary : salaries) {
        const std::vector<std::string> cells = {"03-15", salary, "公司", "", "民营公司", "招3人", "本科",
                                                "济南-历下区", "u", "c", "销售代表", "计算机软件", "1年经验"};
        for (const std::string& c : cells) bytes += gbk(c) + "<?nr.#p>";
        bytes += "<?h.#p>";
    }
    return bytes;
}

class CleaningFlowTest : public testing::Test {
protected:
    void SetUp() override
    {
        saveCleaningChoice(CleaningChoice());
        scratch.writeFile("run/data/a.txt", dataFile({"面议", "6-8千", "薪资面议", ""}));
        window = std::make_unique<MainWindow>(scratch.path("run"));
        window->show();
        auto* list = control<QListWidget>(*window, "DataFileList");
        const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("a.txt"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(found.first()).center());
        ASSERT_EQ(window->jobTable().rowCount(), 4);
        loaded = dataFileBytes(window->jobTable());
    }
    void TearDown() override { saveCleaningChoice(CleaningChoice()); }

    void click(const char* name) { QTest::mouseClick(control<QPushButton>(*window, name), Qt::LeftButton); }
    bool unsaved() { return control<QLabel>(*window, "StatusLine")->text().contains(utf8("未保存")); }
    // Answers the question before cleaning with the button of that text; its text in *asked.
    void answerCleaningQuestion(const char* button, QString* asked)
    {
        const QString wanted = utf8(button);
        answerNextModal<QMessageBox>([wanted, asked](QMessageBox* box) {
            *asked = box->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == wanted) {
                    b->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << wanted.toStdString();
            box->reject();
        });
    }

    ScratchDir scratch;
    std::unique_ptr<MainWindow> window;
    std::string loaded;
};

TEST_F(CleaningFlowTest, AsksBeforeDeletingMostRowsAndUndoRestoresThem)
{
    QString asked;
    answerCleaningQuestion("取消", &asked);
    click("CleanButton");
    EXPECT_EQ(asked, utf8("清洗将删除3条（75%），其中薪资无法识别3条。是否继续？"));
    EXPECT_EQ(dataFileBytes(window->jobTable()), loaded);  // cancelled: nothing done
    EXPECT_TRUE(window->logText().isEmpty());
    EXPECT_FALSE(window->undoAction()->isEnabled());

    answerCleaningQuestion("继续", &asked);
    click("CleanButton");
    ASSERT_EQ(window->jobTable().rowCount(), 1);
    EXPECT_TRUE(unsaved());
    ASSERT_TRUE(window->undoAction()->isEnabled());

    window->undoAction()->trigger();
    EXPECT_EQ(dataFileBytes(window->jobTable()), loaded);
    EXPECT_FALSE(unsaved());  // as loaded
    EXPECT_TRUE(window->logText().endsWith(utf8("已撤销数据清洗，表格恢复为4条\r\n")));
    EXPECT_FALSE(window->undoAction()->isEnabled());  // one level
    // The snapshot file is gone with the undo.
    EXPECT_EQ(QDir(QString::fromStdString(window->dataDirectory()))
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a.txt")});
}

TEST_F(CleaningFlowTest, UndoAfterClearingBringsTheFileBack)
{
    click("ClearListButton");
    ASSERT_EQ(window->jobTable().rowCount(), 0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dataFileBytes(window->jobTable()), loaded);
    EXPECT_EQ(window->document().source(), "a.txt");
    EXPECT_FALSE(unsaved());
}

TEST_F(CleaningFlowTest, TheDialogsChoiceIsKeptAndUsed)
{
    answerNextModal<CleaningRulesDialog>([](CleaningRulesDialog* dialog) {
        auto* rules = dialog->findChild<QTableWidget*>(QStringLiteral("CleaningRules"));
        ASSERT_NE(rules, nullptr);
        ASSERT_EQ(rules->rowCount(), kCleaningRuleCount);
        EXPECT_EQ(rules->item(0, 0)->text(), utf8("薪资无法识别"));
        rules->item(static_cast<int>(CleaningRule::unreadableSalary), 0)->setCheckState(Qt::Unchecked);
        rules->item(static_cast<int>(CleaningRule::defaultCompanySize), 0)->setCheckState(Qt::Unchecked);
        dialog->accept();
    });
    window->cleaningRulesAction()->trigger();
    const CleaningChoice kept = loadCleaningChoice();
    EXPECT_FALSE(kept.isOn(CleaningRule::unreadableSalary));
    EXPECT_FALSE(kept.isOn(CleaningRule::defaultCompanySize));
    EXPECT_TRUE(kept.isOn(CleaningRule::noHeadcount));

    click("CleanButton");  // deletes nothing now: no question
    ASSERT_EQ(window->jobTable().rowCount(), 4);
    EXPECT_EQ(text::toUtf8(window->jobTable().cellText(1, JobColumn::salary)), "7000");
    EXPECT_EQ(text::toUtf8(window->jobTable().cellText(0, JobColumn::salary)), "面议");
    EXPECT_EQ(window->jobTable().cellText(0, JobColumn::companySize), Text());
    EXPECT_TRUE(window->logText().startsWith(utf8("清洗删除：招聘人数为空0条，学历为空0条，学历含招0条，招聘人数若干0条\r\n")));
}

}  // namespace
