// The settings file read and written the way QSettings (IniFormat) reads and writes it.

#include <gtest/gtest.h>

#include <string>

#include "settings/ini_file.h"

namespace {

struct ValueCase {
    // Quotes and escapes here are part of the file text, not of the value.
    const char* written;   // as it stands after "key="
    const char* value;     // what QSettings hands back (a list's items joined by ",")
};

TEST(IniFile, ValuesAreReadAsQSettingsReadsThem)
{
    // Surrounding spaces are trimmed, but spaces inside quotes are kept. An unquoted list is
    // joined with "," and the space after each comma is dropped. Backslash escapes are undone,
    // including "\x" followed by hex digits, which gives one character. A leading "@@" reads as a
    // single "@".
    const ValueCase cases[] = {
        {"3000", "3000"},
        {"  3000  ", "3000"},
        {"120000,010000", "120000,010000"},        // a list, as an administrator writes it
        {"120000, 010000", "120000,010000"},       // a list, as QSettings writes one
        {"\"120000,010000\"", "120000,010000"},    // one string holding a comma, as QSettings writes it
        {"\"host=db port=5432\"", "host=db port=5432"},
        {"\"a\\\"b\\\\c\"", "a\"b\\c"},
        {"tab\\there", "tab\there"},
        {"\\x4e2d", "中"},
        {"\"  padded  \"", "  padded  "},
        {"@@at", "@at"},
        {"", ""},
        {"中文", "中文"},
    };
    for (const ValueCase& c : cases) {
        const IniFile file = IniFile::parse(std::string("[crawl]\nkey=") + c.written + "\n");
        EXPECT_EQ(file.value("crawl", "key").value_or("<none>"), c.value) << c.written;
    }
}

TEST(IniFile, EscapedValuesReadBackUnchanged)
{
    // Each of these values has to survive setValue, text and parse unchanged: separators,
    // surrounding spaces, quotes, backslashes, a newline, a leading "@" and the empty string.
    for (const char* value : {"plain", "a,b", "x;y", "k=v", " lead", "trail ", "q\"uote", "back\\slash", "line\nbreak",
                              "@at", "socks5://127.0.0.1:1080", "中文", ""}) {
        IniFile file;
        file.setValue("crawl", "key", value);
        const IniFile again = IniFile::parse(file.text());
        EXPECT_EQ(again.value("crawl", "key").value_or("<none>"), value) << file.text();
    }
    // A comma would otherwise make the value read back as a list, so it is quoted. Plain digits
    // stay bare.
    EXPECT_EQ(iniEscapedValue("120000,010000"), "\"120000,010000\"");
    EXPECT_EQ(iniEscapedValue("3000"), "3000");
}

TEST(IniFile, SectionsKeysAndOtherLines)
{
    // The lines end in CRLF. Keys before any section belong to "General", a comment line and a
    // line without "=" are skipped, and "%20" in a key reads as a space.
    const IniFile file = IniFile::parse(
        "top=1\r\n"
        "; a comment\r\n"
        "[crawl]\r\n"
        "retries=2\r\n"
        "not a key line\r\n"
        "retries=4\r\n"
        "[history]\r\n"
        "server=\r\n"
        "[view]\r\n"
        "some%20key=x\r\n");
    EXPECT_EQ(file.value("General", "top").value_or(""), "1");
    EXPECT_EQ(file.value("crawl", "retries").value_or(""), "4");  // the last one counts
    // An empty value is present, not missing.
    EXPECT_EQ(file.value("history", "server").value_or("<none>"), "");
    EXPECT_EQ(file.value("view", "some key").value_or(""), "x");
    EXPECT_FALSE(file.value("crawl", "proxy"));
    EXPECT_FALSE(file.value("nosection", "retries"));
}

TEST(IniFile, SettingKeepsTheOtherSectionsAndKeys)
{
    // setValue replaces an existing key in place, adds a section that is missing, and leaves every
    // other key as it was.
    IniFile file = IniFile::parse("[view]\nwidth=10\n[crawl]\nretries=2\nproxy=\n");
    file.setValue("crawl", "retries", "5");
    file.setValue("history", "server", "host=db");
    const IniFile again = IniFile::parse(file.text());
    EXPECT_EQ(again.value("view", "width").value_or(""), "10");
    EXPECT_EQ(again.value("crawl", "retries").value_or(""), "5");
    EXPECT_EQ(again.value("crawl", "proxy").value_or("<none>"), "");
    EXPECT_EQ(again.value("history", "server").value_or(""), "host=db");
}

}  // namespace
