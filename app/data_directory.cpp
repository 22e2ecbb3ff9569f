#include "app/data_directory.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "app/path_qstring.h"

namespace {

constexpr const char* kDataFolder = "/data";

// Only creating a file proves a directory writable: permission bits say nothing for root or on
// a read-only mount.
bool canCreateFileIn(const std::string& directory)
{
    QTemporaryFile probe(pathToQString(directory) + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open();
}

}  // namespace

bool ensureDirectory(const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::u8path(path);
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

std::string chooseDataDirectory(const std::string& runDirectory, DataPlace place)
{
    if (place == DataPlace::besideProgramIfWritable) {
        const std::string besideProgram = runDirectory + kDataFolder;
        if (ensureDirectory(besideProgram) && canCreateFileIn(besideProgram)) return besideProgram;
    }

    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    std::string fallback = qstringToPath(QDir::cleanPath(userData)) + kDataFolder;
    ensureDirectory(fallback);
    return fallback;
}

std::vector<DirectoryEntry> listPlainFiles(const std::string& directory)
{
    // The names are read as bytes: QDir leaves out names that are not valid in the locale's
    // encoding, and such a file must still be listed and opened by its own name.
    std::vector<DirectoryEntry> found;
    const std::string prefix = directory.empty() ? std::string() : directory + "/";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st;
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back({name, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))});
    }
    std::sort(found.begin(), found.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const int shown = a.shown.compare(b.shown);
        return shown != 0 ? shown < 0 : a.name < b.name;
    });
    return found;
}
