#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace tomekeeper {

// The keyboard's way into a context menu: the menu key or Shift+F10 asks a widget for its menu as a right
// click would, over the current row of an item view. Lists that paint their rows' buttons keep every one
// of those actions in reach this way.
class ContextMenuKey : public QObject {
    Q_OBJECT

public:
    // Watches the widget's keys for as long as the widget lives.
    static void install(QWidget *widget);
    static bool matches(const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace tomekeeper
