#pragma once
// Icons of the buttons and menu items: the desktop's icon theme first, then the copies of a few
// Breeze icons the program carries (app/resources/icons), so a desktop without an icon theme, or
// with one that lacks a name, still shows every icon.

#include <QIcon>
#include <QString>

// Makes the carried icons the last place QIcon::fromTheme looks. Safe to call more than once.
void installBundledIcons();

// The icon of that freedesktop name: the desktop theme's, or the carried copy. Null only for a
// name neither knows.
QIcon themeIcon(const char* name);
