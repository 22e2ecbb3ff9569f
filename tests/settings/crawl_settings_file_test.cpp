// The crawl choices in the settings file: read, clamped, written back, and the region table.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/crawl_settings_file.h"
#include "settings/search_regions.h"
#include "tests/support/fake_host.h"

namespace {

// Each test works in its own folder, named by process id and test name, so concurrent or repeated
// runs do not share files. path_ lies inside a subfolder that does not exist until writeFile makes
// it.
class CrawlSettingsFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("jc_settings_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that stopped before TearDown, so a test that
        // expects no file really finds none.
        std::filesystem::remove_all(folder_);
        path_ = (folder_ / "jobcollector" / "jobcollector.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void writeFile(const std::string& text)
    {
        // SetUp only removed the folders, so the parent folders have to be created before the
        // first write.
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any read.
        std::ofstream(path_, std::ios::binary) << text;
    }
    std::string readFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        // Reads the whole file byte for byte, so quoting and unknown lines can be searched for as
        // written.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
    std::string path_;
};

// Compares the nine listed fields against a default-constructed CrawlSettings. Fields that are not
// listed here are not checked.
void expectDefaults(const CrawlSettings& s)
{
    const CrawlSettings d;
    EXPECT_EQ(s.regions, d.regions);
    EXPECT_EQ(s.maxPages, d.maxPages);
    EXPECT_EQ(s.listDelayMs, d.listDelayMs);
    EXPECT_EQ(s.detailDelayMs, d.detailDelayMs);
    EXPECT_EQ(s.detailConcurrency, d.detailConcurrency);
    EXPECT_EQ(s.retries, d.retries);
    EXPECT_EQ(s.proxy, d.proxy);
    EXPECT_EQ(s.ignoreCertificateErrors, d.ignoreCertificateErrors);
    EXPECT_EQ(s.historyServer, d.historyServer);
}

// With no file, readCrawlSettings returns the defaults instead of failing. The literal values pin
// the first-run choices, so a change to the defaults is noticed here.
TEST_F(CrawlSettingsFileTest, MissingFileGivesTheFirstRunChoices)
{
    const CrawlSettings s = readCrawlSettings(path_);
    expectDefaults(s);
    EXPECT_EQ(s.regions, std::vector<std::string>{"120000"});
    EXPECT_EQ(s.listDelayMs, 3000);
    EXPECT_EQ(s.retries, 3);
    EXPECT_FALSE(s.ignoreCertificateErrors);
}

TEST_F(CrawlSettingsFileTest, AFileAnAdministratorWroteIsRead)
{
    // Written by hand: list items may have a space after the comma, and the quoted history server
    // loses its quotes when read.
    writeFile(
        "[crawl]\n"
        "regions=010000, 020000,120000\n"
        "maxPages=5\n"
        "listDelayMs=1500\n"
        "detailDelayMs=200\n"
        "detailConcurrency=3\n"
        "retries=1\n"
        "proxy=socks5://127.0.0.1:1080\n"
        "ignoreCertificateErrors=true\n"
        "[history]\n"
        "server=\"host=db dbname=jobs\"\n");
    // Values from both sections, [crawl] and [history], land in the one CrawlSettings.
    const CrawlSettings s = readCrawlSettings(path_);
    EXPECT_EQ(s.regions, (std::vector<std::string>{"010000", "020000", "120000"}));
    EXPECT_EQ(s.maxPages, 5);
    EXPECT_EQ(s.listDelayMs, 1500);
    EXPECT_EQ(s.detailDelayMs, 200);
    EXPECT_EQ(s.detailConcurrency, 3);
    EXPECT_EQ(s.retries, 1);
    EXPECT_EQ(s.proxy, "socks5://127.0.0.1:1080");
    EXPECT_TRUE(s.ignoreCertificateErrors);
    EXPECT_EQ(s.historyServer, "host=db dbname=jobs");
}

TEST_F(CrawlSettingsFileTest, ValuesOutsideTheirRangesAreBroughtIn)
{
    struct Case {
        const char* lines;
        void (*check)(const CrawlSettings&);
    };
    // The delay floors show here: listDelayMs=10 is raised to 1000, while a negative detailDelayMs
    // becomes 0.
    const Case cases[] = {
        {"listDelayMs=10\ndetailDelayMs=-5\n", [](const CrawlSettings& s) {
             EXPECT_EQ(s.listDelayMs, 1000);
             EXPECT_EQ(s.detailDelayMs, 0);
         }},
        {"detailConcurrency=9\nretries=99\nmaxPages=-1\n", [](const CrawlSettings& s) {
             // detailConcurrency is held to 1..4, retries to 0..5, and a negative maxPages becomes
             // 0. Among the later cases, unknown region codes are dropped and duplicates are
             // merged. When no region is left, the default list returns. A proxy without a scheme,
             // or with ftp, is emptied, but an upper-case HTTP scheme is kept.
             EXPECT_EQ(s.detailConcurrency, 4);
             EXPECT_EQ(s.retries, 5);
             EXPECT_EQ(s.maxPages, 0);
         }},
        {"detailConcurrency=0\nretries=-2\n", [](const CrawlSettings& s) {
             EXPECT_EQ(s.detailConcurrency, 1);
             EXPECT_EQ(s.retries, 0);
         }},
        {"regions=999999,abc\n", [](const CrawlSettings& s) { EXPECT_EQ(s.regions, std::vector<std::string>{"120000"}); }},
        {"regions=030000,999999,030000\n",
         [](const CrawlSettings& s) { EXPECT_EQ(s.regions, std::vector<std::string>{"030000"}); }},
        {"proxy=ftp://x:21\n", [](const CrawlSettings& s) { EXPECT_EQ(s.proxy, ""); }},
        {"proxy=127.0.0.1:8080\n", [](const CrawlSettings& s) { EXPECT_EQ(s.proxy, ""); }},
        {"proxy=HTTP://proxy:3128\n", [](const CrawlSettings& s) { EXPECT_EQ(s.proxy, "HTTP://proxy:3128"); }},
        {"retries=two\nmaxPages=3x\nlistDelayMs=99999999999999\n", [](const CrawlSettings& s) {
             // An unreadable retries value keeps the default of 3, "3x" gives maxPages 0, and a
             // listDelayMs too large for its type is clamped to the top of the range instead of
             // wrapping.
             EXPECT_EQ(s.retries, 3);
             EXPECT_EQ(s.maxPages, 0);
             EXPECT_EQ(s.listDelayMs, CrawlSettingsRange::delayMsMax);
         }},
        {"ignoreCertificateErrors=maybe\n", [](const CrawlSettings& s) { EXPECT_FALSE(s.ignoreCertificateErrors); }},
    };
    for (const Case& c : cases) {
        // Each case rewrites the whole file, so no value from an earlier case can carry over.
        writeFile(std::string("[crawl]\n") + c.lines);
        // Puts the case's lines into any failure message from the check below.
        SCOPED_TRACE(c.lines);
        // The lambdas capture nothing, so they convert to the plain function pointer Case holds.
        c.check(readCrawlSettings(path_));
    }
}

TEST_F(CrawlSettingsFileTest, WrittenSettingsReadBackAndOtherKeysStay)
{
    // The file already holds another section and an unknown crawl key. The write must merge into
    // it and keep both.
    writeFile("[view]\ncolumns=\"1,2,3\"\n[crawl]\nunknown=kept\n");
    CrawlSettings s;
    s.regions = {"000000", "350000"};
    s.maxPages = 7;
    s.listDelayMs = 2000;
    s.detailDelayMs = 50;
    s.detailConcurrency = 2;
    s.retries = 0;
    s.proxy = "http://user:pw@proxy:3128";
    s.ignoreCertificateErrors = true;
    s.historyServer = "postgresql://u@db/jobs?sslmode=require";
    std::string reason;
    // reason is only meaningful when the write fails; it is printed here if the assertion trips.
    ASSERT_TRUE(writeCrawlSettings(path_, s, reason)) << reason;
    const CrawlSettings r = readCrawlSettings(path_);
    EXPECT_EQ(r.regions, s.regions);
    EXPECT_EQ(r.maxPages, 7);
    EXPECT_EQ(r.listDelayMs, 2000);
    EXPECT_EQ(r.detailDelayMs, 50);
    EXPECT_EQ(r.detailConcurrency, 2);
    EXPECT_EQ(r.retries, 0);
    EXPECT_EQ(r.proxy, s.proxy);
    EXPECT_TRUE(r.ignoreCertificateErrors);
    EXPECT_EQ(r.historyServer, s.historyServer);
    const std::string text = readFile();
    EXPECT_NE(text.find("columns=\"1,2,3\""), std::string::npos) << text;
    EXPECT_NE(text.find("unknown=kept"), std::string::npos) << text;
    // The region list is written as one quoted string, because a value containing a comma is
    // quoted, as in the IniFile tests.
    EXPECT_NE(text.find("regions=\"000000,350000\""), std::string::npos) << text;
    EXPECT_NE(text.find("ignoreCertificateErrors=true"), std::string::npos) << text;
}

// writeFile("") creates the settings folder, and the target is then an existing directory. It
// cannot be written as a file, so the call must return false and explain why.
TEST_F(CrawlSettingsFileTest, AnUnwritablePlaceSaysWhy)
{
    writeFile("");
    std::filesystem::create_directories(path_ + ".d");
    std::string reason;
    EXPECT_FALSE(writeCrawlSettings(path_ + ".d", CrawlSettings(), reason));
    EXPECT_FALSE(reason.empty());
}

// The path is $XDG_CONFIG_HOME/jobcollector/jobcollector.conf when that variable is set, otherwise
// $HOME/.config/... is used. HOME is set to its own value, or to /root if it was missing, so the
// second expectation has something to build on. XDG_CONFIG_HOME is restored only if it had a value
// before.
TEST(CrawlSettingsFilePath, FollowsXdgConfigHome)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(crawlSettingsFilePath(), "/tmp/cfg/jobcollector/jobcollector.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/root", 1);
    EXPECT_EQ(crawlSettingsFilePath(), std::string(std::getenv("HOME")) + "/.config/jobcollector/jobcollector.conf");
    if (saved) ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

TEST(SearchRegions, TheSitesRegionsByNameAndCode)
{
    // The table has 36 regions, with 全国 first. Lookups by an unknown code or name give an empty
    // result. regionNameText gives the GBK name of a known code and the code itself otherwise.
    EXPECT_EQ(searchRegions().size(), 36u);
    EXPECT_EQ(searchRegions().front().name, "全国");
    EXPECT_EQ(regionOfCode("120000")->name, "山东省");
    EXPECT_EQ(regionOfCode("350000")->name, "台湾");
    EXPECT_EQ(regionOfName("黑龙江省")->code, "220000");
    EXPECT_FALSE(regionOfCode("123456"));
    EXPECT_FALSE(regionOfName("火星"));
    EXPECT_EQ(regionNameText("030000"), gbk("广东省"));
    EXPECT_EQ(regionNameText("999999"), Text("999999"));
    // The site numbers its regions in steps of 10000, 全国 being 000000.
    for (std::size_t i = 0; i < searchRegions().size(); ++i) {
        char code[8];
        // Index 12 gives "120000" (山东省) and index 35, the last entry, gives "350000".
        std::snprintf(code, sizeof code, "%06zu", i * 10000);
        EXPECT_EQ(searchRegions()[i].code, code);
    }
}

}  // namespace
