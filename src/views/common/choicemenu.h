#pragma once

#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;

namespace tomekeeper {

// Menus of exclusive choices under section headings, as the "Sort & Filter" menus show them.
class ChoiceMenu {
public:
    ChoiceMenu() = delete;

    // A heading, and the group its choices join: one of them is checked at a time.
    static QActionGroup *addSection(QMenu &menu, const QString &title);
    // A checkable choice that calls `pick` when chosen.
    static QAction *addChoice(QMenu &menu, QActionGroup *group, const QString &label, bool checked,
                              std::function<void()> pick);
};

} // namespace tomekeeper
