#pragma once
// The folders the last exports went to, kept in the window's settings (section [exports]), so
// that start-up can remove what exports cut short (the program killed while writing) left there.
// Paths are UTF-8. The settings are QSettings' INI file of the program's name.

#include <string>
#include <vector>

// Remembers the folder of path (a file about to be written), newest first; the oldest beyond a
// few are forgotten.
void rememberExportFolder(const std::string& path);
// The remembered folders, newest first.
std::vector<std::string> rememberedExportFolders();
// Removes the leftover temporary files of writes cut short in every remembered folder.
void removeExportLeftovers();
