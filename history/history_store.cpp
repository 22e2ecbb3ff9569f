/*
 * Holds the helpers both stores share: building a PostingRow from separate cells, choosing the
 * store kind, and converting between UTC history times and local time. openHistoryStore picks
 * PostgreSQL when a server string is set, else SQLite. Every time text passes through formatTime.
 */
#include "history/history_store.h"

#include <cstdio>
#include <ctime>

#include "history/postgres_history.h"
#include "history/sqlite_history.h"

PostingRow PostingRow::of(const PostingCells& cells)
{
    PostingRow row;
    for (int c = 0; c < 13; ++c) {
        row.bytes += cells[c];
        // The ends are cumulative: cells "ab", "" and "c" give ends 2, 2 and 3.
        row.ends[c] = static_cast<std::uint32_t>(row.bytes.size());
    }
    return row;
}

HistoryStatus openHistoryStore(const HistoryLocation& where, std::unique_ptr<HistoryStore>& store)
{
    // Cleared first, so store is null unless the opener sets it.
    store.reset();
    if (!where.server.empty()) return openPostgresHistory(where, store);
    return openSqliteHistory(where, store);
}

namespace {

std::string formatTime(const std::tm& t)
{
    // Larger than the 20 characters needed, so out-of-range fields still fit.
    char out[96];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return out;
}

}  // namespace

std::string historyNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return formatTime(t);
}

bool localDateToHistoryTime(std::string_view local, std::string& utc)
{
    std::tm t{};
    const std::string s(local);
    int used = -1;
    // Whole texts only: a date, a date with hours and minutes, or with seconds as well.
    if (!(std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &used) == 3 &&
          used == static_cast<int>(s.size()))) {
        used = -1;
        t.tm_sec = 0;
        // The two %n record how far the text was read, after the minutes and again after the
        // seconds. A trailing ":" with no seconds leaves used short of the length and is refused.
        const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d%n:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday,
                                  &t.tm_hour, &t.tm_min, &used, &t.tm_sec, &used);
        if (n < 5 || used != static_cast<int>(s.size())) return false;
    }
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60 || t.tm_year < 1970)
        return false;
    const int year = t.tm_year, month = t.tm_mon, day = t.tm_mday;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // -1 lets mktime decide for itself whether daylight saving applies.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // mktime moves 2 月 30 日 to March; such a date is not one.
    if (when == static_cast<std::time_t>(-1) || t.tm_year != year - 1900 || t.tm_mon != month - 1 || t.tm_mday != day)
        return false;
    std::tm u{};
    gmtime_r(&when, &u);
    utc = formatTime(u);
    return true;
}

std::string historyTimeToLocal(const std::string& utc)
{
    std::tm t{};
    // A text that does not parse is returned unchanged.
    if (std::sscanf(utc.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
        return utc;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads t as UTC, the inverse of gmtime_r.
    const std::time_t when = timegm(&t);
    std::tm local{};
    localtime_r(&when, &local);
    return formatTime(local);
}
