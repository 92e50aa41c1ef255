/*
 * Turns a press of the menu key into the context menu event a widget already handles. install()
 * puts a filter in front of the widget, and everything but a matching key press passes through it.
 * For a match the filter works out the place for the menu and sends the event directly to the
 * widget.
 */
#include "views/common/contextmenukey.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>

namespace tomekeeper {

void ContextMenuKey::install(QWidget *widget)
{
    widget->installEventFilter(new ContextMenuKey(widget));
}

bool ContextMenuKey::matches(const QKeyEvent &event)
{
    // The keypad flag is ignored; the other modifiers must match exactly, so Ctrl+Shift+F10 does
    // not count.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

bool ContextMenuKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !matches(*static_cast<QKeyEvent *>(event)))
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // Item views place their menus in viewport coordinates, as the platform's own menu key does.
    QPoint at = widget->rect().center();
    QPoint global = widget->mapToGlobal(at);
    if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        const QModelIndex current = view->currentIndex();
        // Scrolling comes first because visualRect() depends on the scroll position; a row out of
        // sight would put the menu outside the viewport.
        if (current.isValid())
            view->scrollTo(current);
        at = current.isValid() ? view->visualRect(current).center() : view->viewport()->rect().center();
        global = view->viewport()->mapToGlobal(at);
    }
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, global, static_cast<QKeyEvent *>(event)->modifiers());
    QCoreApplication::sendEvent(widget, &menu);
    // The key press ends here, whether or not the widget opened a menu.
    return true;
}

} // namespace tomekeeper
