// The pacer every long job shares: when the window gets its turn, what progress it shows, and
// when a job sees the stop.
#include "host/job_pacer.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/fake_host.h"

namespace {

void letIntervalPass()
{
    // Sleeps a little past kInterval so that the next check finds the interval over.
    std::this_thread::sleep_for(JobPacer::kInterval + std::chrono::milliseconds(2));
}

TEST(JobPacerTest, TickReadsTheClockOnlyAfterItsGrainOfStepsOrBytes)
{
    struct Case {
        const char* what;
        JobPacer::Grain grain;
        int ticks;
        std::int64_t bytesEach;
        bool answered;
    };
    // The interval has already passed, so only the grain decides. For example, 1 tick of 1000
    // bytes reaches the grain of {100, 1000}, while 2 ticks of 400 bytes (800) stay under it.
    const Case cases[] = {
        {"fewer steps than the grain", {4, 1000}, 3, 0, false},
        {"the grain's steps", {4, 1000}, 4, 0, true},
        {"one step over the grain's bytes", {100, 1000}, 1, 1000, true},
        {"steps and bytes under the grain", {100, 1000}, 2, 400, false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        JobPacer pacer(host, c.grain);
        letIntervalPass();
        for (int i = 1; i <= c.ticks; ++i) EXPECT_TRUE(pacer.tick(i, 10, c.bytesEach)) << c.what;
        // A turn both pumps the host and shows progress, so the two checks agree.
        EXPECT_EQ(host.pumped > 0, c.answered) << c.what;
        EXPECT_EQ(!host.progress.empty(), c.answered) << c.what;
    }
}

TEST(JobPacerTest, TheWindowAnswersOnlyOnceTheIntervalHasPassed)
{
    FakeHost host;
    JobPacer pacer(host);
    // The pacer was just created, so the interval has not passed and there is no pump.
    pacer.step(1, 4);
    EXPECT_EQ(host.pumped, 0);
    letIntervalPass();
    pacer.step(2, 4);
    EXPECT_EQ(host.pumped, 1);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{2, 4}}));
}

TEST(JobPacerTest, ProgressIsShownOnlyWhenItMoved)
{
    FakeHost host;
    JobPacer pacer(host);
    pacer.show(3, 9);
    // Pumping does not repeat progress that was already shown.
    pacer.pump();  // 3 of 9 again: not shown twice
    pacer.show(3, 9);
    pacer.show(5, 9);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{3, 9}, {5, 9}}));
    EXPECT_EQ(host.pumped, 1);
}

TEST(JobPacerTest, HugeTotalsAreScaledIntoTheProgressBarsRange)
{
    FakeHost host;
    JobPacer pacer(host);
    // 6 << 30 is larger than an int can hold, so show must scale both numbers. The test checks
    // that half stays half and that the total is positive.
    const std::int64_t total = std::int64_t{6} << 30;
    pacer.show(total / 2, total);
    ASSERT_EQ(host.progress.size(), 1u);
    EXPECT_GT(host.progress[0].second, 0);
    EXPECT_EQ(host.progress[0].first * 2, host.progress[0].second);
}

TEST(JobPacerTest, AStopIsSeenWhenTheClockIsRead)
{
    FakeHost host;
    JobPacer pacer(host, JobPacer::Grain{2, 1000});
    host.stop = true;
    // With a grain of 2, the first tick stays under the grain and does not see the stop. The
    // second tick reaches the grain and returns false.
    EXPECT_TRUE(pacer.tick(1, 10));
    EXPECT_FALSE(pacer.tick(2, 10));
    EXPECT_FALSE(pacer.pump());
    EXPECT_TRUE(pacer.stopRequested());
}

TEST(JobPacerTest, WorkBeforeATurnRunsOnlyWhenTheTurnIsDueAndMayEndTheJob)
{
    FakeHost host;
    JobPacer pacer(host, JobPacer::Grain{1, 1000});
    int before = 0;
    const auto count = [&before] {
        ++before;
        return true;
    };
    // The work passed to tick runs only when a turn is due, and just before it.
    EXPECT_TRUE(pacer.tick(1, 10, 0, count));  // the interval has not passed
    EXPECT_EQ(before, 0);
    EXPECT_EQ(host.pumped, 0);
    letIntervalPass();
    EXPECT_TRUE(pacer.tick(2, 10, 0, count));
    EXPECT_EQ(before, 1);
    EXPECT_EQ(host.pumped, 1);
    EXPECT_EQ(host.progress, (std::vector<std::pair<int, int>>{{2, 10}}));
    // Refused: the job ends there, and the window gets no turn.
    letIntervalPass();
    // When the work returns false, tick fails without pumping.
    EXPECT_FALSE(pacer.tick(3, 10, 0, [] { return false; }));
    EXPECT_EQ(host.pumped, 1);
}

TEST(JobPacerTest, APumpOnlyPacerShowsNoProgress)
{
    FakeHost host;
    // The cast picks the pump-only constructor, so there is nowhere to send progress.
    JobPacer pacer(static_cast<MessagePump&>(host));
    pacer.show(1, 2);
    EXPECT_TRUE(pacer.pump());
    EXPECT_EQ(host.pumped, 1);
    EXPECT_TRUE(host.progress.empty());
}

TEST(JobPacerTest, WaitingLetsTheWindowWorkUntilTheResultIsThere)
{
    FakeHost host;
    JobPacer pacer(host);
    std::promise<int> promise;
    std::future<int> result = promise.get_future();
    int turns = 0;
    std::thread worker([&promise] {
        // The worker delays for five intervals, so wait has to pump several times.
        std::this_thread::sleep_for(5 * JobPacer::kInterval);
        promise.set_value(7);
    });
    EXPECT_EQ(pacer.wait(result, [&turns] { ++turns; }), 7);
    worker.join();
    EXPECT_GE(host.pumped, 2);
    // The callback runs once for each turn the host gets.
    EXPECT_EQ(turns, host.pumped);
}

TEST(JobPacerTest, WithoutAWindowNothingIsPacedAndNothingStops)
{
    // A pacer with no host never pumps and never sees a stop.
    JobPacer pacer;
    pacer.step(1, 2);
    EXPECT_TRUE(pacer.tick(1, 2, 1 << 30));
    EXPECT_TRUE(pacer.pump());
    EXPECT_FALSE(pacer.stopRequested());
}

TEST(JobPacerTest, EveryIsDueAtMostOncePerPeriod)
{
    // due() is false right after construction. It is true once a period has passed, then false
    // again until the next period.
    JobPacer::Every every(JobPacer::kInterval);
    EXPECT_FALSE(every.due());
    letIntervalPass();
    EXPECT_TRUE(every.due());
    EXPECT_FALSE(every.due());
}

}  // namespace
