/*
 * Builds menu sections of exclusive choices: addSection() makes the group that addChoice() fills,
 * and the menu owns both groups and actions.
 */
#include "views/common/choicemenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace tomekeeper {

QActionGroup *ChoiceMenu::addSection(QMenu &menu, const QString &title)
{
    menu.addSection(title);
    auto *group = new QActionGroup(&menu);
    group->setExclusive(true);
    return group;
}

QAction *ChoiceMenu::addChoice(QMenu &menu, QActionGroup *group, const QString &label, bool checked,
                               std::function<void()> pick)
{
    QAction *action = menu.addAction(label);
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    // Listens to triggered rather than toggled, so setting the initial check mark does not call
    // `pick`.
    QObject::connect(action, &QAction::triggered, action, std::move(pick));
    return action;
}

} // namespace tomekeeper
