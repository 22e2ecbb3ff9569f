#include "bench/window/window_bench_util.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <malloc.h>

Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

std::string formatSpread(const Spread& s, const char* format)
{
    char part[64];
    std::string out;
    for (double v : {s.min, s.median, s.max}) {
        std::snprintf(part, sizeof part, format, v);
        if (!out.empty()) out += " / ";
        out += part;
    }
    return out;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

StallMeter::StallMeter()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &StallMeter::tick);
}

void StallMeter::start()
{
    longestGapNs_ = 0;
    clock_.start();
    lastNs_ = clock_.nsecsElapsed();
    timer_.start();
}

void StallMeter::stop()
{
    timer_.stop();
    // The time since the last tick counts too: the loop may have stalled right up to the end.
    tick();
}

void StallMeter::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    longestGapNs_ = std::max(longestGapNs_, now - lastNs_);
    lastNs_ = now;
}

namespace {

// A "Vm...:  <n> kB" line of /proc/self/status, in bytes.
std::size_t statusBytes(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() && line[field.size()] == ':') {
            return std::stoull(line.substr(field.size() + 1)) * 1024;
        }
    }
    return 0;
}

}  // namespace

std::size_t residentBytes()
{
    return statusBytes("VmRSS");
}

std::size_t peakResidentBytes()
{
    return statusBytes("VmHWM");
}

void resetPeakResident()
{
    // Memory freed earlier in the run goes back to the system first, or a job reusing it would
    // seem to need nothing.
    malloc_trim(0);
    // Linux: "5" sets the peak resident set back to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}
