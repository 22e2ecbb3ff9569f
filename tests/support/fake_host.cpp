/*
 * Records each request a job makes and answers it from front-popped queues, where an empty queue
 * means cancel or No. A delay is logged and then runs one message pump, so onPump also fires
 * during pauses. gbk converts UTF-8 test literals into Text.
 */
#include "tests/support/fake_host.h"

#include "text/gbk_codec.h"

void FakeHost::processPendingMessages()
{
    ++pumped;
    // Runs after the count is raised, so a hook that sets stop sees pumped already counting this
    // pump.
    if (onPump) onPump(*this);
}

void FakeHost::delayProcessingMessages(int ms)
{
    delays.push_back(ms);
    processPendingMessages();
}

bool FakeHost::askText(const Text& prompt, Text& typed)
{
    inputPrompts.push_back(prompt);
    inputInitials.push_back(typed);
    // The prompt and initial text are recorded even when the answer is a cancel, and typed is then
    // left as it was.
    if (inputAnswers.empty()) return false;
    typed = inputAnswers.front();
    inputAnswers.pop_front();
    return true;
}

std::optional<std::string> FakeHost::chooseSaveFile(const Text& title, const Text& filter, const Text& defaultExtension)
{
    saveDialogs.push_back({title, filter, defaultExtension});
    if (dialogAnswers.empty()) return std::nullopt;
    std::string path = dialogAnswers.front();
    dialogAnswers.pop_front();
    return path;
}

bool FakeHost::askQuestion(const Text& question)
{
    questions.push_back(question);
    if (yesNoAnswers.empty()) return false;
    const bool yes = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return yes;
}

std::vector<std::string> FakeHost::logUtf8() const
{
    std::vector<std::string> lines;
    for (const Text& line : log) lines.push_back(text::toUtf8(line));
    return lines;
}

Text gbk(const std::string& utf8)
{
    return text::fromUtf8(utf8);
}
