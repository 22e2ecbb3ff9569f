/*
 * Turns the site's JSON into posting cells or archive bodies. The JSON can be a result page's
 * object, the search API's answer, or an HTTP Archive. nlohmann's SAX parser drives SiteJsonReader
 * one event at a time. The reader keeps a stack of container roles to tell where each value sits,
 * and builds a posting's cells as soon as its object closes. readSiteJson and readJsonFile run one
 * parse and then take the postings or the archive bodies, searchResultObject cuts the object out
 * of a page's script, and jsonReadStatusText gives the message for a failed read.
 */
#include "crawler/search_json.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

using nlohmann::json;

constexpr std::string_view kSearchResultName = "window.__SEARCH_RESULT__";
constexpr std::string_view kScriptEnd = "</script";

// The messages jsonReadStatusText gives for each status other than read.
const GbkLiteral kNotSite{"不是该网站的职位页面或搜索结果"};
const GbkLiteral kBadJson{"JSON格式错误"};
const GbkLiteral kCutShort{"文件不完整（内容被截断）"};

// The fields of a posting that the cells come from, in either shape.
enum Field {
    // a result page's object (2020-22)
    updatedate, providesalary_text, company_name, companysize_text, companytype_text, workarea_text, job_href,
    company_href, job_name, companyind_text,
    // the search API's answer
    issueDateString, provideSalaryString, fullCompanyName, companyName, companySizeString, companyTypeString,
    jobNumString, degreeString, jobAreaString, jobHref, companyHref, jobName, companyIndustryType1Str, workYearString,
    kFieldCount
};
// Must list the names in the same order as Field: keyOf turns the index of the matching name
// straight into a Field.
constexpr std::string_view kFieldNames[kFieldCount] = {
    "updatedate", "providesalary_text", "company_name", "companysize_text", "companytype_text", "workarea_text",
    "job_href", "company_href", "job_name", "companyind_text", "issueDateString", "provideSalaryString",
    "fullCompanyName", "companyName", "companySizeString", "companyTypeString", "jobNumString", "degreeString",
    "jobAreaString", "jobHref", "companyHref", "jobName", "companyIndustryType1Str", "workYearString"};

// One posting's fields as GBK text: strings as they are, numbers and true/false written out;
// missing, null, arrays and objects give "". The items of attribute_text that are strings.
struct PostingFields {
    // Indexed by Field; a field the posting never names stays empty.
    Text value[kFieldCount];
    // In the order they appear; the items that are not strings are skipped.
    std::vector<Text> attributes;
};

// A field as a cell: references decoded, blanks around it removed.
Text cell(const PostingFields& fields, Field name)
{
    return facts::trimmedCellText(fields.value[name]);
}

// This shape has no separate fields for experience, education and headcount. They come from
// attribute_text, judged by what each trimmed item says rather than where it stands, and the first
// item stating a fact wins.
PostingCells searchResultPosting(const PostingFields& item)
{
    PostingCells cells;
    cells[JobColumn::publishDate] = facts::monthDay(cell(item, updatedate));
    cells[JobColumn::salary] = cell(item, providesalary_text);
    cells[JobColumn::companyName] = cell(item, company_name);
    cells[JobColumn::companySize] = facts::companySize(cell(item, companysize_text));
    cells[JobColumn::companyType] = facts::companyType(cell(item, companytype_text));
    std::vector<Text> attributes;
    attributes.reserve(item.attributes.size());
    for (const Text& a : item.attributes) attributes.push_back(facts::trimmedCellText(a));
    const facts::SummaryFacts summary = facts::summaryFacts(attributes);
    cells[JobColumn::headcount] = summary.headcount;
    cells[JobColumn::education] = summary.education;
    cells[JobColumn::experience] = summary.experience;
    cells[JobColumn::workCity] = facts::workCity(cell(item, workarea_text));
    cells[JobColumn::pageUrl] = cell(item, job_href);
    cells[JobColumn::companyUrl] = cell(item, company_href);
    cells[JobColumn::jobTitle] = cell(item, job_name);
    cells[JobColumn::industry] = cell(item, companyind_text);
    return cells;
}

// The API shape names each fact in its own field. Only company size, type, headcount, experience,
// city and date are recast by the facts helpers.
PostingCells searchApiPosting(const PostingFields& item)
{
    PostingCells cells;
    cells[JobColumn::publishDate] = facts::monthDay(cell(item, issueDateString));
    cells[JobColumn::salary] = cell(item, provideSalaryString);
    Text company = cell(item, fullCompanyName);
    // The full name counts unless it is empty after trimming; for example, a fullCompanyName of
    // only blanks gives companyName.
    if (company.empty()) company = cell(item, companyName);
    cells[JobColumn::companyName] = company;
    cells[JobColumn::companySize] = facts::companySize(cell(item, companySizeString));
    cells[JobColumn::companyType] = facts::companyType(cell(item, companyTypeString));
    cells[JobColumn::headcount] = facts::headcount(cell(item, jobNumString));
    cells[JobColumn::education] = cell(item, degreeString);
    cells[JobColumn::workCity] = facts::workCity(cell(item, jobAreaString));
    cells[JobColumn::pageUrl] = cell(item, jobHref);
    cells[JobColumn::companyUrl] = cell(item, companyHref);
    cells[JobColumn::jobTitle] = cell(item, jobName);
    cells[JobColumn::industry] = cell(item, companyIndustryType1Str);
    cells[JobColumn::experience] = facts::experience(cell(item, workYearString));
    return cells;
}

// Gives "" when the length without white space is not a multiple of four or the decoder fails.
// That is the same result as an empty body.
std::string fromBase64(const std::string& encoded)
{
    std::string clean;
    clean.reserve(encoded.size());
    for (const char c : encoded)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return std::string();
    // Every four characters decode to at most three bytes.
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return std::string();
    // The decoder counts the padding as bytes.
    std::size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++padding;
    // Example: "TQ==" makes the decoder return 3; minus 2 padding bytes, that leaves a 1-byte
    // body.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Reads the site's JSON as the parser goes through it, keeping only what the cells and the
// archive's bodies need: nothing of the rest (descriptions, tags, logos) is ever stored. Of a
// member named twice the last counts, as for any JSON reader.
//
// Where a value sits is told by the stack of the containers it is in, each with its role.
class SiteJsonReader {
public:
    using string_t = json::string_t;

    // The postings of a result page's object (engine_search_result, else engine_jds) or of the
    // search API's answer; false when the text holds neither.
    bool takePostings(JsonPostings& out)
    {
        // A result page's list is preferred over the API's. Only a list whose name last held an
        // array counts, and the first such list in this order is taken.
        for (int list : {kSearchResult, kJds, kApiItems}) {
            if (!listSeen_[list]) continue;
            out.postings = std::move(postings_[list]);
            // total_page is kept as text while reading and turned into a number only here. The API
            // answer leaves pageCount as it was.
            if (list != kApiItems) out.pageCount = text::toInt(totalPage_);
            return true;
        }
        return false;
    }
    // The response bodies of an HTTP Archive's entries; false when the text is no archive.
    bool takeArchiveBodies(std::vector<std::string>& bodies)
    {
        // True only when log.entries was last given as an array.
        if (!entriesSeen_) return false;
        bodies = std::move(bodies_);
        return true;
    }
    JsonReadStatus status() const { return status_; }
    void setLength(std::size_t length) { length_ = length; }

    // The parser's calls.
    bool null() { return scalar(Text()); }
    bool boolean(bool value) { return scalar(value ? "true" : "false"); }
    bool number_integer(json::number_integer_t value) { return scalar(std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return scalar(std::to_string(value)); }
    bool number_float(json::number_float_t value, const string_t&) { return scalar(json(value).dump()); }
    bool binary(json::binary_t&) { return scalar(Text()); }
    bool string(string_t& value)
    {
        const Role role = top();
        // Each string item of attribute_text becomes one attribute.
        if (role == Role::attributes) {
            current_.attributes.push_back(text::fromUtf8(value));
        } else if (role == Role::content && key_ == Key::text) {
            entryText_ = std::move(value);
            entryHasText_ = true;
        } else {
            return scalar(text::fromUtf8(value));
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        const Role role = childRole(true);
        // A fresh posting, so no field of the one before carries over.
        if (role == Role::posting) current_ = PostingFields();
        if (role == Role::entry) {
            entryText_.clear();
            entryHasText_ = false;
            entryEncoding_.clear();
        }
        enter(role);
        return true;
    }
    bool end_object()
    {
        const Role role = leave();
        if (role == Role::posting) {
            // The posting frame was just popped, so the top frame is its list, and the list index
            // picks the shape's converter.
            const int list = stack_.back().list;
            postings_[list].push_back(list == kApiItems ? searchApiPosting(current_) : searchResultPosting(current_));
        } else if (role == Role::entry && entryHasText_) {
            // A body is decoded only now that both text and encoding are known.
            bodies_.push_back(entryEncoding_ == "base64" ? fromBase64(entryText_) : std::move(entryText_));
        }
        return true;
    }
    bool start_array(std::size_t)
    {
        const Role role = childRole(false);
        enter(role);
        return true;
    }
    bool end_array()
    {
        leave();
        return true;
    }
    bool key(string_t& name)
    {
        // The same name means different things in different containers, so it is looked up under
        // the current role.
        key_ = keyOf(top(), name);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&)
    {
        // The parser stops at the end of the text when the value is not finished.
        status_ = position >= length_ ? JsonReadStatus::cutShort : JsonReadStatus::badJson;
        return false;
    }

private:
    enum class Role {
        ignored, root, list, posting, attributes, body, job, log, entries, entry, response, content
    };
    // The members whose names matter somewhere; a posting's fields are Key::field with field_.
    enum class Key {
        other, field, engineSearchResult, engineJds, totalPage, attributeText, resultbody, job, items, log,
        entries, response, content, text, encoding
    };
    // Indexes listSeen_ and postings_; kLists is their size.
    enum { kSearchResult, kJds, kApiItems, kLists };

    struct Frame {
        Role role;
        // Set by enter: a list frame takes listOpened_, and every other frame copies its parent's
        // value.
        int list;  // for a list and its postings: which list
    };

    // Once the root has closed, the stack is empty and anything after it is ignored.
    Role top() const { return stack_.empty() ? Role::ignored : stack_.back().role; }

    Key keyOf(Role in, const string_t& name)
    {
        struct Name {
            Role in;
            std::string_view name;
            Key key;
        };
        // Only these names under these roles matter; the same name anywhere else is Key::other.
        static constexpr Name kNames[] = {
            {Role::root, "engine_search_result", Key::engineSearchResult},
            {Role::root, "engine_jds", Key::engineJds},
            {Role::root, "total_page", Key::totalPage},
            {Role::root, "resultbody", Key::resultbody},
            {Role::root, "log", Key::log},
            {Role::body, "job", Key::job},
            {Role::job, "items", Key::items},
            {Role::posting, "attribute_text", Key::attributeText},
            {Role::log, "entries", Key::entries},
            {Role::entry, "response", Key::response},
            {Role::response, "content", Key::content},
            {Role::content, "text", Key::text},
            {Role::content, "encoding", Key::encoding},
        };
        for (const Name& n : kNames)
            if (n.in == in && n.name == name) return n.key;
        // A match sets field_ as a side effect, and scalar uses it next.
        if (in == Role::posting) {
            for (int f = 0; f < kFieldCount; ++f) {
                if (kFieldNames[f] == name) {
                    field_ = static_cast<Field>(f);
                    return Key::field;
                }
            }
        }
        return Key::other;
    }

    // The role of an object (or array) that starts where the parser is now.
    Role childRole(bool object)
    {
        // The first container is the root only if it is an object; a top-level array is ignored
        // whole.
        if (stack_.empty() && !rootSeen_) {
            rootSeen_ = true;
            return object ? Role::root : Role::ignored;
        }
        const Role parent = top();
        const Key key = key_;
        // The key is used up, so an array's later items are not taken for this member.
        key_ = Key::other;
        // A member named again replaces what it gave before.
        if (key == Key::field) current_.value[field_].clear();
        if (key == Key::attributeText) current_.attributes.clear();
        if (key == Key::text) entryHasText_ = false;
        if (key == Key::encoding) entryEncoding_.clear();
        if (key == Key::response || key == Key::content) {
            entryHasText_ = false;
            entryEncoding_.clear();
        }
        switch (parent) {
        case Role::root:
            if (key == Key::engineSearchResult) return list(kSearchResult, object);
            if (key == Key::engineJds) return list(kJds, object);
            if (key == Key::totalPage) totalPage_.clear();
            if (key == Key::resultbody) return object ? Role::body : Role::ignored;
            // A log given again drops the bodies of the earlier one.
            if (key == Key::log) {
                entriesSeen_ = false;
                bodies_.clear();
                return object ? Role::log : Role::ignored;
            }
            return Role::ignored;
        case Role::body:
            return key == Key::job && object ? Role::job : Role::ignored;
        case Role::job:
            return key == Key::items ? list(kApiItems, object) : Role::ignored;
        case Role::list:
            return object ? Role::posting : Role::ignored;
        case Role::posting:
            return key == Key::attributeText && !object ? Role::attributes : Role::ignored;
        case Role::log:
            if (key != Key::entries) return Role::ignored;
            // entries counts only as an array; an object under that name unsets it.
            entriesSeen_ = !object;
            bodies_.clear();
            return object ? Role::ignored : Role::entries;
        case Role::entries:
            return object ? Role::entry : Role::ignored;
        case Role::entry:
            return key == Key::response && object ? Role::response : Role::ignored;
        case Role::response:
            return key == Key::content && object ? Role::content : Role::ignored;
        default:
            return Role::ignored;
        }
    }

    // A list of postings: the one given last under its name counts.
    Role list(int which, bool object)
    {
        // An object under a list's name leaves it unseen. Either way, the postings read under that
        // name before are dropped.
        listSeen_[which] = !object;
        postings_[which].clear();
        listOpened_ = which;
        return object ? Role::ignored : Role::list;
    }

    void enter(Role role)
    {
        // Postings and their attribute arrays inherit the list index, so end_object knows which
        // list a posting belongs to.
        int list = stack_.empty() ? 0 : stack_.back().list;
        if (role == Role::list) list = listOpened_;
        stack_.push_back(Frame{role, list});
    }
    Role leave()
    {
        const Role role = stack_.back().role;
        stack_.pop_back();
        // After a container closes, no member name is pending until the next key.
        key_ = Key::other;
        return role;
    }

    // A value that is no container.
    bool scalar(Text value)
    {
        const Role role = top();
        const Key key = key_;
        key_ = Key::other;
        // A posting field given as a scalar replaces its earlier value.
        if (role == Role::posting && key == Key::field) {
            current_.value[field_] = std::move(value);
        } else if (role == Role::posting && key == Key::attributeText) {
            // A non-array attribute_text empties the attributes.
            current_.attributes.clear();
        } else if (role == Role::root && key == Key::totalPage) {
            totalPage_ = std::move(value);
        } else if (role == Role::root && (key == Key::engineSearchResult || key == Key::engineJds)) {
            // A scalar under a list's name unsets the list, so a later "engine_jds": null undoes
            // an earlier array. Postings already read under that name stay stored but are not
            // taken.
            listSeen_[key == Key::engineJds ? kJds : kSearchResult] = false;
        } else if (role == Role::job && key == Key::items) {
            listSeen_[kApiItems] = false;
        } else if (role == Role::log && key == Key::entries) {
            entriesSeen_ = false;
        } else if (role == Role::content && key == Key::encoding) {
            // Stored as text; only "base64" changes how the body is read.
            entryEncoding_ = std::move(value);
        } else if (role == Role::content && key == Key::text) {
            // A text that is not a string (for example null) leaves the entry without a body.
            entryHasText_ = false;
        }
        return true;
    }

    // One frame per open container, from root to innermost.
    std::vector<Frame> stack_;
    bool rootSeen_ = false;
    Key key_ = Key::other;
    Field field_ = updatedate;
    // The list chosen by the last list() call; the enter that follows copies it into the new
    // frame.
    int listOpened_ = 0;
    PostingFields current_;
    bool listSeen_[kLists] = {};
    std::vector<PostingCells> postings_[kLists];
    Text totalPage_;
    bool entriesSeen_ = false;
    std::vector<std::string> bodies_;
    std::string entryText_;
    bool entryHasText_ = false;
    Text entryEncoding_;
    JsonReadStatus status_ = JsonReadStatus::read;
    std::size_t length_ = 0;
};

// Reads the text into the reader; the reason it could not otherwise.
JsonReadStatus read(std::string_view utf8, SiteJsonReader& reader)
{
    // Set before parsing so that parse_error can tell cut-short text from malformed text.
    reader.setLength(utf8.size());
    json::sax_parse(utf8.begin(), utf8.end(), &reader);
    return reader.status();
}

}  // namespace

JsonPostings readSiteJson(std::string_view utf8)
{
    JsonPostings out;
    SiteJsonReader reader;
    out.status = read(utf8, reader);
    // A failed parse returns only its status, with no postings.
    if (out.status != JsonReadStatus::read) return out;
    // Valid JSON that holds none of the posting lists is notSite.
    out.status = reader.takePostings(out) ? JsonReadStatus::read : JsonReadStatus::notSite;
    return out;
}

JsonFileRead readJsonFile(std::string_view utf8)
{
    JsonFileRead out;
    SiteJsonReader reader;
    out.status = read(utf8, reader);
    if (out.status != JsonReadStatus::read) return out;
    // A text holding both log.entries and a posting list is read as an archive, and its postings
    // are not taken.
    if (reader.takeArchiveBodies(out.archiveBodies)) {
        out.archive = true;
        return out;
    }
    out.postings.status = reader.takePostings(out.postings) ? JsonReadStatus::read : JsonReadStatus::notSite;
    out.status = out.postings.status;
    return out;
}

std::optional<std::string_view> searchResultObject(std::string_view page)
{
    const std::size_t name = page.find(kSearchResultName);
    if (name == std::string_view::npos) return std::nullopt;
    std::size_t at = name + kSearchResultName.size();
    while (at < page.size() && (page[at] == ' ' || page[at] == '\t' || page[at] == '\r' || page[at] == '\n')) ++at;
    // Blanks may stand between the name and "=". With no "=" there is no object, and the result is
    // nullopt.
    if (at >= page.size() || page[at] != '=') return std::nullopt;
    const std::size_t open = page.find('{', at);
    // An "=" with no "{" after it gives an empty view rather than nothing.
    if (open == std::string_view::npos) return std::string_view();
    // The object ends before the script does: a page cannot hold "</script" inside a script
    // (JSON writes it "<\/script"). Without the end of the script the page was cut short, and
    // the object runs to the end of what there is.
    const std::size_t scriptEnd = page.find(kScriptEnd, open);
    if (scriptEnd == std::string_view::npos) return page.substr(open);
    // The last "}" before the script ends bounds the object, so a trailing ";" or line break is
    // left out. For example, "= {…};\n</script>" gives just "{…}".
    const std::size_t close = page.rfind('}', scriptEnd);
    // No "}" after the "{" gives everything up to the script's end. The parser then finds that
    // object unfinished.
    if (close == std::string_view::npos || close < open) return page.substr(open, scriptEnd - open);
    return page.substr(open, close + 1 - open);
}

Text jsonReadStatusText(JsonReadStatus status)
{
    switch (status) {
    // A successful read has no message.
    case JsonReadStatus::read: return Text();
    case JsonReadStatus::notSite: return kNotSite;
    case JsonReadStatus::badJson: return kBadJson;
    case JsonReadStatus::cutShort: return kCutShort;
    }
    // A value outside the four named statuses gives an empty message too.
    return Text();
}
