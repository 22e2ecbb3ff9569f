#pragma once
// The site's postings as JSON: the object a result page carries in
// "window.__SEARCH_RESULT__ = {…}" (postings in engine_search_result, or engine_jds, and the
// page count in total_page), and the answer of the site's search API (postings in
// resultbody.job.items). Which of the two a text is, is seen from what it holds.
//
// Every posting gives all its cells in the forms the posting pages give them (posting_facts.h);
// a field that is missing or null gives an empty cell.

#include <optional>
#include <string_view>
#include <vector>

#include "crawler/posting_facts.h"

enum class JsonReadStatus {
    read,        // postings (possibly none) were read
    notSite,     // valid JSON, but neither shape
    badJson,     // not JSON
    cutShort,    // JSON that ends before its value does
};

struct JsonPostings {
    JsonReadStatus status = JsonReadStatus::notSite;
    std::vector<PostingCells> postings;
    // total_page of a result page's object; 0 when it has none.
    int pageCount = 0;
};

// Either shape, from UTF-8 JSON text.
JsonPostings readSiteJson(std::string_view utf8);

// The "{…}" a result page assigns to window.__SEARCH_RESULT__ (GBK or UTF-8 page text, bytes as
// they are); nothing when the page holds no such assignment.
std::optional<std::string_view> searchResultObject(std::string_view page);

// Why a JSON text could not be read, for a person (GBK); "" for read.
Text jsonReadStatusText(JsonReadStatus status);

// A JSON file as saved from a browser: the site's postings (either shape above), or an HTTP
// Archive (.har) whose response bodies are handed out for reading (base64 ones decoded; the
// others as the UTF-8 text the archive holds), in entry order.
struct JsonFileRead {
    JsonReadStatus status = JsonReadStatus::notSite;
    JsonPostings postings;  // when status is read and it is not an archive
    bool archive = false;
    std::vector<std::string> archiveBodies;
};
JsonFileRead readJsonFile(std::string_view utf8);
