/*
 * Starts site_server.py as a child process and reads back, from a temporary file it is given with
 * --requests, the request lines it has received. The constructor creates the file first so that
 * its path can go into the server's arguments. requests() parses the whole file on each call and
 * clearRequests() empties it, so this file is the only state shared with the server. The
 * destructor stops the server before it deletes the file.
 */
#include "tests/crawler/local_site.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

std::string uniqueRequestsFile()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/crawler_site_XXXXXX";
    // mkstemp replaces the trailing XXXXXX in place and creates the file, which keeps the name
    // unique; only the name is kept, so the descriptor is closed at once.
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return path;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentDecode(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Example: "C%23" decodes to "C#", while a '%' without two hex digits after it, as in
        // "50%" or "%zz", is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

namespace {

std::vector<std::string> serverArguments(const std::string& requestsFile, const std::string& certificate)
{
    std::vector<std::string> args{"--requests", requestsFile};
    if (!certificate.empty()) args.insert(args.end(), {"--cert", certificate});
    return args;
}

}  // namespace

LocalSite::LocalSite(const std::string& certificate)
    : requestsFile_(uniqueRequestsFile()),
      server_(std::make_unique<ServerProcess>("crawler/site_server.py", serverArguments(requestsFile_, certificate)))
{
}

LocalSite::~LocalSite()
{
    // The server is stopped before its file is removed.
    server_.reset();
    std::remove(requestsFile_.c_str());
}

std::vector<std::string> LocalSite::requests() const
{
    std::vector<std::string> targets;
    std::ifstream in(requestsFile_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // "GET <target> HTTP/1.1"
        const std::size_t first = line.find(' ');
        const std::size_t last = line.rfind(' ');
        // A line with fewer than two spaces has no target between them and is skipped.
        if (first == std::string::npos || last <= first) continue;
        targets.push_back(percentDecode(line.substr(first + 1, last - first - 1)));
    }
    return targets;
}

void LocalSite::clearRequests()
{
    std::ofstream(requestsFile_, std::ios::binary | std::ios::trunc);
}
