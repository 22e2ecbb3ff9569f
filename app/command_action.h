#pragma once
// Commands of the window: one QAction per command, shown in the menu bar and shared by the
// command's button. The button follows the action (enabled, icon, tooltip) and a click on it
// triggers the action, so a menu item, its shortcut and its button can never disagree.

#include <QKeySequence>
#include <QString>

class QAbstractButton;
class QAction;
class QMenu;
class QObject;

// A command named objectName (the button's name with "Action" for "Button"), shown as text,
// with an optional shortcut and an icon of the desktop's icon theme (the bundled copy when the
// theme has none). The shortcut also shows in the action's tooltip.
QAction* makeCommand(QObject* owner, const char* objectName, const QString& text,
                     const QKeySequence& shortcut = QKeySequence(), const char* iconName = nullptr);

// The button shows the action's state from now on and triggers it when clicked. Its own text
// stays as it is (a button's text may be shorter than the menu item's).
void bindButton(QAbstractButton* button, QAction* action);
