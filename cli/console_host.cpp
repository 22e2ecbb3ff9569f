/*
 * Implements the Host callbacks for the command line. Log lines go to out_ as UTF-8, progress goes
 * to an optional ProgressBar, and every question is answered from values set beforehand. Messages
 * and refusals are kept in lastMessage_ and refusal_ for a command to read after the job, and
 * clearMessages empties both. Pauses sleep in short slices so a stop flag set from a signal
 * handler ends them promptly. History callbacks reach a HistoryRecorder only while setHistory has
 * given one, and flushHistory logs the recorder's log events.
 */
#include "cli/console_host.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

// A pause checks for a stop this often.
constexpr std::chrono::milliseconds kPauseSlice{20};

// Prefix of the refusal kept when the save target already exists, in the texts' own encoding.
const GbkLiteral kFileExists{"文件已存在（加 --force 覆盖）："};

}  // namespace

ConsoleHost::ConsoleHost(const std::atomic<bool>& stop, std::string dataDirectory, std::string runDirectory,
                         std::FILE* out, ProgressBar* bar)
    : stop_(stop), dataDirectory_(std::move(dataDirectory)), runDirectory_(std::move(runDirectory)), out_(out),
      bar_(bar)
{
}

void ConsoleHost::clearMessages()
{
    lastMessage_.clear();
    refusal_.clear();
}

void ConsoleHost::writeLog(const Text& line)
{
    std::string utf8 = text::toUtf8(line);
    // Drops the CR of each CR LF, leaving LF line breaks inside the line.
    for (std::size_t at = utf8.find("\r\n"); at != std::string::npos; at = utf8.find("\r\n", at)) utf8.erase(at, 1);
    utf8 += '\n';
    // The bar is cleared first so the log line is not printed over it.
    if (bar_) bar_->clear();
    std::fwrite(utf8.data(), 1, utf8.size(), out_);
    // A line at a time, also into a pipe or a file: whoever watches sees each as it comes.
    std::fflush(out_);
}

bool ConsoleHost::askText(const Text& prompt, Text& typed)
{
    (void)prompt;
    // Without typed text set beforehand, the input box counts as cancelled.
    if (!typed_) return false;
    typed = *typed_;
    return true;
}

void ConsoleHost::showMessage(const Text& message)
{
    lastMessage_ = message;
}

bool ConsoleHost::askQuestion(const Text& question)
{
    // Only --force answers yes. Otherwise the question is kept as the reason for the refusal.
    if (force_) return true;
    refusal_ = question;
    return false;
}

std::optional<std::string> ConsoleHost::chooseSaveFile(const Text& title, const Text& filter,
                                                       const Text& defaultExtension)
{
    (void)title;
    (void)filter;
    (void)defaultExtension;
    // With no target, the dialog is cancelled and refusal_ stays empty.
    if (saveTarget_.empty()) return std::nullopt;
    struct stat st;
    // An existing target without --force is refused, and the name is kept in the reason.
    if (!force_ && ::stat(saveTarget_.c_str(), &st) == 0) {
        refusal_ = kFileExists + text::fromUtf8(saveTarget_);
        return std::nullopt;
    }
    return saveTarget_;
}

void ConsoleHost::reportProgress(int done, int total)
{
    if (bar_) bar_->update(done, total);
}

void ConsoleHost::delayProcessingMessages(int ms)
{
    // A limit caps every pause; for example, limit 100 turns a 2000 ms pause into 100 ms. A
    // negative limit leaves pauses as asked.
    if (pauseLimitMs_ >= 0) ms = std::min(ms, pauseLimitMs_);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopRequested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        // Sleeps at most one slice at a time, and the loop returns as soon as a stop is seen, even
        // with time left.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPauseSlice));
    }
}

void ConsoleHost::crawlBegun(const Text& keyword, const std::string& regionCode)
{
    if (history_) history_->crawlBegun(keyword, regionCode);
}

void ConsoleHost::rowsCollected(int firstRow, int count)
{
    // Rows are forwarded only when both a recorder and its table are set.
    if (history_ && historyTable_) history_->rowsCollected(*historyTable_, firstRow, count);
}

void ConsoleHost::rowCompleted(int row)
{
    if (history_ && historyTable_) history_->rowCompleted(*historyTable_, row);
}

void ConsoleHost::crawlEnded(int pages)
{
    if (!history_) return;
    history_->crawlEnded(pages);
    // Flushing at each crawl's end logs that crawl's summary as soon as it finishes.
    flushHistory();
}

void ConsoleHost::flushHistory()
{
    if (!history_) return;
    // Waits for pending writes first. Only log events become log lines; any other kind is taken
    // and dropped.
    history_->waitUntilWritten();
    for (const HistoryEvent& e : history_->takeEvents()) {
        if (e.kind == HistoryEvent::Kind::Log) appendLog(e.logLine);
    }
}
