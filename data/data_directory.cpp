/*
 * Picks and creates the folder where the program keeps its data. When the place allows it,
 * chooseDataDirectory first tries runDirectory + "/data" and accepts it only if ensureDirectory
 * leaves a directory there and a probe file can be created in it. Otherwise it builds a path under
 * the user's data folder, taken from XDG_DATA_HOME, HOME or the password entry, then adds the
 * program name and "/data", normalizes the result and creates it.
 */
#include "data/data_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

constexpr const char* kDataFolder = "/data";

// Only creating a file proves a directory writable: permission bits say nothing for root or on
// a read-only mount.
bool canCreateFileIn(const std::string& directory)
{
    std::string probe = directory + "/.write-probe-XXXXXX";
    // mkstemp fills in the XXXXXX in place, so probe must be writable; the file is removed at
    // once, so only whether it could be created counts.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

// The user's data folder ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share).
std::string userDataHome()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
    return homeDirectory() + "/.local/share";
}

std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool ensureDirectory(const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::u8path(path);
    std::filesystem::create_directories(p, ec);
    // A failure of create_directories is not checked; the result is whether a directory exists
    // afterwards, so one that was already there also counts.
    return std::filesystem::is_directory(p, ec);
}

std::string chooseDataDirectory(const std::string& runDirectory, DataPlace place, const std::string& programName)
{
    if (place == DataPlace::besideProgramIfWritable) {
        const std::string besideProgram = runDirectory + kDataFolder;
        if (ensureDirectory(besideProgram) && canCreateFileIn(besideProgram)) return besideProgram;
    }
    // For example, XDG_DATA_HOME "/x/" and programName "jobcollector" give "/x/jobcollector/data".
    const std::string fallback =
        std::filesystem::u8path(withoutTrailingSlashes(userDataHome()) + "/" + programName).lexically_normal().u8string() +
        kDataFolder;
    // The fallback is returned whether or not creating it succeeded.
    ensureDirectory(fallback);
    return fallback;
}
