#pragma once
// An X display of the benchmark's own: Xvfb on a display number nobody holds, with openbox
// managing its windows, so the window is painted, decorated and focused as on a desktop. Both
// programs go when the object goes, or when this process ends.

#include <string>

class XDisplay {
public:
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool running() const { return !name_.empty(); }
    // Why it did not start ("" when it runs).
    const std::string& failure() const { return failure_; }
    // ":<number>", for DISPLAY.
    const std::string& name() const { return name_; }
    // CPU seconds the X server has used so far (user and system).
    double serverCpuSeconds() const;

private:
    bool startServer();
    bool startWindowManager();

    std::string name_;
    std::string failure_;
    int serverPid_ = -1;
    int managerPid_ = -1;
};
