/*
 * Reads, checks and writes the crawl settings kept in the settings file. crawlSettingsFromValues
 * starts from the defaults, fills them from any key lookup, converts numbers with wholeNumber and
 * readInt, and ends in clampedCrawlSettings. forEachCrawlSettingsValue hands each field back as
 * text under its "section/key" name. readCrawlSettings and writeCrawlSettings connect these to the
 * ini file through sectionAndKey, and both pass the values through clampedCrawlSettings, so what
 * is read or written stays in range.
 */
#include "settings/crawl_settings_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "settings/ini_file.h"
#include "settings/search_regions.h"

namespace {

constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";
constexpr std::string_view kProxySchemes[] = {"http://", "https://", "socks5://", "socks5h://"};

// A whole decimal number (blanks around it allowed); nothing for anything else.
std::optional<long long> wholeNumber(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(start, &end, 10);
    // strtoll skips leading white space. No digits, or a number beyond long long, gives nothing,
    // so "12abc", "" and "0x10" are all refused.
    if (end == start || errno == ERANGE) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return std::nullopt;
    return n;
}

int clampedInt(long long n, int low, int high)
{
    return static_cast<int>(std::clamp<long long>(n, low, high));
}

void readInt(const std::optional<std::string>& value, int& field)
{
    if (!value) return;
    // A number past int's range is pinned to int's edge here and narrowed later by
    // clampedCrawlSettings; a non-number leaves the default.
    if (const std::optional<long long> n = wholeNumber(*value))
        field = clampedInt(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

std::string lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string> splitCodes(const std::string& list)
{
    std::vector<std::string> codes;
    std::size_t at = 0;
    // Going up to size visits the piece after a trailing comma. Blanks are trimmed and empty
    // pieces dropped, so "a, ,b," gives a and b, and "" gives no codes.
    while (at <= list.size()) {
        std::size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string code = list.substr(at, end - at);
        code.erase(0, code.find_first_not_of(" \t"));
        code.erase(code.find_last_not_of(" \t") + 1);
        if (!code.empty()) codes.push_back(code);
        at = end + 1;
    }
    return codes;
}

std::string joinedCodes(const std::vector<std::string>& codes)
{
    std::string out;
    // No blanks are written, so splitCodes reads this text back as the same codes.
    for (const std::string& code : codes) out += (out.empty() ? "" : ",") + code;
    return out;
}

// "crawl/regions" → section "crawl", key "regions".
std::pair<std::string_view, std::string_view> sectionAndKey(std::string_view key)
{
    const std::size_t slash = key.find('/');
    return {key.substr(0, slash), key.substr(slash + 1)};
}

}  // namespace

bool isUsableProxy(std::string_view proxy)
{
    // An empty proxy means a direct connection and is kept.
    if (proxy.empty()) return true;
    const std::string lower = lowered(std::string(proxy));
    for (std::string_view scheme : kProxySchemes) {
        if (lower.compare(0, scheme.size(), scheme) == 0) {
            const std::string_view rest = proxy.substr(scheme.size());
            return !rest.empty() && rest.front() != '/' && rest.front() != ':' &&
                   rest.find_first_of(" \t\r\n") == std::string_view::npos;
        }
    }
    return false;
}

CrawlSettings clampedCrawlSettings(CrawlSettings settings)
{
    namespace R = CrawlSettingsRange;
    std::vector<std::string> regions;
    // Unknown codes and repeats are dropped and the first order is kept; if none remain, the
    // default regions stand.
    for (const std::string& code : settings.regions)
        if (regionOfCode(code) && std::find(regions.begin(), regions.end(), code) == regions.end())
            regions.push_back(code);
    settings.regions = regions.empty() ? CrawlSettings().regions : regions;
    settings.maxPages = std::clamp(settings.maxPages, 0, R::maxPagesMax);
    settings.listDelayMs = std::clamp(settings.listDelayMs, R::listDelayMsMin, R::delayMsMax);
    settings.detailDelayMs = std::clamp(settings.detailDelayMs, 0, R::delayMsMax);
    settings.detailConcurrency = std::clamp(settings.detailConcurrency, R::detailConcurrencyMin, R::detailConcurrencyMax);
    settings.retries = std::clamp(settings.retries, 0, R::retriesMax);
    // An unusable proxy is cleared, which means a direct connection.
    if (!isUsableProxy(settings.proxy)) settings.proxy.clear();
    return settings;
}

CrawlSettings crawlSettingsFromValues(const std::function<std::optional<std::string>(std::string_view key)>& value)
{
    namespace K = CrawlSettingsKey;
    // Each key the lookup does not find leaves its default.
    CrawlSettings settings;
    if (const std::optional<std::string> regions = value(K::regions)) settings.regions = splitCodes(*regions);
    readInt(value(K::maxPages), settings.maxPages);
    readInt(value(K::listDelayMs), settings.listDelayMs);
    readInt(value(K::detailDelayMs), settings.detailDelayMs);
    readInt(value(K::detailConcurrency), settings.detailConcurrency);
    readInt(value(K::retries), settings.retries);
    if (const std::optional<std::string> proxy = value(K::proxy)) settings.proxy = *proxy;
    if (const std::optional<std::string> ignore = value(K::ignoreCertificateErrors)) {
        const std::string v = lowered(*ignore);
        // Case is ignored; any other text leaves the default flag.
        if (v == kTrue || v == "1") settings.ignoreCertificateErrors = true;
        if (v == kFalse || v == "0") settings.ignoreCertificateErrors = false;
    }
    if (const std::optional<std::string> server = value(K::historyServer)) settings.historyServer = *server;
    return clampedCrawlSettings(settings);
}

void forEachCrawlSettingsValue(const CrawlSettings& settings,
                               const std::function<void(std::string_view key, const std::string& value)>& put)
{
    namespace K = CrawlSettingsKey;
    put(K::regions, joinedCodes(settings.regions));
    put(K::maxPages, std::to_string(settings.maxPages));
    put(K::listDelayMs, std::to_string(settings.listDelayMs));
    put(K::detailDelayMs, std::to_string(settings.detailDelayMs));
    put(K::detailConcurrency, std::to_string(settings.detailConcurrency));
    put(K::retries, std::to_string(settings.retries));
    put(K::proxy, settings.proxy);
    put(K::ignoreCertificateErrors, std::string(settings.ignoreCertificateErrors ? kTrue : kFalse));
    put(K::historyServer, settings.historyServer);
}

std::string crawlSettingsFilePath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // XDG_CONFIG_HOME counts only when it is an absolute path. Otherwise HOME/.config is used, and
    // with HOME unset the folder is "/.config". Example: HOME=/home/u gives
    // "/home/u/.config/jobcollector/jobcollector.conf".
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.config";
    }
    return folder + "/jobcollector/jobcollector.conf";
}

CrawlSettings readCrawlSettings(const std::string& path)
{
    IniFile file;
    std::string reason;
    // An unreadable file gives the defaults, and the reason is dropped.
    if (!readIniFile(path, file, reason)) return CrawlSettings();
    return crawlSettingsFromValues([&file](std::string_view key) {
        const auto [section, name] = sectionAndKey(key);
        return file.value(section, name);
    });
}

bool writeCrawlSettings(const std::string& path, const CrawlSettings& settings, std::string& reason)
{
    IniFile file;
    // The file is read first so the settings are set into its current contents. A failed read
    // returns false with reason and writes nothing.
    if (!readIniFile(path, file, reason)) return false;
    forEachCrawlSettingsValue(clampedCrawlSettings(settings), [&file](std::string_view key, const std::string& value) {
        const auto [section, name] = sectionAndKey(key);
        file.setValue(section, name, value);
    });
    return writeIniFile(path, file, reason);
}
