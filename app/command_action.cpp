/*
 * Creates the window's command actions and binds buttons to them. followAction copies an action's
 * enabled state, icon and tooltip onto a button, and bindButton repeats that on every change of
 * the action and turns a click into a trigger.
 */
#include "app/command_action.h"

#include <QAbstractButton>
#include <QAction>

#include "app/bundled_icons.h"

namespace {

void followAction(QAbstractButton* button, const QAction* action)
{
    button->setEnabled(action->isEnabled());
    // A null icon, as for a command made without an icon name, leaves the button's own icon.
    if (!action->icon().isNull()) button->setIcon(action->icon());
    button->setToolTip(action->toolTip());
}

}  // namespace

QAction* makeCommand(QObject* owner, const char* objectName, const QString& text, const QKeySequence& shortcut,
                     const char* iconName)
{
    auto* action = new QAction(text, owner);
    action->setObjectName(QLatin1String(objectName));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(text, shortcut.toString(QKeySequence::NativeText)));
    }
    if (iconName) action->setIcon(themeIcon(iconName));
    return action;
}

void bindButton(QAbstractButton* button, QAction* action)
{
    followAction(button, action);
    QObject::connect(action, &QAction::changed, button, [button, action] { followAction(button, action); });
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}
