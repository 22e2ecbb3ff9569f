/*
 * Keeps a most-recent-first list of up to five export folders in the program's user INI settings
 * under one key. Start-up then passes each remembered folder to removeLeftoverTemporaryFiles.
 */
#include "app/export_folders.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

#include "app/path_qstring.h"
#include "data/file_io.h"

namespace {

constexpr const char* kFoldersKey = "exports/folders";
// Enough for the places a person exports to; each is listed once at start-up.
constexpr int kRememberedFolders = 5;

// Uses the application name as both organisation and application, in user scope.
QSettings windowSettings()
{
    const QString name = QCoreApplication::applicationName();
    return QSettings(QSettings::IniFormat, QSettings::UserScope, name, name);
}

}  // namespace

void rememberExportFolder(const std::string& path)
{
    // A path without a slash remembers nothing. "/home/a/out.csv" gives "/home/a", and "/out.csv"
    // gives "/".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const QString folder = pathToQString(slash == 0 ? std::string("/") : path.substr(0, slash));
    QSettings settings = windowSettings();
    QStringList folders = settings.value(QLatin1String(kFoldersKey)).toStringList();
    // Removing and then prepending moves a repeated folder to the front, so the list has no
    // duplicates.
    folders.removeAll(folder);
    folders.prepend(folder);
    while (folders.size() > kRememberedFolders) folders.removeLast();
    settings.setValue(QLatin1String(kFoldersKey), folders);
}

std::vector<std::string> rememberedExportFolders()
{
    std::vector<std::string> folders;
    for (const QString& folder : windowSettings().value(QLatin1String(kFoldersKey)).toStringList())
        folders.push_back(qstringToPath(folder));
    return folders;
}

void removeExportLeftovers()
{
    // Folders are handled newest first.
    for (const std::string& folder : rememberedExportFolders()) removeLeftoverTemporaryFiles(folder);
}
