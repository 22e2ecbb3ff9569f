// The job session: one job at a time, its states, the hooks around jobs, and closing during one;
// and the table document's save-or-drop question.

#include <stdexcept>
#include <string>
#include <vector>

#include <QTimer>

#include <gtest/gtest.h>

#include "app/job_session.h"
#include "app/table_document.h"

namespace {

using Kind = JobSession::JobKind;
using State = JobSession::State;

// Every signal of a session, in the order it came.
struct SessionEvents {
    // Each signal appends one tag to seen, so a test can check the whole order with one vector
    // compare; jobFailed carries its reason and closeDue shows whether a save was asked. The
    // lambdas capture this, so a session should not emit once these events are gone.
    explicit SessionEvents(JobSession& session)
    {
        QObject::connect(&session, &JobSession::jobStarting, [this](Kind) { seen.push_back("starting"); });
        QObject::connect(&session, &JobSession::tableJobStarting, [this](Kind) { seen.push_back("tableStarting"); });
        QObject::connect(&session, &JobSession::tableJobEnded, [this](Kind) { seen.push_back("tableEnded"); });
        QObject::connect(&session, &JobSession::crawlEnded, [this] { seen.push_back("crawlEnded"); });
        QObject::connect(&session, &JobSession::jobEnded, [this](Kind) { seen.push_back("ended"); });
        QObject::connect(&session, &JobSession::jobFailed,
                         [this](const QString& reason) { seen.push_back("failed:" + reason.toStdString()); });
        QObject::connect(&session, &JobSession::closeDue,
                         [this](bool save) { seen.push_back(save ? "closeDue:save" : "closeDue"); });
    }
    std::vector<std::string> seen;
};

TEST(JobSession, HooksAroundEachKindOfJob)
{
    // The crawl and edit kinds get the table hooks around the body, only crawl adds crawlEnded,
    // and other gets neither. The "job" tag marks where the body ran, so each hook is checked on
    // its side of it.
    const struct {
        Kind kind;
        std::vector<std::string> seen;
    } cases[] = {
        {Kind::crawl, {"starting", "tableStarting", "job", "tableEnded", "crawlEnded", "ended"}},
        {Kind::edit, {"starting", "tableStarting", "job", "tableEnded", "ended"}},
        {Kind::other, {"starting", "job", "ended"}},
    };
    for (const auto& c : cases) {
        JobSession session;
        SessionEvents events(session);
        EXPECT_TRUE(session.runJob(c.kind, [&] {
            events.seen.push_back("job");
            // The state is checked from inside the body, where it must read running; after runJob
            // returns it must be back to idle.
            EXPECT_EQ(session.state(), State::running);
        }));
        EXPECT_EQ(events.seen, c.seen) << static_cast<int>(c.kind);
        EXPECT_EQ(session.state(), State::idle);
    }
}

TEST(JobSession, OneJobAtATime)
{
    JobSession session;
    bool innerRan = false;
    bool refused = false;
    // A runJob called while another job runs returns false and never calls its body; the outer
    // call's result is not checked here.
    session.runJob(Kind::other, [&] { refused = !session.runJob(Kind::other, [&] { innerRan = true; }); });
    EXPECT_TRUE(refused);
    EXPECT_FALSE(innerRan);
    // Once the outer job has returned, a new job is accepted, so the refused nested call left no
    // trace.
    EXPECT_TRUE(session.runJob(Kind::other, [] {}));
}

TEST(JobSession, StopEndsAPauseAndLastsForThatJobOnly)
{
    JobSession session;
    session.requestStop();  // no job: nothing to stop
    EXPECT_EQ(session.state(), State::idle);
    bool stopped = false;
    session.runJob(Kind::crawl, [&] {
        EXPECT_FALSE(session.stopRequested());
        // The stop is queued with zero delay, so it can only arrive while delayProcessingMessages
        // pumps events. The 60000 ms pause must then end with the stop seen and the state moved to
        // stopping.
        QTimer::singleShot(0, &session, [&] { session.requestStop(); });
        session.delayProcessingMessages(60000);
        stopped = session.stopRequested() && session.state() == State::stopping;
    });
    EXPECT_TRUE(stopped);
    // The stop flag is cleared once runJob returns, so the next job starts without it.
    EXPECT_FALSE(session.stopRequested());
    session.runJob(Kind::other, [&] { EXPECT_FALSE(session.stopRequested()); });
}

TEST(JobSession, ClosingDuringAJobClosesOnceItReturns)
{
    for (const bool save : {false, true}) {
        JobSession session;
        SessionEvents events(session);
        session.closeWhenJobEnds(save);  // no job: nothing to wait for
        EXPECT_EQ(session.state(), State::idle);
        // Inside the job the close is asked after a stop, and a second stop follows; both flags
        // must hold together.
        session.runJob(Kind::crawl, [&] {
            session.requestStop();
            session.closeWhenJobEnds(save);
            session.requestStop();  // a stop on the way out keeps the close
            EXPECT_TRUE(session.closing());
            EXPECT_TRUE(session.stopRequested());
            events.seen.push_back("job");
        });
        // closeDue comes once and last, after ended, and carries the save flag that was passed in.
        // The close asked before the job emitted nothing, because the list starts with "starting".
        const std::vector<std::string> expected{"starting",   "tableStarting", "job", "tableEnded",
                                                "crawlEnded", "ended",         save ? "closeDue:save" : "closeDue"};
        EXPECT_EQ(events.seen, expected);
        EXPECT_EQ(session.state(), State::idle);
    }
}

TEST(JobSession, AFailingJobIsReportedAndTheSessionGoesOn)
{
    JobSession session;
    SessionEvents events(session);
    // runJob catches the thrown exception and reports its message through jobFailed, and ended
    // still follows. The other kind has no table hooks, so the list holds only these three.
    session.runJob(Kind::other, [] { throw std::runtime_error("磁盘已满"); });
    EXPECT_EQ(events.seen, (std::vector<std::string>{"starting", "failed:磁盘已满", "ended"}));
    EXPECT_EQ(session.state(), State::idle);
}

// Returns the scripted answer and save result and counts each call, so a test can tell whether the
// document asked or saved. The answer defaults to cancel.
struct ScriptedQuestion : UnsavedChangesQuestion {
    UnsavedAnswer askAboutUnsavedChanges() override
    {
        ++asked;
        return answer;
    }
    bool saveDocument() override
    {
        ++saves;
        return saveSucceeds;
    }
    UnsavedAnswer answer = UnsavedAnswer::cancel;
    bool saveSucceeds = true;
    int asked = 0;
    int saves = 0;
};

TEST(TableDocument, MayDropAsksOnlyAboutUnsavedChanges)
{
    // An unchanged document may drop without asking. A changed one asks once: discard allows the
    // drop, cancel refuses it, and save calls saveDocument once and allows the drop only if the
    // save succeeds.
    const struct {
        bool changed;
        UnsavedAnswer answer;
        bool saveSucceeds;
        bool mayDrop;
        int asked;
        int saves;
    } cases[] = {
        {false, UnsavedAnswer::cancel, true, true, 0, 0},   {true, UnsavedAnswer::discard, true, true, 1, 0},
        {true, UnsavedAnswer::cancel, true, false, 1, 0},   {true, UnsavedAnswer::save, true, true, 1, 1},
        {true, UnsavedAnswer::save, false, false, 1, 1},
    };
    for (const auto& c : cases) {
        ScriptedQuestion question;
        question.answer = c.answer;
        question.saveSucceeds = c.saveSucceeds;
        TableDocument document(question);
        if (c.changed) document.markChanged();
        EXPECT_EQ(document.mayDrop(), c.mayDrop);
        EXPECT_EQ(question.asked, c.asked);
        EXPECT_EQ(question.saves, c.saves);
    }
}

TEST(TableDocument, TheUnsavedMarkAndTheSource)
{
    ScriptedQuestion question;
    TableDocument document(question);
    EXPECT_FALSE(document.unsaved());
    EXPECT_EQ(document.source(), "");
    // markChanged returns true only when it sets the mark, and false when the document was already
    // marked.
    EXPECT_TRUE(document.markChanged());
    EXPECT_FALSE(document.markChanged());  // already marked
    // Marking the document as a file clears the unsaved mark and sets the source to the given
    // name.
    document.markIsFile("本周.txt");
    EXPECT_FALSE(document.unsaved());
    EXPECT_EQ(document.source(), "本周.txt");
}

}  // namespace
