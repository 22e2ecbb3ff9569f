// The history's texts: passwords kept out of what is shown, dates read as the user types them.

#include <gtest/gtest.h>

#include <stdlib.h>

#include "history/history_store.h"

namespace {

TEST(HistoryTexts, APasswordNeverShows)
{
    struct Case {
        const char* connection;
        const char* kept;
    };
    const Case cases[] = {
        {"host=db.example port=5432 user=team password=s3cret dbname=jobs", "host='db.example'"},
        {"password = 's3cret x' host=db", "host='db'"},
        {"postgresql://team:s3cret@db.example:5432/jobs", "user='team'"},
        {"postgresql://db.example/jobs?password=s3cret&sslmode=require", "sslmode='require'"},
    };
    for (const Case& c : cases) {
        const std::string shown = withoutPassword(c.connection);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << c.connection;
        EXPECT_NE(shown.find(c.kept), std::string::npos) << shown;
    }
    EXPECT_EQ(withoutPassword("host='unclosed"), "（无法读懂的连接串）");
}

TEST(HistoryTexts, APasswordTypedThisRunIsAddedOnlyToItsServer)
{
    struct Case {
        const char* connection;  // as stored
        const char* password;    // kept this run ("" none)
        const char* connected;   // the password the history connects with
    };
    const Case cases[] = {
        {"host=db.example dbname=jobs", "s3 'c\\ret", "s3 'c\\ret"},
        {"postgresql://team@db.example/jobs", "s3cret", "s3cret"},
        {"host=other.example dbname=jobs", "", ""},
    };
    for (const Case& c : cases) rememberServerPassword(c.connection, c.password);
    for (const Case& c : cases) {
        const std::string used = withRememberedPassword(c.connection);
        EXPECT_EQ(passwordIn(used), c.connected) << c.connection;
        EXPECT_EQ(passwordIn(withoutPassword(used)), "") << c.connection;
    }
    EXPECT_EQ(withRememberedPassword("host=db.example dbname=other"), "host=db.example dbname=other");
    for (const Case& c : cases) rememberServerPassword(c.connection, "");
    EXPECT_EQ(withRememberedPassword("host=db.example dbname=jobs"), "host=db.example dbname=jobs");
}

TEST(HistoryTexts, LocalDatesBecomeHistoryTimes)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    struct Case {
        const char* typed;
        const char* utc;  // nullptr: not a date
    };
    const Case cases[] = {
        {"2026-12-01", "2026-11-30 16:00:00"},
        {"2026-12-01 08:30", "2026-12-01 00:30:00"},
        {"2026-12-01 08:30:15", "2026-12-01 00:30:15"},
        {"2026-02-30", nullptr},
        {"2026-13-01", nullptr},
        {"yesterday", nullptr},
        {"2026-12-01x", nullptr},
    };
    for (const Case& c : cases) {
        std::string utc;
        EXPECT_EQ(localDateToHistoryTime(c.typed, utc), c.utc != nullptr) << c.typed;
        if (c.utc) {
            EXPECT_EQ(utc, c.utc) << c.typed;
        }
    }
    EXPECT_EQ(historyTimeToLocal("2026-11-30 16:00:00"), "2026-12-01 00:00:00");
    unsetenv("TZ");
    tzset();
}

}  // namespace
