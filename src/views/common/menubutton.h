#pragma once

class QMenu;
class QToolButton;

namespace tomekeeper {

// A tool button whose whole job is to open its menu. A click, Space or a screen reader's Press or Show Menu
// opens it (a menu that opens on the mouse press alone leaves assistive technology nothing to press), and
// the button takes focus like any other control.
class MenuButton {
public:
    MenuButton() = delete;

    static void attach(QToolButton *button, QMenu *menu);
};

} // namespace tomekeeper
