#pragma once
// The crawl choices in the program's settings file, ~/.config/jobcollector/jobcollector.conf
// (QSettings' INI form; the window writes it through QSettings with organisation and application
// "jobcollector"). Section [crawl]: regions (codes, comma-separated), maxPages, listDelayMs,
// detailDelayMs, detailConcurrency, retries, proxy, ignoreCertificateErrors (true/false);
// section [history]: server.
//
// Whatever the file holds, the values handed out are within their ranges: numbers are clamped,
// unknown region codes and proxies of another scheme are dropped, a key that is missing or not a
// number keeps its first-run default.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/crawl_settings.h"

// Keys as QSettings names them ("section/key"); the window reads and writes these.
namespace CrawlSettingsKey {
inline constexpr std::string_view regions = "crawl/regions";
inline constexpr std::string_view maxPages = "crawl/maxPages";
inline constexpr std::string_view listDelayMs = "crawl/listDelayMs";
inline constexpr std::string_view detailDelayMs = "crawl/detailDelayMs";
inline constexpr std::string_view detailConcurrency = "crawl/detailConcurrency";
inline constexpr std::string_view retries = "crawl/retries";
inline constexpr std::string_view proxy = "crawl/proxy";
inline constexpr std::string_view ignoreCertificateErrors = "crawl/ignoreCertificateErrors";
inline constexpr std::string_view historyServer = "history/server";
}  // namespace CrawlSettingsKey

// Ranges of the choices.
namespace CrawlSettingsRange {
inline constexpr int maxPagesMax = 100000;
inline constexpr int listDelayMsMin = 1000;
inline constexpr int delayMsMax = 600000;
inline constexpr int detailConcurrencyMin = 1;
inline constexpr int detailConcurrencyMax = 4;
inline constexpr int retriesMax = 5;
}  // namespace CrawlSettingsRange

// The values brought into their ranges (see above); no known region left gives the default one.
CrawlSettings clampedCrawlSettings(CrawlSettings settings);
// True for "", or an http://, https://, socks5:// or socks5h:// address with a host.
bool isUsableProxy(std::string_view proxy);

// The settings from values looked up by key (CrawlSettingsKey; a list's items joined by ","),
// clamped. A lookup that gives nothing keeps the default.
CrawlSettings crawlSettingsFromValues(const std::function<std::optional<std::string>(std::string_view key)>& value);
// Every key with its value as text ("true"/"false", decimal numbers, codes joined by ",").
void forEachCrawlSettingsValue(const CrawlSettings& settings,
                               const std::function<void(std::string_view key, const std::string& value)>& put);

// $XDG_CONFIG_HOME/jobcollector/jobcollector.conf, or ~/.config/... when that is not set.
std::string crawlSettingsFilePath();
// The settings in the file at path; the defaults when it is missing or unreadable.
CrawlSettings readCrawlSettings(const std::string& path);
// Writes the settings into the file at path, keeping its other keys. False with a reason (UTF-8)
// when it cannot be written.
bool writeCrawlSettings(const std::string& path, const CrawlSettings& settings, std::string& reason);
