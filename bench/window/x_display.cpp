/*
 * Starts a private Xvfb server with an openbox window manager as child processes and reports how
 * much CPU time the server has used. The constructor runs startServer and then startWindowManager.
 * startServer forks Xvfb on a display number that has no lock file or socket, then reads back the
 * number Xvfb reports on a pipe. startWindowManager runs openbox on that display and polls xprop
 * until openbox owns the screen. A non-empty name_ marks success, failure_ otherwise holds the
 * reason, and the destructor stops whichever children still run.
 */
#include "bench/window/x_display.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Each of the two programs gets this long to come up before its start counts as failed.
constexpr auto kStartWait = std::chrono::seconds(10);

// Sends SIGTERM, blocks until the child is reaped, then sets pid to -1. A later call, such as the
// destructor after a failed start, therefore does nothing.
void stop(int& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// True while the child still runs; reaps it when it has ended.
bool stillRunning(int& pid)
{
    if (pid <= 0) return false;
    // With WNOHANG, waitpid returns 0 while the child runs and returns its pid only once it has
    // exited, reaping it at the same time.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

// A display number no server holds, away from the low numbers people pick by hand.
int firstFreeDisplay()
{
    // The start depends on the pid so that separate processes tend to probe different ranges. For
    // example, pid 4321 gives start 121 and scans 121 to 220.
    const int start = 100 + static_cast<int>(getpid() % 100);
    for (int n = start; n < start + 100; ++n) {
        // A number counts as taken when either its lock file or its socket exists.
        if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0 &&
            access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            return n;
    }
    // When all hundred numbers are taken, it falls back to start rather than failing here.
    return start;
}

}  // namespace

XDisplay::XDisplay()
{
    // The manager is tried only when the server started. If the manager fails, the server is
    // stopped and name_ cleared so running() is false, while failure_ keeps the manager's reason.
    if (startServer() && !startWindowManager()) {
        stop(serverPid_);
        name_.clear();
    }
}

XDisplay::~XDisplay()
{
    // The manager is stopped before the server it draws on. stop skips a child that never started
    // or was already reaped.
    stop(managerPid_);
    stop(serverPid_);
}

bool XDisplay::startServer()
{
    // Xvfb writes the display number into the pipe once it listens.
    int fds[2];
    if (pipe(fds) != 0) {
        failure_ = "no pipe";
        return false;
    }
    serverPid_ = fork();
    if (serverPid_ == 0) {
        // Child side: the kernel sends SIGTERM when the parent dies, so Xvfb does not outlive the
        // benchmark.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string display = ":" + std::to_string(firstFreeDisplay());
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        // Reached only if exec fails. The write end then closes with nothing written, and the
        // parent reads EOF.
        _exit(127);
    }
    // The parent drops its own write end so that read sees EOF once the child's copy is closed
    // too.
    close(fds[1]);
    if (serverPid_ < 0) {
        close(fds[0]);
        failure_ = "fork failed";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in 100 ms slices. On a timeout it checks whether Xvfb has died, so a dead server
        // ends the wait early.
        if (poll(&p, 1, 100) <= 0) {
            if (!stillRunning(serverPid_)) break;
            continue;
        }
        char c;
        // Reads one byte at a time until newline, EOF or error. For example, "123\n" gives number
        // "123" and name_ ":123".
        if (read(fds[0], &c, 1) != 1) break;
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    // An empty number covers every failure: EOF, a read error, a dead server or the deadline.
    if (number.empty()) {
        stop(serverPid_);
        failure_ = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    name_ = ":" + number;
    return true;
}

bool XDisplay::startWindowManager()
{
    managerPid_ = fork();
    if (managerPid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // DISPLAY is set only in the child's environment, not in this process.
        setenv("DISPLAY", name_.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (managerPid_ < 0) {
        failure_ = "fork failed";
        return false;
    }
    // openbox manages the screen once the root window names its check window.
    const std::string check =
        "xprop -display " + name_ + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
    const auto deadline = std::chrono::steady_clock::now() + kStartWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!stillRunning(managerPid_)) {
            failure_ = "openbox ended at once (is the openbox package installed?)";
            return false;
        }
        // system returns 0 only when grep -q found "window id". The check is retried every 50 ms
        // until the deadline.
        if (std::system(check.c_str()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop(managerPid_);
    failure_ = "openbox did not take the screen in time (xprop from x11-utils checks it)";
    return false;
}

double XDisplay::serverCpuSeconds() const
{
    if (serverPid_ <= 0) return 0;
    // An unreadable stat file leaves the text empty, so rfind finds nothing and the result is 0.
    std::ifstream in("/proc/" + std::to_string(serverPid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: state is the 3rd, utime the 14th and
    // stime the 15th of the whole line.
    const std::size_t close = all.rfind(')');
    // The last ')' is used because the command name inside the parentheses may itself contain ')'.
    if (close == std::string::npos) return 0;
    // Skipping ") " makes the first token the state, which is field 3 of the line; the loop
    // numbers tokens from there.
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    // Converts clock ticks to seconds. For example, 250 ticks at 100 ticks per second gives 2.5
    // seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
