// The log box on its own: lines arriving fast go into the box together, once a frame, exactly as
// appended; appending asks the input method nothing, while the user's typing still reaches it.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/activity_log.h"
#include "app_test_helpers.h"

namespace {

// Counts the input-method queries a widget receives.
class QueryCounter : public QObject {
public:
    explicit QueryCounter(QObject* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethodQuery) ++count;
        return false;
    }
};

class ActivityLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log.resize(176, 272);
        log.show();
        log.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&log));
        log.setFocus();
        ASSERT_TRUE(processEventsUntil([this] { return log.hasFocus(); }));
    }
    // Waits until the box holds every line appended so far.
    bool shown(int lines)
    {
        return processEventsUntil([this, lines] { return log.document()->blockCount() == lines + 1; });
    }

    ActivityLog log;
};

TEST_F(ActivityLogTest, LinesOfAFrameGoInTogetherAsAppended)
{
    int edits = 0;
    QObject::connect(log.document(), &QTextDocument::contentsChange, [&edits](int, int, int) { ++edits; });
    QString expected;
    for (int i = 0; i < 300; ++i) {
        const QString line = QStringLiteral("正在爬取：%1条详情").arg(i + 1);
        log.appendLine(i == 7 ? line + QStringLiteral("\r\n第二行") : line);
        expected += (i == 7 ? line + QStringLiteral("\r\n第二行") : line) + QStringLiteral("\r\n");
    }
    // Read at any time, the log holds every line.
    EXPECT_EQ(log.logText(), expected);
    ASSERT_TRUE(shown(301));
    EXPECT_EQ(log.logText(), expected);
    // The first line at once, the rest when the frame ends: a few edits, not one a line.
    EXPECT_LE(edits, 4);
}

// A job appends a line between every two turns of the window: the box is painted as the lines
// come, a frame at a time, not only once they stop. Under X11 a window's paint request comes a
// few milliseconds after it is asked for, by when the next line has started the next frame: the
// box must stay paintable while a frame is open, or it shows nothing until the job ends.
TEST_F(ActivityLogTest, LinesThatKeepComingArePaintedAsTheyCome)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    log.viewport()->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    bool alwaysPaintable = true;
    for (int i = 0; clock.elapsed() < 400; ++i) {
        // The job's work on the row, then one turn of the window.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        log.appendLine(QStringLiteral("正在爬取：%1条详情").arg(i + 1));
        alwaysPaintable = alwaysPaintable && log.viewport()->updatesEnabled();
        QCoreApplication::processEvents();
    }
    const int whileComing = counter.paints;
    log.viewport()->removeEventFilter(&counter);
    EXPECT_GE(whileComing, 2) << "the box was not painted while the lines came";
    EXPECT_TRUE(alwaysPaintable) << "the box did not let itself be painted while a frame was open";
}

TEST_F(ActivityLogTest, AppendingAsksTheInputMethodNothingButTypingStillDoes)
{
    QueryCounter queries(&log);
    for (int i = 0; i < 200; ++i) {
        log.appendLine(QStringLiteral("line %1").arg(i));
        if (i % 50 == 0) QTest::qWait(40);  // a few frames end on the way
    }
    ASSERT_TRUE(shown(200));
    EXPECT_EQ(queries.count, 0);
    ASSERT_TRUE(log.hasFocus());

    log.moveCursor(QTextCursor::End);
    QTest::keyClicks(&log, "x");
    EXPECT_GT(queries.count, 0);
    EXPECT_TRUE(log.logText().endsWith(QStringLiteral("line 199\r\nx")));
}

TEST_F(ActivityLogTest, TypingWhileLinesWaitComesAfterThem)
{
    log.appendLine(QStringLiteral("A"));
    log.appendLine(QStringLiteral("B"));  // waits for the frame's end
    log.moveCursor(QTextCursor::End);
    QTest::keyClicks(&log, "x");
    EXPECT_EQ(log.logText(), QStringLiteral("A\r\nB\r\nx"));
    log.appendLine(QStringLiteral("C"));
    EXPECT_EQ(log.logText(), QStringLiteral("A\r\nB\r\nxC\r\n"));
}

}  // namespace
