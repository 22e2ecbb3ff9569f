#pragma once
// A local HTTPS site served by nginx (Debian's package) for the window benchmarks: started with a
// configuration generated in a temporary directory, on 127.0.0.1, HTTP/1.1 with keep-alive and
// no limit on requests per connection. Every address below /job/ answers with the same page.
// The server goes when the object goes, or when this process ends.

#include <string>

class NginxSite {
public:
    // page: the body of every /job/... address, sent as "text/html" without a charset.
    explicit NginxSite(const std::string& page);
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    bool running() const { return port_ > 0; }
    // Why it did not start ("" when it runs).
    const std::string& failure() const { return failure_; }
    // "https://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;

private:
    bool start();

    std::string dir_;
    std::string failure_;
    bool missing_ = false;
    int pid_ = -1;
    int port_ = 0;
};
