#include "history/history_schema.h"

#include <cstdint>
#include <functional>

#include "text/gbk_codec.h"

namespace history_schema {

const char* const kCellColumns[13] = {
    "publish_date", "salary",   "company_name", "company_size", "company_type", "headcount",  "education",
    "work_city",    "page_url", "company_url",  "job_title",    "industry",     "experience",
};

std::string cellColumnList(const char* prefix)
{
    std::string out;
    for (int c = 0; c < 13; ++c) {
        if (c > 0) out += ", ";
        out += prefix;
        out += kCellColumns[c];
    }
    return out;
}

std::string upsertAssignments(const char* least, const char* greatest)
{
    std::string out;
    for (int c = 0; c < 13; ++c) {
        if (c == kPageUrlCell) continue;
        const std::string name = kCellColumns[c];
        out += name + " = CASE WHEN excluded." + name + " <> '' THEN excluded." + name + " ELSE postings." + name +
               " END, ";
    }
    const char* earlier = "excluded.first_seen < postings.first_seen";
    for (const char* column : {"keyword", "region", "first_crawl"}) {
        out += std::string(column) + " = CASE WHEN " + earlier + " THEN excluded." + column + " ELSE postings." +
               column + " END, ";
    }
    out += std::string("first_seen = ") + least + "(postings.first_seen, excluded.first_seen), ";
    out += std::string("last_seen = ") + greatest + "(postings.last_seen, excluded.last_seen)";
    return out;
}

void mergeByPageUrl(const PostingRow* rows, std::size_t count, std::vector<CellViews>& merged)
{
    merged.clear();
    merged.reserve(count);
    // Where each address went in merged: an open-addressing table of merged indexes plus one
    // (0 = free), at least twice as large as the rows, so that a batch costs one allocation.
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    std::vector<std::uint32_t> where(slots, 0);
    const std::hash<std::string_view> hash;
    for (std::size_t i = 0; i < count; ++i) {
        const PostingRow& row = rows[i];
        const std::string_view url = row.cell(kPageUrlCell);
        if (url.empty()) continue;
        std::size_t at = hash(url) & (slots - 1);
        while (where[at] != 0 && merged[where[at] - 1][kPageUrlCell] != url) at = (at + 1) & (slots - 1);
        if (where[at] == 0) {
            where[at] = static_cast<std::uint32_t>(merged.size() + 1);
            CellViews& cells = merged.emplace_back();
            for (int c = 0; c < 13; ++c) cells[c] = row.cell(c);
            continue;
        }
        CellViews& kept = merged[where[at] - 1];
        for (int c = 0; c < 13; ++c) {
            if (!row.cell(c).empty()) kept[c] = row.cell(c);
        }
    }
}

std::string_view utf8Of(std::string_view gbk, std::string& buffer)
{
    bool ascii = true;
    for (const char c : gbk) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return gbk;
    text::toUtf8(gbk, buffer);
    return buffer;
}

}  // namespace history_schema

namespace history_schema {

std::vector<std::string> migrationTo(int version, const char* identity, const char* bigint, const char* keyedTable)
{
    if (version == 1) {
        std::string postings = std::string("CREATE TABLE postings (id ") + identity + ", ";
        for (int c = 0; c < 13; ++c) {
            postings += kCellColumns[c];
            postings += c == kPageUrlCell ? " TEXT NOT NULL UNIQUE" : " TEXT NOT NULL DEFAULT ''";
            postings += ", ";
        }
        postings +=
            "keyword TEXT NOT NULL, region TEXT NOT NULL, first_seen TEXT NOT NULL, "
            "last_seen TEXT NOT NULL, first_crawl ";
        postings += bigint;
        postings += ")";
        return {
            std::string("CREATE TABLE crawls (id ") + identity +
                ", started TEXT NOT NULL, ended TEXT NOT NULL DEFAULT '', keyword TEXT NOT NULL, "
                "region TEXT NOT NULL, pages INTEGER NOT NULL DEFAULT 0, row_count INTEGER NOT "
                "NULL DEFAULT 0, new_rows INTEGER NOT NULL DEFAULT 0)",
            postings,
            "CREATE INDEX postings_first_crawl ON postings (first_crawl)",
        };
    }
    if (version == 2) {
        // Which crawl saw which posting, so a crawl's postings can be read back (those of older
        // crawls are known where the crawl found them first). A crawl's new postings are found
        // among its own from here on, so the index over every posting's first crawl goes: one
        // index less to keep up at every write.
        return {
            std::string("CREATE TABLE crawl_postings (crawl_id ") + bigint + " NOT NULL, posting_id " + bigint +
                " NOT NULL, PRIMARY KEY (crawl_id, posting_id))" + keyedTable,
            "INSERT INTO crawl_postings (crawl_id, posting_id) SELECT first_crawl, id FROM postings WHERE "
            "first_crawl IS NOT NULL",
            "DROP INDEX postings_first_crawl",
        };
    }
    return {};
}

}  // namespace history_schema
