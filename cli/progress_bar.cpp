/*
 * Draws a one-line progress bar on a stream, showing the count, percentage, rate and time left.
 * line builds the text from its arguments alone. update decides when to redraw and restarts the
 * timing when a new job begins. clear wipes the line with the erase-to-end sequence. Nothing is
 * drawn unless the bar was built as shown.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <string>

#include <unistd.h>

namespace {

// Redraws closer together than this are left out.
constexpr std::chrono::milliseconds kRedrawInterval{200};
constexpr int kBarWidth = 24;

std::string clockText(std::int64_t seconds)
{
    char text[32];
    // 3725 seconds gives "1:02:05"; 125 seconds gives "02:05".
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

}  // namespace

bool ProgressBar::isTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

std::string ProgressBar::line(std::int64_t done, std::int64_t total, double elapsedSeconds, int width)
{
    // done is held between 0 and total, and a negative total counts as 0, so the fraction stays
    // within 0 to 1; a total of 0 gives an empty bar at 0.0%.
    done = std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0));
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    const int filled = static_cast<int>(part * width);
    std::string text = "[";
    for (int i = 0; i < width; ++i) text += i < filled ? "#" : "\xc2\xb7";  // a middle dot
    text += "]";
    char figures[96];
    std::snprintf(figures, sizeof figures, "  %lld/%lld  %.1f%%", static_cast<long long>(done),
                  static_cast<long long>(total), part * 100.0);
    text += figures;
    // Rate and time left appear only after half a second and one step. Example: 400 of 1000 done
    // in 2 s is 200/s, and 600 / 200 + 0.5 truncates to 3, shown as "00:03".
    if (elapsedSeconds > 0.5 && done > 0) {
        const double rate = static_cast<double>(done) / elapsedSeconds;
        std::snprintf(figures, sizeof figures, rate >= 10 ? "  %.0f/s" : "  %.1f/s", rate);
        text += figures;
        const auto left = static_cast<std::int64_t>(static_cast<double>(total - done) / rate + 0.5);
        text += "  \xe5\x89\xa9\xe4\xbd\x99 " + clockText(left);  // 剩余
    }
    return text;
}

void ProgressBar::update(std::int64_t done, std::int64_t total)
{
    if (!shown_ || total <= 0) return;
    const Clock::time_point now = Clock::now();
    // A changed total or a count that went back starts a new job: its timing restarts and the
    // first update draws at once.
    if (total != total_ || done < lastDone_) {
        total_ = total;
        start_ = now;
        nextDraw_ = now;
    }
    lastDone_ = done;
    // Updates within 200 ms of the last draw are skipped, except when done reaches total, so the
    // final count is drawn.
    if (now < nextDraw_ && done < total) return;
    nextDraw_ = now + kRedrawInterval;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // "\r" to the line's start, the bar, then "\x1b[K" clears what a longer bar left behind.
    std::fprintf(out_, "\r%s\x1b[K", line(done, total, elapsed, kBarWidth).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressBar::clear()
{
    if (!drawn_) return;
    std::fputs("\r\x1b[K", out_);
    std::fflush(out_);
    drawn_ = false;
}
