/*
 * Tests refusedSaveNameReason, which returns an empty reason for an accepted save name and
 * otherwise the first rule the name breaks, and dataFileName, which appends ".txt" unless the name
 * already ends with it. Refused names include forbidden path characters, control characters (tab,
 * newline, zero, 0x7f), a leading dot, a trailing dot or space, and reserved device names in any
 * letter case. A device name is refused when it is the part before the first dot, even with
 * trailing spaces ("aux .txt"). Longer or numbered variants such as console, com0 and com10, or a
 * device name after a dot, are accepted.
 */
#include "data/save_name.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_codec.h"

namespace {

struct NameCase {
    std::string name;    // UTF-8, as typed
    std::string reason;  // UTF-8; "" when the name is taken
};

// Printing a case as its quoted name lets a failing test show which name it was.
std::ostream& operator<<(std::ostream& os, const NameCase& c)
{
    return os << '"' << c.name << '"';
}

class SaveName : public testing::TestWithParam<NameCase> {};

TEST_P(SaveName, IsTakenOrRefusedWithItsReason)
{
    // The reason is converted with text::toUtf8 before it is compared with the UTF-8 expectation.
    EXPECT_EQ(text::toUtf8(refusedSaveNameReason(GetParam().name)), GetParam().reason);
}

// The shared tail of every forbidden-character reason; the reason opens with the offending
// character quoted.
const std::string kCharacters = "”（\\ / : * ? \" < > | 在Windows中不能用于文件名）";
// Follows the device name as typed, keeping its letter case, as with "Prn" and "LpT9".
const std::string kDevice = "”是Windows的保留设备名，不能用作文件名";

INSTANTIATE_TEST_SUITE_P(
    Taken, SaveName,
    testing::Values(NameCase{"java_clean", ""}, NameCase{"java_clean.txt", ""}, NameCase{"岗位 数据", ""},
                    NameCase{"a.b.c", ""}, NameCase{"a..b", ""}, NameCase{"console", ""}, NameCase{"com10", ""},
                    NameCase{"com0", ""}, NameCase{"lpt", ""}, NameCase{"nul_1", ""}, NameCase{"my con", ""},
                    NameCase{"x.con", ""}, NameCase{" leading blank", ""}, NameCase{"全角：冒号", ""},
                    NameCase{"数据表", ""}));

INSTANTIATE_TEST_SUITE_P(
    Refused, SaveName,
    testing::Values(NameCase{"", "没有输入文件名"}, NameCase{"a\\b", "文件名不能含有“\\" + kCharacters},
                    NameCase{"a/b", "文件名不能含有“/" + kCharacters}, NameCase{"a:b", "文件名不能含有“:" + kCharacters},
                    NameCase{"a*b", "文件名不能含有“*" + kCharacters}, NameCase{"a?b", "文件名不能含有“?" + kCharacters},
                    NameCase{"a\"b", "文件名不能含有“\"" + kCharacters},
                    NameCase{"a<b", "文件名不能含有“<" + kCharacters}, NameCase{"a>b", "文件名不能含有“>" + kCharacters},
                    NameCase{"a|b", "文件名不能含有“|" + kCharacters},
                    // The first one the name holds is named.
                    NameCase{"a*?:<>|\"b", "文件名不能含有“*" + kCharacters},
                    NameCase{"a\tb", "文件名不能含有控制字符或换行"}, NameCase{"a\nb", "文件名不能含有控制字符或换行"},
                    NameCase{std::string("a\0b", 3), "文件名不能含有控制字符或换行"},
                    NameCase{"a\x7f", "文件名不能含有控制字符或换行"}, NameCase{".hidden", "文件名不能以“.”开头"},
                    NameCase{".", "文件名不能以“.”开头"}, NameCase{"name.", "文件名不能以“.”结尾"},
                    NameCase{"name ", "文件名不能以空格结尾"}, NameCase{"CON", "“CON" + kDevice},
                    NameCase{"con", "“con" + kDevice}, NameCase{"Prn", "“Prn" + kDevice},
                    NameCase{"aux", "“aux" + kDevice}, NameCase{"NUL", "“NUL" + kDevice},
                    NameCase{"com1", "“com1" + kDevice}, NameCase{"COM9", "“COM9" + kDevice},
                    NameCase{"lpt1", "“lpt1" + kDevice}, NameCase{"LpT9", "“LpT9" + kDevice},
                    NameCase{"con.txt", "“con" + kDevice}, NameCase{"NUL.tar.gz", "“NUL" + kDevice},
                    NameCase{"aux .txt", "“aux" + kDevice}));

struct FileNameCase {
    std::string name;
    std::string file;
};

std::ostream& operator<<(std::ostream& os, const FileNameCase& c)
{
    return os << c.name << " -> " << c.file;
}

class DataFileName : public testing::TestWithParam<FileNameCase> {};

TEST_P(DataFileName, GetsTxtUnlessItEndsInIt)
{
    EXPECT_EQ(dataFileName(GetParam().name), GetParam().file);
}

// The ".txt" ending is matched in any letter case and only at the very end, so "a.txt.bak", "atxt"
// and "a.csv" all get one appended.
INSTANTIATE_TEST_SUITE_P(Names, DataFileName,
                         testing::Values(FileNameCase{"java_clean", "java_clean.txt"},
                                         FileNameCase{"java_clean.txt", "java_clean.txt"},
                                         FileNameCase{"java_clean.TXT", "java_clean.TXT"},
                                         FileNameCase{"a.Txt", "a.Txt"}, FileNameCase{"a.txt.bak", "a.txt.bak.txt"},
                                         FileNameCase{"atxt", "atxt.txt"}, FileNameCase{"a.csv", "a.csv.txt"},
                                         FileNameCase{"数据.txt", "数据.txt"}));

}  // namespace
