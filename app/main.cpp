// jobcollector: one window, started and run until it is closed.

#include <iconv.h>

#include <utility>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "app/bundled_icons.h"
#include "app/focus_style.h"
#include "app/interface_font.h"
#include "app/main_window.h"

namespace {

// Every text of the program is GBK, converted by iconv's "CP936". Without that converter every
// Chinese character would silently become "?".
bool gbkConverterAvailable()
{
    for (const auto& [to, from] : {std::pair{"UTF-16LE", "CP936"}, std::pair{"CP936", "UTF-16LE"}}) {
        const iconv_t converter = iconv_open(to, from);
        if (converter == reinterpret_cast<iconv_t>(-1)) return false;
        iconv_close(converter);
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("jobcollector"));
    QGuiApplication::setDesktopFileName(QStringLiteral("jobcollector"));
    installBundledIcons();
    QGuiApplication::setWindowIcon(themeIcon("jobcollector"));
    useInterfaceFont();
    // The focused control is plain to see (keyboard users): the desktop's style, with a stronger
    // focus frame.
    QApplication::setStyle(new FocusStyle);

    // Qt's own texts (the file dialog, Yes/No/OK/Cancel) in Chinese, like the rest of the window,
    // and the file dialog's sizes and dates written the Chinese way.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }

    if (!gbkConverterAvailable()) {
        QMessageBox::critical(nullptr, QString::fromUtf8("无法启动"),
                              QString::fromUtf8("系统缺少 GBK（CP936）字符转换（iconv），程序无法正确处理中文，"
                                                "因此不能启动。\n请安装 glibc 的完整字符集转换模块（gconv）后再试。"));
        return 1;
    }

    // Started from the build tree, the data sit beside the program; installed, in the user's
    // data folder (a program's installed folder is no place for them).
    const bool installed = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() !=
                           QFileInfo(QStringLiteral(JOBCOLLECTOR_BUILD_DIR)).canonicalFilePath();
    MainWindow window(std::string(), SiteSearchHost,
                      installed ? DataPlace::userData : DataPlace::besideProgramIfWritable);
    window.show();
    return app.exec();
}
