#include "app/job_session.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// A job's asks to process events closer together than this are answered by one turn.
constexpr qint64 kPumpGapNs = 1000000;

constexpr const char* kUnknownFailure = "未知错误";

}  // namespace

bool JobSession::runJob(JobKind kind, const std::function<void()>& job)
{
    if (state_ != State::idle) return false;
    state_ = State::running;
    saveBeforeClosing_ = false;
    const bool changesTable = kind == JobKind::crawl || kind == JobKind::edit;
    emit jobStarting(kind);
    if (changesTable) emit tableJobStarting(kind);

    try {
        job();
    } catch (const std::exception& failure) {
        emit jobFailed(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        emit jobFailed(QString::fromUtf8(kUnknownFailure));
    }

    const bool close = state_ == State::closing;
    state_ = State::idle;
    if (changesTable) emit tableJobEnded(kind);
    if (kind == JobKind::crawl) emit crawlEnded();
    emit jobEnded(kind);
    if (close) emit closeDue(saveBeforeClosing_);
    return true;
}

void JobSession::requestStop()
{
    if (state_ != State::running) return;
    state_ = State::stopping;
    endPauses();
}

void JobSession::closeWhenJobEnds(bool saveFirst)
{
    if (state_ == State::idle) return;
    state_ = State::closing;
    saveBeforeClosing_ = saveBeforeClosing_ || saveFirst;
    endPauses();
}

void JobSession::endPauses()
{
    for (QEventLoop* pause : pauses_) pause->quit();
}

void JobSession::processPendingMessages()
{
    // Jobs ask often (a request asks once for every line of its response's header). A turn of
    // the event loop costs several microseconds even with nothing to do, so asks within
    // kPumpGapNs of the last turn wait for the next one: events wait a millisecond at most.
    if (lastPump_.isValid() && lastPump_.nsecsElapsed() < kPumpGapNs) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastPump_.start();
}

void JobSession::delayProcessingMessages(int ms)
{
    if (ms <= 0) return;
    QElapsedTimer clock;
    clock.start();
    QEventLoop pause;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &pause, &QEventLoop::quit);
    pauses_.push_back(&pause);
    // A timer may fire a little early: wait again for what is left.
    while (!stopRequested()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0) break;
        timer.start(static_cast<int>(left));
        pause.exec();
    }
    pauses_.erase(std::find(pauses_.begin(), pauses_.end(), &pause));
}
