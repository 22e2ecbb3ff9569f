/*
 * Chooses one font family for all interface text. interfaceFont takes the first installed family
 * from a ranked list and sets it on a copy of the given font. useInterfaceFont makes that font the
 * application default.
 */
#include "app/interface_font.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace {

// Families that draw Latin and Simplified Chinese alike, best first.
constexpr const char* kInterfaceFamilies[] = {"Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC",
                                              "WenQuanYi Micro Hei", "Microsoft YaHei", "Droid Sans Fallback"};

}  // namespace

QFont interfaceFont(const QFont& base)
{
    QFont font(base);
    // Names are compared exactly, so a family installed under another name is not found.
    const QStringList installed = QFontDatabase::families();
    for (const char* family : kInterfaceFamilies) {
        const QString name = QString::fromUtf8(family);
        if (!installed.contains(name)) continue;
        // Replaces only the family list, so the base font keeps its size and style.
        font.setFamilies({name});
        break;
    }
    return font;
}

void useInterfaceFont()
{
    QApplication::setFont(interfaceFont(QApplication::font()));
}
