/*
 * Keeps screens in the stacked widget's own index order, root at 0 and top last, so no separate
 * list can drift from it. Each change announces the coming top screen before the widgets move.
 */
#include "views/common/navigationstack.h"

namespace tomekeeper {

NavigationStack::NavigationStack(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigationStack"));
}

NavigationStack *NavigationStack::of(const QWidget *widget)
{
    // The search starts at the parent, so a stack passed in finds the one around it, not itself.
    for (QWidget *ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *stack = qobject_cast<NavigationStack *>(ancestor))
            return stack;
    }
    return nullptr;
}

void NavigationStack::setRoot(QWidget *root)
{
    // Tell the listeners first, so nothing keeps showing parts of a screen that is leaving.
    emit topChanged(root, false);
    while (count() > 0)
        retire(widget(count() - 1));
    if (root) {
        addWidget(root);
        setCurrentWidget(root);
    }
}

void NavigationStack::push(QWidget *screen)
{
    if (!screen)
        return;
    emit topChanged(screen, true);
    addWidget(screen);
    setCurrentWidget(screen);
}

void NavigationStack::pop()
{
    if (count() < 2)
        return;
    QWidget *leaving = widget(count() - 1);
    QWidget *below = widget(count() - 2);
    // Counts what remains after the pop: from three screens two remain and going back is possible,
    // from two only the root.
    emit topChanged(below, count() - 1 > 1);
    setCurrentWidget(below);
    retire(leaving);
}

QWidget *NavigationStack::root() const
{
    return count() > 0 ? widget(0) : nullptr;
}

QWidget *NavigationStack::top() const
{
    return count() > 0 ? widget(count() - 1) : nullptr;
}

void NavigationStack::retire(QWidget *screen)
{
    // removeWidget() neither deletes nor reparents the screen, so it is hidden until its deferred
    // deletion.
    removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

} // namespace tomekeeper
