#pragma once
// A Host without a window, for running jobs in tests. It records what the job asked of it and
// answers from scripted values. Pauses are recorded, not slept.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

class FakeHost : public Host {
public:
    // Log lines as given (GBK), without the "\r\n" the window adds.
    std::vector<Text> log;
    // The keyword box's text (GBK).
    Text keywordText = "java";
    // Scripted input-box answers: each use takes the front one; an empty queue means cancel.
    std::deque<Text> inputAnswers;
    // What each input box's field started with.
    std::vector<Text> inputInitials;
    std::vector<Text> inputPrompts;
    std::vector<Text> messages;
    // The save dialog: each use records what it was asked with and takes the front answer (a
    // path) as confirmed; an empty queue means cancel.
    struct SaveDialogUse {
        Text title;
        Text filter;
        Text defaultExtension;
    };
    std::vector<SaveDialogUse> saveDialogs;
    std::deque<std::string> dialogAnswers;
    // Yes/No questions: each use records the question and takes the front answer; an empty queue
    // means No.
    std::vector<Text> questions;
    std::deque<bool> yesNoAnswers;
    std::string runDir = ".";
    std::string dataDir = "./data";
    // Every pause asked for, in ms.
    std::vector<int> delays;
    int pumped = 0;
    bool stop = false;
    std::vector<std::pair<int, int>> progress;
    // Every status line reported, "" when the job cleared it.
    std::vector<Text> statuses;
    // Called on every processPendingMessages / delay, e.g. to press "stop" at a chosen moment.
    std::function<void(FakeHost&)> onPump;

    void processPendingMessages() override;
    void delayProcessingMessages(int ms) override;
    bool stopRequested() const override { return stop; }
    Text keyword() const override { return keywordText; }
    std::optional<std::string> chooseSaveFile(const Text& title, const Text& filter,
                                              const Text& defaultExtension) override;
    std::string runDirectory() const override { return runDir; }
    std::string dataDirectory() const override { return dataDir; }
    void reportProgress(int done, int total) override { progress.emplace_back(done, total); }
    void reportStatus(const Text& status) override { statuses.push_back(status); }

    // The log as UTF-8 lines, for readable assertions.
    std::vector<std::string> logUtf8() const;

protected:
    void writeLog(const Text& line) override { log.push_back(line); }
    bool askText(const Text& prompt, Text& typed) override;
    void showMessage(const Text& message) override { messages.push_back(message); }
    bool askQuestion(const Text& question) override;
};

// "..." (UTF-8 source text) as GBK, for literals in tests.
Text gbk(const std::string& utf8);
