#pragma once
// JobSession: the one job the window runs at a time, and how it ends.
//
// Jobs run on the window's thread, one at a time: runJob refuses a job while another runs, so no
// job ever runs nested inside another. While a job runs it lets the window work through the
// session's message pump (processPendingMessages, delayProcessingMessages). The session is in
// exactly one state:
//   idle     no job runs;
//   running  a job runs;
//   stopping a job runs and was told to stop (the stop button): it ends at its next check, and
//            a pause it is in ends at once;
//   closing  a job runs and the window was closed meanwhile: the job is told to stop, and once it
//            has returned the session asks the window to close for good (closeDue), saving the
//            table first when the user chose to save.
// The window hears of every job's start and end (jobStarting, jobEnded) to disable and enable
// its controls. Other parts of the window hang their work on the hooks around jobs that change
// the table (tableJobStarting / tableJobEnded, e.g. an undo snapshot) and after a crawl
// (crawlEnded, e.g. a history of crawls).

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "host/message_pump.h"

class QEventLoop;

class JobSession : public QObject, public MessagePump {
    Q_OBJECT

public:
    // crawl: a list or detail crawl (changes the table, may be stopped); edit: a job that changes
    // the table otherwise (cleaning, 去重, clearing, loading a file); output: a job that writes
    // the table to a file of the user's choice and may be stopped (导出CSV, 导出Excel); other: a
    // job that only reads the table or none (saving, statistics, listing the data folder).
    enum class JobKind { crawl, edit, output, other };
    enum class State { idle, running, stopping, closing };

    explicit JobSession(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return state_; }
    bool jobRunning() const { return state_ != State::idle; }
    // The window was closed during the job; dialogs then answer at once, as cancelled.
    bool closing() const { return state_ == State::closing; }

    // Runs the job unless one is running already (then false, and the job is not run). A job's
    // exception ends it: jobFailed tells its reason, and the session goes on as after a return.
    bool runJob(JobKind kind, const std::function<void()>& job);
    // The stop button: the running job ends at its next check; a pause ends at once. Nothing
    // happens when no job runs.
    void requestStop();
    // The window closes while a job runs: stop it and close once it has returned (closeDue),
    // saving the table first when saveFirst. Nothing happens when no job runs.
    void closeWhenJobEnds(bool saveFirst);

    // MessagePump, for the running job.
    void processPendingMessages() override;
    void delayProcessingMessages(int ms) override;
    bool stopRequested() const override { return state_ == State::stopping || state_ == State::closing; }

signals:
    void jobStarting(JobSession::JobKind kind);
    // Before a job that changes the table (crawl or edit) and after it, also when it stopped or
    // failed.
    void tableJobStarting(JobSession::JobKind kind);
    void tableJobEnded(JobSession::JobKind kind);
    // After a list or detail crawl, also when it stopped.
    void crawlEnded();
    void jobEnded(JobSession::JobKind kind);
    void jobFailed(const QString& reason);
    // The job the window was closed during has returned: close now (save first when saveFirst).
    void closeDue(bool saveFirst);

private:
    void endPauses();

    State state_ = State::idle;
    bool saveBeforeClosing_ = false;
    std::vector<QEventLoop*> pauses_;
    QElapsedTimer lastPump_;  // when a job's ask last turned the event loop
};
