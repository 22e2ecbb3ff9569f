#pragma once
// Where the data files live, for the window and the command line alike.
//
// The data directory is "data" beside the program when that can be created and written. An
// installed program's directory usually cannot be written, so the user's data folder for this
// program + "/data" is used then: $XDG_DATA_HOME/<program>/data, or
// ~/.local/share/<program>/data. Paths are UTF-8, without a trailing slash.

#include <string>

// Creates the directory and every missing parent. True when it exists afterwards; a failure is
// only this result, never a message.
bool ensureDirectory(const std::string& path);

// Where the data directory may be: an installed program keeps its data in the user's folder.
enum class DataPlace { besideProgramIfWritable, userData };

// The program's name in the user's data folder.
constexpr const char* kProgramDataName = "jobcollector";

// runDirectory + "/data" if it exists or can be created and a file can be created in it (and the
// place allows it); otherwise the user's data folder for programName + "/data", created if
// missing.
std::string chooseDataDirectory(const std::string& runDirectory, DataPlace place,
                                const std::string& programName = kProgramDataName);
