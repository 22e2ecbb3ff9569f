/*
 * Runs a local nginx that serves one given page over TLS on a loopback port, so benchmarks can
 * crawl a real HTTPS site. The constructor writes the page into a fresh temporary directory and
 * calls start up to kStartAttempts times, each with a newly chosen port, stopping early once nginx
 * is known to be absent. start forks nginx in the foreground, then polls until nginx either exits
 * or accepts a connection. pid_ holds the running server or -1, failure_ holds the last reason,
 * and the destructor stops the server and deletes the directory.
 */
#include "bench/window/nginx_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartWait = std::chrono::seconds(5);

// A port that was free a moment ago.
int freePort()
{
    // Binding with port zero lets the kernel choose a free port, which getsockname reads back. The
    // socket is closed before nginx binds, so the port can be taken in between, which is why the
    // constructor retries.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

bool accepts(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string config(const std::string& dir, int port)
{
    // Every path nginx writes (pid, error log, temporary files) lies in dir, so no system
    // directory is needed. daemon off keeps nginx in the forked process, so pid_ is the master.
    // With an empty types block every file is served as text/html, and any path under /job/
    // returns posting.html.
    const std::string tls = std::string(JC_BENCH_TLS_DIR);
    return "worker_processes 1;\n"
           "daemon off;\n"
           "pid " +
           dir +
           "/nginx.pid;\n"
           "error_log " +
           dir +
           "/error.log warn;\n"
           "events { worker_connections 64; }\n"
           "http {\n"
           "  access_log off;\n"
           "  client_body_temp_path " +
           dir +
           "/client_body;\n"
           "  proxy_temp_path " +
           dir +
           "/proxy;\n"
           "  fastcgi_temp_path " +
           dir +
           "/fastcgi;\n"
           "  uwsgi_temp_path " +
           dir +
           "/uwsgi;\n"
           "  scgi_temp_path " +
           dir +
           "/scgi;\n"
           "  sendfile on;\n"
           "  tcp_nodelay on;\n"
           "  keepalive_timeout 120s;\n"
           "  keepalive_requests 1000000;\n"
           "  types { }\n"
           "  default_type text/html;\n"
           "  server {\n"
           "    listen 127.0.0.1:" +
           std::to_string(port) +
           " ssl;\n"
           "    ssl_certificate " +
           tls +
           "/cert.pem;\n"
           "    ssl_certificate_key " +
           tls +
           "/key.pem;\n"
           "    root " +
           dir +
           "/www;\n"
           "    location /job/ { try_files /posting.html =404; }\n"
           "  }\n"
           "}\n";
}

}  // namespace

NginxSite::NginxSite(const std::string& page)
{
    // The site's certificate is self-signed: the crawls, which check certificates, trust it
    // through the extra certificate file. A file the environment already names (many machines
    // name the system's bundle there) cannot hold it, so it is replaced.
    setenv("SSL_CERT_FILE", (std::string(JC_BENCH_TLS_DIR) + "/cert.pem").c_str(), 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/jc_nginx_XXXXXX";
    if (!mkdtemp(dir.data())) {
        failure_ = "no temporary directory";
        return;
    }
    dir_ = dir;
    // nginx's worker may run as another user: it must be able to read the page.
    chmod(dir_.c_str(), 0755);
    std::filesystem::create_directory(dir_ + "/www");
    std::ofstream(dir_ + "/www/posting.html", std::ios::binary) << page;
    // Another program may take the chosen port before nginx does: then try another one.
    for (int attempt = 0; attempt < kStartAttempts && !missing_; ++attempt) {
        if (start()) break;
    }
}

bool NginxSite::start()
{
    const int port = freePort();
    std::ofstream(dir_ + "/nginx.conf") << config(dir_, port);
    const std::string conf = dir_ + "/nginx.conf";
    const std::string errorLog = dir_ + "/error.log";
    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with this process, also when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Debian puts nginx in /usr/sbin, which is not on every user's path.
        for (const char* program : {"nginx", "/usr/sbin/nginx"}) {
            // execlp returns only when it fails, so the next name is tried. If both fail the child
            // exits with 127, which start reads as nginx not being installed.
            execlp(program, "nginx", "-q", "-p", dir_.c_str(), "-e", errorLog.c_str(), "-c", conf.c_str(),
                   static_cast<char*>(nullptr));
        }
        // _exit skips the atexit handlers and the stdio flushes the child inherited from the
        // parent.
        _exit(127);
    }
    if (pid_ < 0) {
        failure_ = "fork failed";
        return false;
    }
    // Polls every 20 ms for up to kStartWait. A child that has exited means a failed start, and
    // its error log goes into failure_.
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            missing_ = WIFEXITED(status) && WEXITSTATUS(status) == 127;
            failure_ = missing_ ? "nginx is not installed (scripts/install-deps.sh installs it)"
                                : "nginx ended at once: " + readFile(errorLog);
            return false;
        }
        if (accepts(port)) {
            port_ = port;
            failure_.clear();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child is reaped after the kill so it does not stay a zombie, and pid_ is reset so the
    // destructor does not signal it again.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    failure_ = "nginx did not listen in time: " + readFile(errorLog);
    return false;
}

NginxSite::~NginxSite()
{
    // Failed starts leave pid_ at -1, so this stops only a server that came up.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        // The error_code overload keeps remove_all from throwing inside the destructor.
        std::filesystem::remove_all(dir_, ignored);
    }
}

std::string NginxSite::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}
