#pragma once
// Where the data files live, and which of them the file list shows.
//
// The data directory is "data" beside the program when that can be created and written. An
// installed program's directory usually cannot be written, so the user's data location for this
// program + "/data" is used then. Paths are UTF-8, without a trailing slash.

#include <string>
#include <vector>

#include <QString>

// Creates the directory and every missing parent. True when it exists afterwards; a failure is
// only this result, never a message.
bool ensureDirectory(const std::string& path);

// Where the data directory may be: an installed program keeps its data in the user's folder.
enum class DataPlace { besideProgramIfWritable, userData };

// runDirectory + "/data" if it exists or can be created and a file can be created in it (and the
// place allows it); otherwise the per-user data location + "/data", created if missing.
std::string chooseDataDirectory(const std::string& runDirectory, DataPlace place);

// One file of a directory: its name's own bytes (which need not be valid UTF-8) and the name as
// shown (invalid bytes become U+FFFD).
struct DirectoryEntry {
    std::string name;
    QString shown;
};

// The plain files in the directory (symbolic links to plain files included), sorted by the name
// as shown, then by its bytes; directories and dot-files are left out. Nothing for a missing
// directory; "" means the current directory.
std::vector<DirectoryEntry> listPlainFiles(const std::string& directory);
