// Jobs in the window: one at a time with the job controls disabled, the stop button, pauses that
// keep the window alive, and closing the window while a job runs.

#include <functional>
#include <new>
#include <stdexcept>

#include <QElapsedTimer>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "app/main_window.h"
#include "app_test_helpers.h"

namespace {

// Every control that must be disabled while a job runs. The stop button is checked apart, since
// its state depends on the job kind.
const char* const kJobControls[] = {"CrawlListButton", "CrawlDetailsButton", "ClearListButton",   "SaveButton",
                                    "CleanButton",     "ExportCsvButton",    "ExportExcelButton", "DedupeButton",
                                    "RefreshButton",   "DataFileList"};

// Long enough that a test finishing well under it shows a pause was cut short rather than waited
// out.
constexpr int kLongPauseMs = 60000;

class MainWindowJobsTest : public testing::Test {
protected:
    void expectJobControlsEnabled(bool enabled)
    {
        // Checks each control with EXPECT and names the one that fails.
        for (const char* name : kJobControls) EXPECT_EQ(control<QWidget>(window, name)->isEnabled(), enabled) << name;
    }
    bool stopEnabled() { return control<QWidget>(window, "StopButton")->isEnabled(); }

    ScratchDir scratch;
    MainWindow window{scratch.path("run")};
};

struct GuardCase {
    const char* name;
    MainWindow::JobKind kind;
    // Whether the stop button is enabled while a job of this kind runs: true for crawl and output,
    // false for other.
    bool stoppable;
};
// Test listings name a case by its name.
void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

class JobGuard : public MainWindowJobsTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(JobGuard, ControlsAreDisabledWhileAJobRunsAndEnabledAfter)
{
    window.show();
    bool ran = false;
    bool nestedRan = false;
    // runJob runs the function before returning and reports whether it started; inside it
    // jobRunning is true.
    const bool started = window.runJob(GetParam().kind, [&] {
        ran = true;
        EXPECT_TRUE(window.jobRunning());
        expectJobControlsEnabled(false);
        EXPECT_EQ(stopEnabled(), GetParam().stoppable);
        // The window keeps working while the job pumps its events...
        window.resize(1300, 800);
        // The resize is applied while the job is running, showing the window stays responsive.
        window.processPendingMessages();
        EXPECT_EQ(window.width(), 1300);
        // ...but no second job starts inside it, whether asked directly or by a click.
        EXPECT_FALSE(window.runJob(MainWindow::JobKind::other, [&] { nestedRan = true; }));
        window.jobTable().insertRow();
        // Disabled buttons ignore mouse clicks, so the clear does nothing and the inserted row
        // remains.
        QTest::mouseClick(control<QWidget>(window, "ClearListButton"), Qt::LeftButton);
        EXPECT_EQ(window.jobTable().rowCount(), 1);
    });
    EXPECT_TRUE(started);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(nestedRan);
    EXPECT_FALSE(window.jobRunning());
    expectJobControlsEnabled(true);
    EXPECT_FALSE(stopEnabled());
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobGuard,
                         testing::Values(GuardCase{"Crawl", MainWindow::JobKind::crawl, true},
                                         GuardCase{"Export", MainWindow::JobKind::output, true},
                                         GuardCase{"Other", MainWindow::JobKind::other, false}),
                         [](const testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

TEST_F(MainWindowJobsTest, StopButtonEndsAPauseAndTheNextJobStartsAfresh)
{
    window.show();
    qint64 paused = -1;
    bool stopSeen = false;
    window.runJob(MainWindow::JobKind::crawl, [&] {
        EXPECT_FALSE(window.stopRequested());
        // The click is queued with a zero delay, so it lands while the pause below is pumping
        // events; stop then ends that pause early.
        QTimer::singleShot(0, &window,
                           [&] { QTest::mouseClick(control<QWidget>(window, "StopButton"), Qt::LeftButton); });
        QElapsedTimer clock;
        clock.start();
        window.delayProcessingMessages(kLongPauseMs);
        paused = clock.elapsed();
        // The stop flag stays set for the rest of the job.
        stopSeen = window.stopRequested();
        // Once stopped, pauses do not wait at all.
        window.delayProcessingMessages(kLongPauseMs);
    });
    EXPECT_TRUE(stopSeen);
    EXPECT_GE(paused, 0);
    EXPECT_LT(paused, kLongPauseMs);
    // The next job begins with the stop flag cleared.
    window.runJob(MainWindow::JobKind::other, [&] { EXPECT_FALSE(window.stopRequested()); });
}

TEST_F(MainWindowJobsTest, ProgressShowsDuringAJobOnlyAndStartsAtZero)
{
    window.show();
    auto* bar = control<QProgressBar>(window, "ProgressBar");
    EXPECT_FALSE(bar->isVisible());
    window.runJob(MainWindow::JobKind::crawl, [&] {
        // The first report shows the bar, taking its value and maximum from the two arguments.
        window.reportProgress(2, 5);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->value(), 2);
        EXPECT_EQ(bar->maximum(), 5);
    });
    EXPECT_FALSE(bar->isVisible());
    window.runJob(MainWindow::JobKind::other, [&] {
        EXPECT_FALSE(bar->isVisible());
        // No total: still a plain bar (a range of 0 to 0 would make Qt show a busy bar).
        window.reportProgress(0, 0);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_GT(bar->maximum(), 0);
    });
}

TEST_F(MainWindowJobsTest, ProgressIsPaintedOnlyWhenTheBarLooksDifferent)
{
    window.show();
    auto* bar = control<QProgressBar>(window, "ProgressBar");
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);
    // At a thousand units per pixel, values of 2, 300 and 999 keep the fill inside its first
    // pixel, so the bar looks the same.
    const int total = 1000 * bar->width();  // a thousand rows a pixel
    window.runJob(MainWindow::JobKind::crawl, [&] {
        window.reportProgress(1, total);
        QTest::qWait(150);
        // Paints caused by the first report and by showing the bar are not counted.
        counter.paints = 0;
        // Each report after the progress frame's end, none moving the filled part a pixel.
        for (int done : {2, 300, 999}) {
            window.reportProgress(done, total);
            QTest::qWait(150);
        }
        EXPECT_EQ(counter.paints, 0);
        // Half the total moves the fill by half the bar's width, so a paint must follow.
        window.reportProgress(total / 2, total);
        EXPECT_TRUE(processEventsUntil([&] { return counter.paints > 0; }));
        EXPECT_EQ(bar->value(), total / 2);
        // The end is shown whatever the step before it.
        window.reportProgress(total - 1, total);
        QTest::qWait(150);
        // The step from total minus one to total moves the fill by less than a pixel, yet the
        // final value is still set.
        window.reportProgress(total, total);
        QTest::qWait(150);
        EXPECT_EQ(bar->value(), total);
    });
}

TEST_F(MainWindowJobsTest, APauseWaitsAtLeastItsTimeAndDispatchesEvents)
{
    bool dispatched = false;
    // The zero-delay timer can only run if the pause dispatches events.
    QTimer::singleShot(0, &window, [&] { dispatched = true; });
    QElapsedTimer clock;
    clock.start();
    window.delayProcessingMessages(30);
    EXPECT_GE(clock.elapsed(), 30);
    EXPECT_TRUE(dispatched);
    clock.restart();
    // Zero and negative pauses return without waiting.
    window.delayProcessingMessages(0);
    window.delayProcessingMessages(-5);
    EXPECT_LT(clock.elapsed(), kLongPauseMs);
}

TEST_F(MainWindowJobsTest, ClosingDuringAJobStopsItAndEndsTheProgramAfterIt)
{
    window.show();
    bool stopSeen = false;
    bool visibleAfterClose = true;
    bool jobReturned = false;
    int dialogResult = -1;
    // The job starts inside the event loop that execWithSafetyNet runs, so the close can end that
    // loop once the job returns.
    QTimer::singleShot(0, &window, [&] {
        window.runJob(MainWindow::JobKind::crawl, [&] {
            QTimer::singleShot(0, &window, [&] { window.close(); });
            window.delayProcessingMessages(kLongPauseMs);
            stopSeen = window.stopRequested();
            visibleAfterClose = window.isVisible();
            // The job may still ask for a dialog on its way out: nothing waits for an answer.
            Text typed;
            // The dialog is not shown and the call returns false, recorded as 0.
            dialogResult = window.inputBox(Text("name"), typed) ? 1 : 0;
            jobReturned = true;
        });
    });
    // A result of 0 shows the loop ended normally after the job returned, well inside half the
    // long pause.
    EXPECT_EQ(execWithSafetyNet(kLongPauseMs / 2), 0);
    EXPECT_TRUE(stopSeen);
    EXPECT_FALSE(visibleAfterClose);
    EXPECT_TRUE(jobReturned);
    EXPECT_EQ(dialogResult, 0);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.jobRunning());
}

// A job that fails by an exception: the window logs it and is ready for the next job.
struct ThrowCase {
    const char* name;
    std::function<void()> fail;
    const char* logged;
};
void PrintTo(const ThrowCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThrowingJob : public MainWindowJobsTest, public testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowingJob, EnablesTheControlsAgainAndLogsTheFailure)
{
    window.show();
    // runJob still returns true when the job throws. The failure is logged with the exception's
    // text, or a fixed text for a throw that is not a std::exception, and the window is ready
    // again.
    EXPECT_TRUE(window.runJob(MainWindow::JobKind::crawl, [&] { GetParam().fail(); }));
    EXPECT_FALSE(window.jobRunning());
    expectJobControlsEnabled(true);
    EXPECT_FALSE(stopEnabled());
    EXPECT_EQ(window.logText(), QString::fromUtf8(GetParam().logged));
    bool ran = false;
    EXPECT_TRUE(window.runJob(MainWindow::JobKind::other, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Failures, ThrowingJob,
                         testing::Values(ThrowCase{"StdException", [] { throw std::runtime_error("disk on fire"); },
                                                   "任务意外中止：disk on fire\r\n"},
                                         ThrowCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                                                   "任务意外中止：std::bad_alloc\r\n"},
                                         ThrowCase{"AnythingElse", [] { throw 42; }, "任务意外中止：未知错误\r\n"}),
                         [](const testing::TestParamInfo<ThrowCase>& info) { return info.param.name; });

TEST_F(MainWindowJobsTest, ANativeWindowDestroyedFromOutsideEndsTheJobAndTheProgram)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool stopSeen = false;
    bool jobReturned = false;
    QTimer::singleShot(0, &window, [&] {
        window.runJob(MainWindow::JobKind::crawl, [&] {
            // Another program destroys the window; nothing closes it.
            QTimer::singleShot(0, &window, [&] { window.windowHandle()->destroy(); });
            window.delayProcessingMessages(kLongPauseMs);
            stopSeen = window.stopRequested();
            jobReturned = true;
        });
    });
    EXPECT_EQ(execWithSafetyNet(kLongPauseMs / 2), 0);
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(jobReturned);
    EXPECT_FALSE(window.jobRunning());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowJobsTest, ANativeWindowDestroyedWithoutAJobEndsTheProgram)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With no job running, losing the native window ends the event loop at once.
    QTimer::singleShot(0, &window, [&] { window.windowHandle()->destroy(); });
    EXPECT_EQ(execWithSafetyNet(kLongPauseMs / 2), 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowJobsTest, ClosingWithoutAJobClosesAtOnce)
{
    window.show();
    // With no job running, close succeeds and the window is hidden straight away.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
