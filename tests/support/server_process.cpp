/*
 * Runs a Python server script from the test source directory as a child process, with its stdout
 * piped back. The constructor reads the first line, "PORT <n>", to learn the port. The destructor
 * terminates and reaps the child. A failed pipe or fork leaves no child and the port unread.
 */
#include "tests/support/server_process.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string testSourceDir()
{
    return JC_TEST_SOURCE_DIR;
}

ServerProcess::ServerProcess(const std::string& script, const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0) return;
    const std::string path = testSourceDir() + "/" + script;
    // -u makes Python's stdout unbuffered, so the PORT line reaches the pipe as soon as it is
    // printed.
    std::vector<std::string> argv = {"python3", "-u", path};
    argv.insert(argv.end(), args.begin(), args.end());

    pid_ = fork();
    if (pid_ == 0) {
        // The server goes with the test process, also when that one crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // After dup2, stdout is the only write end in the child; both original descriptors are
        // closed.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execvp("python3", raw.data());
        // Reached only if exec fails. _exit skips the atexit handlers and stdio buffers copied
        // from the test process.
        _exit(127);
    }
    // The parent closes its write end, so the read loop sees end of file if the child dies before
    // printing a line.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        return;
    }
    // Read the first line: "PORT <n>".
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    // rfind with position 0 tests for the prefix; "PORT 8080" gives atoi("8080") = 8080.
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    close(out[0]);
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0) {
        // Waiting reaps the terminated child so it does not remain a zombie.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string ServerProcess::hostPort() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string ServerProcess::baseUrl(bool secure) const
{
    return std::string(secure ? "https://" : "http://") + hostPort();
}
