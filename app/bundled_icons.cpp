#include "app/bundled_icons.h"

#include <QStringList>

namespace {

// Where the resource file puts the carried icons: one SVG per name, "<name>.svg".
constexpr const char* kBundledIconFolder = ":/icons";

}  // namespace

void installBundledIcons()
{
    QStringList paths = QIcon::fallbackSearchPaths();
    const QString folder = QLatin1String(kBundledIconFolder);
    if (paths.contains(folder)) return;
    paths << folder;
    QIcon::setFallbackSearchPaths(paths);
}

QIcon themeIcon(const char* name)
{
    installBundledIcons();
    return QIcon::fromTheme(QLatin1String(name));
}
