// 1,000 sequential GETs of a 100 KB GBK page from the local HTTPS test server: httpRequest
// against the curl command-line tool fetching the same addresses in one invocation (which keeps
// its connection). Each side runs three times, alternating; the better run of each is compared.

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "http/http_request.h"
#include "tests/support/server_process.h"

namespace {

// Starts the local test server, writes a curl config listing every page address, makes one untimed
// request, then runs three rounds that time the curl tool and then httpRequest. Each round keeps
// the lower time of each side, and the ok flag carries over all rounds. The ratio of the two best
// times is checked against Goal.
const int Requests = 1000;
const int Rounds = 3;
// Highest allowed ratio of httpRequest's best time to curl's best time.
const double Goal = 1.3;
const size_t PageBytes = 100 * 1024;

// The window's pump as the crawls see it, with nothing to dispatch.
class IdlePump : public MessagePump {
public:
    // Nothing to dispatch, so the timing holds only the requests themselves.
    void processPendingMessages() override {}
    void delayProcessingMessages(int) override {}
    bool stopRequested() const override { return false; }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string address(const ServerProcess& server, int i)
{
    return server.baseUrl() + "/page/" + std::to_string(i) + ".html";
}

double timeEngine(const ServerProcess& server, bool& ok)
{
    IdlePump pump;
    Bytes body;
    Text status;
    HttpRequestArgs args;
    args.pump = &pump;
    args.responseBytes = &body;
    args.statusText = &status;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Requests; ++i) {
        const Text page = httpRequest(address(server, i), args);
        // Any one wrong page in any round clears ok, and the body must be exactly PageBytes long.
        if (body.size() != PageBytes || page.empty() || status != "200 OK") ok = false;
    }
    return seconds(start);
}

double timeCurlTool(const std::string& config)
{
    const std::string command = "curl --silent --insecure --http1.1 --config " + config;
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double elapsed = seconds(start);
    // A nonzero exit from the tool gives -1, which main treats as failure.
    return rc == 0 ? elapsed : -1;
}

}  // namespace

int main()
{
    ServerProcess server("http/test_server.py");
    if (!server.running()) {
        std::fprintf(stderr, "test server did not start\n");
        return 1;
    }
    // The process id in the name keeps two runs at once from sharing one file.
    const std::string config = "/tmp/http_bench_urls_" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream out(config);
        // Each url line is paired with an output line, so curl drops every body instead of
        // printing it.
        for (int i = 0; i < Requests; ++i) out << "url = \"" << address(server, i) << "\"\noutput = \"/dev/null\"\n";
    }
    bool ok = true;
    httpRequest(address(server, 0));  // warm up both the server and the library
    // Starting at 1e9 means the first round's times always replace these.
    double best = 1e9, bestCurl = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const double curlTime = timeCurlTool(config);
        if (curlTime < 0) {
            std::fprintf(stderr, "the curl tool failed\n");
            std::remove(config.c_str());
            return 1;
        }
        const double engineTime = timeEngine(server, ok);
        std::printf("round %d: httpRequest %.3f s, curl tool %.3f s\n", round + 1, engineTime, curlTime);
        if (engineTime < best) best = engineTime;
        if (curlTime < bestCurl) bestCurl = curlTime;
    }
    std::remove(config.c_str());
    if (!ok) {
        std::fprintf(stderr, "httpRequest returned a wrong page\n");
        return 1;
    }
    // For example, 1.10 s against 1.00 s gives 1.10, within 1.3, so "met"; the exit code stays 0
    // either way.
    const double ratio = best / bestCurl;
    std::printf("%d GETs of a %zu-byte GBK page over HTTPS\n", Requests, PageBytes);
    std::printf("httpRequest:  %.3f s (%.2f ms per request)\n", best, best * 1000 / Requests);
    std::printf("curl tool:    %.3f s (%.2f ms per request)\n", bestCurl, bestCurl * 1000 / Requests);
    std::printf("ratio:        %.2f x (goal: within %.1f x) %s\n", ratio, Goal, ratio <= Goal ? "met" : "NOT met");
    return 0;
}
