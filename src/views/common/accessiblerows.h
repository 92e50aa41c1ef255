#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QAbstractItemView;
class QAccessibleInterface;
class QModelIndex;
class QObject;

namespace tomekeeper {

// Lists whose delegates paint buttons into their rows hand those buttons to screen readers: each row is an
// accessible list item, and each of its buttons an accessible push button child with its name and a Press
// action that does what a click on it does. A painted label that reads on its own (a badge) is a static text
// child without actions.
class AccessibleRows {
public:
    AccessibleRows() = delete;

    struct Button {
        QString name;
        std::function<void()> press;
        // Where it is painted, in the view's viewport; empty means somewhere in the row.
        QRect rect;
        bool enabled = true;
        QAccessible::Role role = QAccessible::Button;
    };
    // The buttons of one row as painted now.
    using Buttons = std::function<QList<Button>(const QModelIndex &index)>;

    // Call right after the view is made, before anything asks for its accessible interface.
    static void attach(QAbstractItemView *view, Buttons buttons);

    // The accessibility factory's part for these views.
    static QAccessibleInterface *interfaceFor(QObject *object);
};

} // namespace tomekeeper
