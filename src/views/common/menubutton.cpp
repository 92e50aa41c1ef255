#include "views/common/menubutton.h"

#include <QMenu>
#include <QToolButton>

namespace tomekeeper {

void MenuButton::attach(QToolButton *button, QMenu *menu)
{
    button->setMenu(menu);
    // Looks the same as a menu that opens on press, but offers its menu to every way of pressing it.
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QToolButton::clicked, button, &QToolButton::showMenu, Qt::QueuedConnection);
}

} // namespace tomekeeper
