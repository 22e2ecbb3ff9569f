/*
 * Builds the text of the about box and shows it in a modal message box. The text holds the
 * program's version, a one-line description, one bullet line per entry of kLibraries, and the Qt
 * and libcurl versions loaded at run time. showAbout takes its text from aboutText, so the same
 * text can be read without opening a box.
 */
#include "app/about_box.h"

#include <curl/curl.h>

#include <QMessageBox>
#include <QStringList>
#include <QtGlobal>

namespace {

struct Library {
    const char* name;
    const char* use;
    const char* licence;
};

// Every library the program or its command line links, and the icons it shows.
constexpr Library kLibraries[] = {
    {"Qt 6 (Widgets, Charts, SVG)", "窗口、图表、SVG 与 PDF", "LGPL-3.0（Qt Charts 为 GPL-3.0）"},
    {"libcurl", "网页请求", "curl 许可证（MIT 类）"},
    {"PCRE2", "正则表达式", "BSD-3-Clause（含 PCRE2 例外）"},
    {"GNU C 库 iconv", "GBK（CP936）转换", "LGPL-2.1-or-later"},
    {"libxlsxwriter", "导出 Excel", "BSD-2-Clause"},
    {"nlohmann/json", "JSON", "MIT"},
    {"CLI11", "命令行选项", "BSD-3-Clause"},
    {"SQLite", "本地历史库", "公有领域"},
    {"libpq (PostgreSQL)", "共享历史库", "PostgreSQL 许可证"},
    {"Breeze 图标 (KDE)", "按钮与菜单图标", "LGPL-3.0-or-later"},
};

}  // namespace

QString aboutText()
{
    QStringList lines;
    // JOBCOLLECTOR_VERSION must be a string literal defined at build time, since QStringLiteral
    // takes it as one.
    lines << QString::fromUtf8("jobcollector %1").arg(QStringLiteral(JOBCOLLECTOR_VERSION));
    lines << QString::fromUtf8("采集 51job 招聘信息，清洗、保存、导出并统计。");
    lines << QString();
    lines << QString::fromUtf8("使用的库及其许可证：");
    for (const Library& library : kLibraries) {
        lines << QString::fromUtf8("• %1 — %2 — %3")
                     .arg(QString::fromUtf8(library.name), QString::fromUtf8(library.use),
                          QString::fromUtf8(library.licence));
    }
    lines << QString();
    // These are the versions loaded when the program runs, which may differ from the ones it was
    // built against.
    lines << QString::fromUtf8("运行中的版本：Qt %1，libcurl %2")
                 .arg(QString::fromLatin1(qVersion()), QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version));
    return lines.join(QLatin1Char('\n'));
}

void showAbout(QWidget* parent)
{
    QMessageBox box(QMessageBox::Information, QString::fromUtf8("关于 jobcollector"), aboutText(), QMessageBox::Ok,
                    parent);
    box.setObjectName(QStringLiteral("AboutBox"));
    // Plain text keeps a character such as < in a library's name or use from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
