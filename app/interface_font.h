#pragma once
// The font of the window's texts. Debian's default sans font has no Chinese characters, so a text
// mixing Latin letters and Chinese (导出CSV, 页面url 8) would be drawn in two fonts with two line
// heights. The window's texts use one family that holds both.

#include <QFont>

// base with the first installed family of Chinese sans fonts that also hold Latin letters (Noto
// Sans CJK SC from fonts-noto-cjk first); base unchanged when none is installed.
QFont interfaceFont(const QFont& base);

// Makes interfaceFont the program's default font (every widget created afterwards uses it).
void useInterfaceFont();
