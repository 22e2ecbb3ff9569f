#include "crawler/search_json.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "text/gbk_codec.h"
#include "text/gbk_literal.h"

namespace {

using nlohmann::json;

constexpr std::string_view kSearchResultName = "window.__SEARCH_RESULT__";
constexpr std::string_view kScriptEnd = "</script";

const GbkLiteral kNotSite{"不是该网站的职位页面或搜索结果"};
const GbkLiteral kBadJson{"JSON格式错误"};
const GbkLiteral kCutShort{"文件不完整（内容被截断）"};

// A field of an object as GBK text: strings as they are, numbers and true/false written out;
// missing, null, arrays and objects give "".
Text field(const json& object, const char* name)
{
    if (!object.is_object()) return Text();
    const auto found = object.find(name);
    if (found == object.end()) return Text();
    const json& value = *found;
    if (value.is_string()) return text::fromUtf8(value.get_ref<const std::string&>());
    if (value.is_number() || value.is_boolean()) return value.dump();
    return Text();
}

// A field as a cell: references decoded, blanks around it removed.
Text cell(const json& object, const char* name)
{
    return facts::trimmedCellText(field(object, name));
}

const json* member(const json& object, const char* name)
{
    if (!object.is_object()) return nullptr;
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

PostingCells searchResultPosting(const json& item)
{
    PostingCells cells;
    cells[JobColumn::publishDate] = facts::monthDay(cell(item, "updatedate"));
    cells[JobColumn::salary] = cell(item, "providesalary_text");
    cells[JobColumn::companyName] = cell(item, "company_name");
    cells[JobColumn::companySize] = facts::companySize(cell(item, "companysize_text"));
    cells[JobColumn::companyType] = facts::companyType(cell(item, "companytype_text"));
    std::vector<Text> attributes;
    if (const json* list = member(item, "attribute_text"); list && list->is_array()) {
        for (const json& a : *list)
            if (a.is_string()) attributes.push_back(facts::trimmedCellText(text::fromUtf8(a.get_ref<const std::string&>())));
    }
    const facts::SummaryFacts summary = facts::summaryFacts(attributes);
    cells[JobColumn::headcount] = summary.headcount;
    cells[JobColumn::education] = summary.education;
    cells[JobColumn::experience] = summary.experience;
    cells[JobColumn::workCity] = facts::workCity(cell(item, "workarea_text"));
    cells[JobColumn::pageUrl] = cell(item, "job_href");
    cells[JobColumn::companyUrl] = cell(item, "company_href");
    cells[JobColumn::jobTitle] = cell(item, "job_name");
    cells[JobColumn::industry] = cell(item, "companyind_text");
    return cells;
}

PostingCells searchApiPosting(const json& item)
{
    PostingCells cells;
    cells[JobColumn::publishDate] = facts::monthDay(cell(item, "issueDateString"));
    cells[JobColumn::salary] = cell(item, "provideSalaryString");
    Text company = cell(item, "fullCompanyName");
    if (company.empty()) company = cell(item, "companyName");
    cells[JobColumn::companyName] = company;
    cells[JobColumn::companySize] = facts::companySize(cell(item, "companySizeString"));
    cells[JobColumn::companyType] = facts::companyType(cell(item, "companyTypeString"));
    cells[JobColumn::headcount] = facts::headcount(cell(item, "jobNumString"));
    cells[JobColumn::education] = cell(item, "degreeString");
    cells[JobColumn::workCity] = facts::workCity(cell(item, "jobAreaString"));
    cells[JobColumn::pageUrl] = cell(item, "jobHref");
    cells[JobColumn::companyUrl] = cell(item, "companyHref");
    cells[JobColumn::jobTitle] = cell(item, "jobName");
    cells[JobColumn::industry] = cell(item, "companyIndustryType1Str");
    cells[JobColumn::experience] = facts::experience(cell(item, "workYearString"));
    return cells;
}

bool readPostings(const json& root, JsonPostings& out)
{
    // A result page's object: the postings of 2020-21 or of 2022.
    for (const char* name : {"engine_search_result", "engine_jds"}) {
        const json* items = member(root, name);
        if (!items || !items->is_array()) continue;
        out.postings.reserve(items->size());
        for (const json& item : *items)
            if (item.is_object()) out.postings.push_back(searchResultPosting(item));
        out.pageCount = text::toInt(field(root, "total_page"));
        return true;
    }
    // The search API's answer.
    if (const json* body = member(root, "resultbody")) {
        const json* job = member(*body, "job");
        const json* items = job ? member(*job, "items") : nullptr;
        if (items && items->is_array()) {
            out.postings.reserve(items->size());
            for (const json& item : *items)
                if (item.is_object()) out.postings.push_back(searchApiPosting(item));
            return true;
        }
    }
    return false;
}


// The names of the members any reading here looks at; the values of all others (descriptions,
// tags, logos) are dropped while parsing, which spares most of the allocations of a large answer.
constexpr std::string_view kReadMembers[] = {
    // the search-result object and its postings
    "engine_search_result", "engine_jds", "total_page", "job_href", "job_name", "company_href", "company_name",
    "providesalary_text", "workarea_text", "updatedate", "companytype_text", "attribute_text", "companysize_text",
    "companyind_text",
    // the search API's answer and its postings
    "resultbody", "job", "items", "jobName", "jobHref", "fullCompanyName", "companyName", "companyHref",
    "provideSalaryString", "workYearString", "degreeString", "jobNumString", "companyTypeString", "companySizeString",
    "companyIndustryType1Str", "jobAreaString", "issueDateString",
    // an HTTP Archive
    "log", "entries", "response", "content", "text", "encoding"};

bool isReadMember(const json& name)
{
    if (!name.is_string()) return true;
    const std::string& n = name.get_ref<const std::string&>();
    return std::find(std::begin(kReadMembers), std::end(kReadMembers), n) != std::end(kReadMembers);
}

// The JSON value of the text; the reason it is none otherwise.
JsonReadStatus parse(std::string_view utf8, json& root)
{
    try {
        root = json::parse(utf8.begin(), utf8.end(), [](int, json::parse_event_t event, json& parsed) {
            return event != json::parse_event_t::key || isReadMember(parsed);
        });
    } catch (const json::parse_error& e) {
        // The parser stops at the end of the text when the value is not finished.
        return e.byte >= utf8.size() ? JsonReadStatus::cutShort : JsonReadStatus::badJson;
    }
    return JsonReadStatus::read;
}

std::string fromBase64(const std::string& encoded)
{
    std::string clean;
    clean.reserve(encoded.size());
    for (const char c : encoded)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
    if (clean.size() % 4 != 0) return std::string();
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return std::string();
    // The decoder counts the padding as bytes.
    std::size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++padding;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// The response bodies of an archive's entries; false when root is no archive.
bool archiveBodies(const json& root, std::vector<std::string>& bodies)
{
    const json* log = member(root, "log");
    const json* entries = log ? member(*log, "entries") : nullptr;
    if (!entries || !entries->is_array()) return false;
    for (const json& entry : *entries) {
        const json* response = member(entry, "response");
        const json* content = response ? member(*response, "content") : nullptr;
        const json* body = content ? member(*content, "text") : nullptr;
        if (!body || !body->is_string()) continue;
        const std::string& text = body->get_ref<const std::string&>();
        if (field(*content, "encoding") == "base64")
            bodies.push_back(fromBase64(text));
        else
            bodies.push_back(text);
    }
    return true;
}

}  // namespace

JsonPostings readSiteJson(std::string_view utf8)
{
    JsonPostings out;
    json root;
    out.status = parse(utf8, root);
    if (out.status != JsonReadStatus::read) return out;
    out.status = readPostings(root, out) ? JsonReadStatus::read : JsonReadStatus::notSite;
    return out;
}

JsonFileRead readJsonFile(std::string_view utf8)
{
    JsonFileRead out;
    json root;
    out.status = parse(utf8, root);
    if (out.status != JsonReadStatus::read) return out;
    if (archiveBodies(root, out.archiveBodies)) {
        out.archive = true;
        return out;
    }
    out.postings.status = readPostings(root, out.postings) ? JsonReadStatus::read : JsonReadStatus::notSite;
    out.status = out.postings.status;
    return out;
}

std::optional<std::string_view> searchResultObject(std::string_view page)
{
    const std::size_t name = page.find(kSearchResultName);
    if (name == std::string_view::npos) return std::nullopt;
    std::size_t at = name + kSearchResultName.size();
    while (at < page.size() && (page[at] == ' ' || page[at] == '\t' || page[at] == '\r' || page[at] == '\n')) ++at;
    if (at >= page.size() || page[at] != '=') return std::nullopt;
    const std::size_t open = page.find('{', at);
    if (open == std::string_view::npos) return std::string_view();
    // The object ends before the script does: a page cannot hold "</script" inside a script
    // (JSON writes it "<\/script"). Without the end of the script the page was cut short, and
    // the object runs to the end of what there is.
    const std::size_t scriptEnd = page.find(kScriptEnd, open);
    if (scriptEnd == std::string_view::npos) return page.substr(open);
    const std::size_t close = page.rfind('}', scriptEnd);
    if (close == std::string_view::npos || close < open) return page.substr(open, scriptEnd - open);
    return page.substr(open, close + 1 - open);
}

Text jsonReadStatusText(JsonReadStatus status)
{
    switch (status) {
    case JsonReadStatus::read: return Text();
    case JsonReadStatus::notSite: return kNotSite;
    case JsonReadStatus::badJson: return kBadJson;
    case JsonReadStatus::cutShort: return kCutShort;
    }
    return Text();
}
