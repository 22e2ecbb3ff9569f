#include "history/history_schema.h"

#include <unordered_map>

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
    std::unordered_map<std::string_view, std::size_t> where;
    where.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PostingRow& row = rows[i];
        const std::string_view url = row.cell(kPageUrlCell);
        if (url.empty()) continue;
        auto [it, added] = where.emplace(url, merged.size());
        if (added) {
            CellViews& cells = merged.emplace_back();
            for (int c = 0; c < 13; ++c) cells[c] = row.cell(c);
            continue;
        }
        CellViews& kept = merged[it->second];
        for (int c = 0; c < 13; ++c) {
            if (!row.cell(c).empty()) kept[c] = row.cell(c);
        }
    }
}

std::string_view utf8Of(std::string_view gbk, std::string& buffer, std::u16string& wide)
{
    bool ascii = true;
    for (const char c : gbk) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return gbk;
    text::toUtf16(gbk, wide);
    buffer.clear();
    for (const char16_t c : wide) {
        if (c < 0x80) {
            buffer.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            buffer.push_back(static_cast<char>(0xC0 | (c >> 6)));
            buffer.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // GBK decodes to the basic plane only, never to a surrogate.
            buffer.push_back(static_cast<char>(0xE0 | (c >> 12)));
            buffer.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            buffer.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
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
