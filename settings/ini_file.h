#pragma once
// IniFile: a settings file in the INI form Qt's QSettings writes (IniFormat), read and written
// without Qt, so a program without a window shares the window's settings file.
//
// Sections hold keys in file order; a key outside any section belongs to [General]. Values are
// kept as written and unescaped on reading the way QSettings does it: quotes group, backslash
// escapes (\" \\ \n \t \r \0 \xHHHH ...), and a comma outside quotes makes a list, whose items are
// handed back joined by ",". Values are written back escaped the same way, so QSettings reads them
// as the same strings. Comments and lines that are not "key=value" are dropped, as QSettings drops
// them.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile {
public:
    // Reads the text of a file (UTF-8). Never fails: what cannot be read is left out.
    static IniFile parse(std::string_view text);
    // The file's text, sections in the order they were first seen or set.
    std::string text() const;

    // The value of key in section, unescaped; nothing when the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Sets (or adds) the key to a single string value, escaped as QSettings escapes it.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;  // key, value as written
    };
    Section* findSection(std::string_view name);
    const Section* findSection(std::string_view name) const;
    std::vector<Section> sections_;
};

// A value as QSettings writes a string: quoted when it holds "," ";" "=" or blanks at either end,
// escapes for quotes, backslashes and control characters.
std::string iniEscapedValue(std::string_view value);
// A written value as QSettings reads it: the items of a list joined by ",".
std::string iniUnescapedValue(std::string_view written);

// Whole-file read and write. readIniFile: false with a reason when the file exists but cannot be
// read (a missing file is an empty IniFile, true). writeIniFile writes a temporary file beside the
// target and renames it over the target, creating missing folders first.
bool readIniFile(const std::string& path, IniFile& file, std::string& reason);
bool writeIniFile(const std::string& path, const IniFile& file, std::string& reason);
