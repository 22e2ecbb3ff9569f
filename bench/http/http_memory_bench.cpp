// Peak memory of one request for a 60 MB body, against the body's size: with its length
// announced or not, kept as it came or converted from UTF-8, with and without the raw bytes
// asked for. Each case runs in a child process of its own, so each has its own peak. Also
// prints the longest time the window's pump was not called during the request.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "http/http_request.h"
#include "tests/support/server_process.h"

namespace {

const size_t BodyBytes = 60u * 1000 * 1000;
const double Goal = 2.2;  // peak growth within about twice the body

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A pump that notes the longest gap between two of its calls.
class GapPump : public MessagePump {
public:
    void processPendingMessages() override
    {
        const auto now = std::chrono::steady_clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
        if (gap > longestMs) longestMs = gap;
        last_ = now;
    }
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
    double longestMs = 0;

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct Figures {
    long growthKb = -1;  // -1 when the request failed
    double longestGapMs = 0;
};

struct Case {
    const char* what;
    std::string query;
    bool rawBytes;
};

// The peak growth of a child that makes the request, and the longest gap between pump calls.
Figures measure(const ServerProcess& server, const Case& c)
{
    Figures figures;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return figures;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long before = peakKilobytes();
        Bytes raw;
        Text status;
        GapPump pump;
        HttpRequestArgs args;
        args.statusText = &status;
        args.pump = &pump;
        if (c.rawBytes) args.responseBytes = &raw;
        const Text page = httpRequest(server.baseUrl() + "/stream?size=" + std::to_string(BodyBytes) + c.query, args);
        Figures measured;
        measured.growthKb = peakKilobytes() - before;
        measured.longestGapMs = pump.longestMs;
        if (status != "200 OK" || page.size() < BodyBytes / 2) measured.growthKb = -1;
        if (write(pipeEnds[1], &measured, sizeof measured) != sizeof measured) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures = Figures();
    close(pipeEnds[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    return figures;
}

}  // namespace

int main()
{
    ServerProcess server("http/test_server.py");
    if (!server.running()) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    const Case cases[] = {
        {"length announced", "&length=1", false},
        {"length not announced", "", false},
        {"length not announced, raw bytes asked for too", "", true},
        {"converted from UTF-8, length announced", "&length=1&charset=utf-8", false},
        {"converted from UTF-8, length not announced", "&charset=utf-8", false},
    };
    bool met = true;
    std::printf("peak memory growth of one request for a %zu-byte body:\n", BodyBytes);
    for (const Case& c : cases) {
        const Figures figures = measure(server, c);
        const long growth = figures.growthKb;
        if (growth < 0) {
            std::fprintf(stderr, "%s: the request failed\n", c.what);
            return 1;
        }
        const double ratio = growth * 1024.0 / BodyBytes;
        // Asking for the raw bytes as well is asking for a second copy.
        const double goal = c.rawBytes ? Goal + 1 : Goal;
        met = met && ratio <= goal;
        std::printf("  %-48s %7.1f MB  %.2f x the body (goal: within %.1f x), longest pump gap %.0f ms\n", c.what,
                    growth / 1024.0, ratio, goal, figures.longestGapMs);
    }
    std::printf("%s\n", met ? "met" : "NOT met");
    return 0;
}
