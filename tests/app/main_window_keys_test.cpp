// Keys of the window: Enter in the keyword box, Tab out of the log, Ctrl+S, F5 and Esc, and the
// focus staying where the user put it across a job.

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"

namespace {

class MainWindowKeysTest : public testing::Test {
protected:
    // Each test starts with the window shown and active, because key clicks and focus checks only
    // work on the active window; the ASSERT ends the test early if activation never comes.
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The scratch directory is declared first so that it exists when the window's initializer
    // calls scratch.path("run"); members are built in declaration order.
    ScratchDir scratch;
    // A search host where nothing listens: a crawl ends at once.
    MainWindow window{scratch.path("run"), "127.0.0.1:1"};
};

TEST_F(MainWindowKeysTest, EnterInTheKeywordBoxStartsTheListCrawl)
{
    auto* box = control<QLineEdit>(window, "KeywordBox");
    box->setFocus();
    bool crawling = false;
    // A zero timer fires only once events are processed. Finding the job running at that point
    // shows that Enter itself started the crawl. requestStop then ends the crawl so that keyClick
    // can return.
    QTimer::singleShot(0, &window, [&] {
        crawling = window.jobRunning() && control<QWidget>(window, "StopButton")->isEnabled();
        window.requestStop();
    });
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(crawling);
    // By the time keyClick returns, the stopped crawl has fully ended.
    EXPECT_FALSE(window.jobRunning());
    // The crawl has logged (the page count it could not read); the focus is back in the box.
    EXPECT_FALSE(window.logText().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(MainWindowKeysTest, TabLeavesTheLogWithoutTypingIntoIt)
{
    auto* log = control<QPlainTextEdit>(window, "LogBox");
    window.appendLog(Text("line"));
    log->setFocus();
    log->selectAll();
    // Every character is selected, so a typed Tab would replace the whole log. The unchanged text
    // below shows that the Tab moved the focus instead.
    QTest::keyClick(log, Qt::Key_Tab);
    EXPECT_EQ(window.logText(), QStringLiteral("line\r\n"));
    EXPECT_NE(QApplication::focusWidget(), log);
    EXPECT_TRUE(log->tabChangesFocus());
}

TEST_F(MainWindowKeysTest, CtrlSSavesAndF5Refreshes)
{
    control<QLineEdit>(window, "KeywordBox")->setFocus();
    // The file appears on disk without the window knowing about it, so the list stays empty until
    // F5 reads the data directory again.
    scratch.writeFile("run/data/new.txt", "");
    auto* list = control<QListWidget>(window, "DataFileList");
    EXPECT_EQ(list->count(), 0);
    // The key goes to the window while the keyword box holds the focus, so F5 has to act as a
    // window-wide shortcut.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(entries(*list), QStringList({"new.txt"}));

    bool asked = false;
    // The handler is installed before Ctrl+S opens the name dialog. Rejecting the dialog cancels
    // the save, so no file is written.
    answerNextModal<QInputDialog>([&asked](QInputDialog* input) {
        asked = true;
        input->reject();
    });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(asked);
}

TEST_F(MainWindowKeysTest, EscStopsACrawlOrAnExportOnly)
{
    for (const MainWindow::JobKind kind : {MainWindow::JobKind::crawl, MainWindow::JobKind::output}) {
        bool stopped = false;
        window.runJob(kind, [&] {
            // The key goes to whichever widget holds the focus and falls back to the window when
            // none does, as a user's key press would.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
            stopped = window.stopRequested();
        });
        EXPECT_TRUE(stopped);
    }
    bool stopped = false;
    // A job of kind other must ignore Esc: stopRequested has to stay false.
    window.runJob(MainWindow::JobKind::other, [&] {
        QTest::keyClick(&window, Qt::Key_Escape);
        stopped = window.stopRequested();
    });
    EXPECT_FALSE(stopped);
}

TEST_F(MainWindowKeysTest, AClickedButtonKeepsTheFocusAfterItsJob)
{
    auto* clean = control<QPushButton>(window, "CleanButton");
    clean->setFocus();
    QTest::mouseClick(clean, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), clean);
    auto* list = control<QListWidget>(window, "DataFileList");
    list->setFocus();
    // The job is started without a click, yet the focus still returns to the list that held it
    // before.
    window.runJob(MainWindow::JobKind::other, [] {});
    EXPECT_EQ(QApplication::focusWidget(), list);
}

}  // namespace
