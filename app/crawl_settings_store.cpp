#include "app/crawl_settings_store.h"

#include <QSettings>
#include <QStringList>

#include "settings/crawl_settings_file.h"
#include "settings/search_regions.h"

namespace {

// The file by its path: QSettings' INI form under the organisation and application name would
// be called jobcollector.ini; the file the program without a window reads is jobcollector.conf.
QString settingsPath()
{
    return QString::fromStdString(crawlSettingsFilePath());
}

QString keyOf(std::string_view key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

CrawlSettings loadCrawlSettings()
{
    QSettings file(settingsPath(), QSettings::IniFormat);
    return crawlSettingsFromValues([&file](std::string_view key) -> std::optional<std::string> {
        const QVariant value = file.value(keyOf(key));
        if (!value.isValid()) return std::nullopt;
        // A list written without quotes ("120000,010000") comes back as a list.
        if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',').toStdString();
        return value.toString().toStdString();
    });
}

bool storeCrawlSettings(const CrawlSettings& settings, QString& reason)
{
    QSettings file(settingsPath(), QSettings::IniFormat);
    forEachCrawlSettingsValue(clampedCrawlSettings(settings), [&file](std::string_view key, const std::string& value) {
        file.setValue(keyOf(key), QString::fromStdString(value));
    });
    file.sync();
    if (file.status() == QSettings::NoError) return true;
    reason = QStringLiteral("无法写入设置文件 %1").arg(file.fileName());
    return false;
}

QString regionNames(const CrawlSettings& settings)
{
    QStringList names;
    for (const std::string& code : settings.regions) {
        const std::optional<SearchRegion> region = regionOfCode(code);
        names << (region ? QString::fromUtf8(region->name.data(), static_cast<qsizetype>(region->name.size()))
                         : QString::fromStdString(code));
    }
    return names.join(QStringLiteral("、"));
}
