#pragma once
// ConsoleHost: the Host the jobs run in under jobcollector-cli.
//
// The log goes to standard output as UTF-8, one line per appendLog (a CR LF inside a line is a
// line break), the very texts the window's log shows. Progress is a bar on standard error when
// that is a terminal. Nothing ever waits for input: where the window would ask, the answer was
// given on the command line beforehand:
//   - a save dialog gets the path named by an option (setSaveTarget); a file already there is
//     replaced only with --force (setForce), otherwise the dialog is "cancelled" and the reason
//     kept;
//   - an input box gets the text set beforehand (setTypedText), or is cancelled;
//   - a yes/no question is answered yes only with --force, its question kept as the reason;
//   - a message box is kept, not shown: a command reads it to tell success from failure.
// A stop (Ctrl+C, SIGTERM) is a flag set from a signal handler: the running job ends at its next
// check, and pauses end at once.

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/progress_bar.h"
#include "data/job_table.h"
#include "history/history_recorder.h"
#include "host/host.h"

class ConsoleHost : public Host {
public:
    // stop: the flag the signal handlers set. out: where the log goes.
    ConsoleHost(const std::atomic<bool>& stop, std::string dataDirectory, std::string runDirectory,
                std::FILE* out = stdout, ProgressBar* bar = nullptr);

    void setKeyword(const Text& keyword) { keyword_ = keyword; }
    void setCrawlSettings(const CrawlSettings& settings) { settings_ = settings; }
    void setForce(bool force) { force_ = force; }
    void setSaveTarget(const std::string& path) { saveTarget_ = path; }
    void setTypedText(const std::optional<Text>& typed) { typed_ = typed; }
    // The crawls' events go to the recorder, their rows read from table (nullptr: nothing is
    // recorded). At the end of each crawl the host waits until its rows are written and logs
    // what the recorder has to say (the crawl's summary, a history not being written).
    void setHistory(HistoryRecorder* recorder, const JobTable* table)
    {
        history_ = recorder;
        historyTable_ = table;
    }
    // Pauses last at most this long (tests; -1: as long as asked).
    void setPauseLimitMs(int ms) { pauseLimitMs_ = ms; }

    // The messages the job showed, "" when none; the last one is what a failure says.
    const Text& lastMessage() const { return lastMessage_; }
    // Why the job was refused an answer (a file not replaced without --force), "" when it wasn't.
    const Text& refusal() const { return refusal_; }
    void clearMessages();

    // Host
    Text keyword() const override { return keyword_; }
    std::optional<std::string> chooseSaveFile(const Text& title, const Text& filter,
                                              const Text& defaultExtension) override;
    std::string runDirectory() const override { return runDirectory_; }
    std::string dataDirectory() const override { return dataDirectory_; }
    CrawlSettings crawlSettings() const override { return settings_; }
    void reportProgress(int done, int total) override;
    void processPendingMessages() override {}
    void delayProcessingMessages(int ms) override;
    bool stopRequested() const override { return stop_.load(std::memory_order_relaxed); }
    void crawlBegun(const Text& keyword, const std::string& regionCode) override;
    void rowsCollected(int firstRow, int count) override;
    void rowCompleted(int row) override;
    void crawlEnded(int pages) override;
    // Waits for the history's writes and logs what it has to say.
    void flushHistory();

protected:
    void writeLog(const Text& line) override;
    bool askText(const Text& prompt, Text& typed) override;
    void showMessage(const Text& message) override;
    bool askQuestion(const Text& question) override;

private:
    const std::atomic<bool>& stop_;
    std::string dataDirectory_;
    std::string runDirectory_;
    std::FILE* out_;
    ProgressBar* bar_;
    Text keyword_;
    CrawlSettings settings_;
    bool force_ = false;
    std::string saveTarget_;
    std::optional<Text> typed_;
    int pauseLimitMs_ = -1;
    Text lastMessage_;
    Text refusal_;
    HistoryRecorder* history_ = nullptr;
    const JobTable* historyTable_ = nullptr;
};
