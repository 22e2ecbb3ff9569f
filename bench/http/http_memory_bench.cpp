// Peak memory of one request for a 60 MB body, against the body's size: with its length
// announced or not, kept as it came or converted from UTF-8, with and without the raw bytes
// asked for. Each case runs in a child process of its own, so each has its own peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Case {
    const char* what;
    std::string query;
    bool rawBytes;
};

// The peak growth of a child that makes the request, in kB; -1 when the request failed.
long measure(const ServerProcess& server, const Case& c)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long before = peakKilobytes();
        Bytes raw;
        Text status;
        HttpRequestArgs args;
        args.statusText = &status;
        if (c.rawBytes) args.responseBytes = &raw;
        const Text page = httpRequest(server.baseUrl() + "/stream?size=" + std::to_string(BodyBytes) + c.query, args);
        long growth = peakKilobytes() - before;
        if (status != "200 OK" || page.size() < BodyBytes / 2) growth = -1;
        if (write(pipeEnds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    long growth = -1;
    if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    close(pipeEnds[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    return growth;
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
        const long growth = measure(server, c);
        if (growth < 0) {
            std::fprintf(stderr, "%s: the request failed\n", c.what);
            return 1;
        }
        const double ratio = growth * 1024.0 / BodyBytes;
        // Asking for the raw bytes as well is asking for a second copy.
        const double goal = c.rawBytes ? Goal + 1 : Goal;
        met = met && ratio <= goal;
        std::printf("  %-48s %7.1f MB  %.2f x the body (goal: within %.1f x)\n", c.what, growth / 1024.0, ratio,
                    goal);
    }
    std::printf("%s\n", met ? "met" : "NOT met");
    return 0;
}
