#pragma once

#include <QPointer>
#include <QStackedWidget>

namespace tomekeeper {

// The detail column's stack of screens: the section's screen at the root and the screens pushed over it
// (a book's details over a list). The top screen is the one shown. Screens find their stack with
// NavigationStack::of(this).
class NavigationStack : public QStackedWidget {
    Q_OBJECT

public:
    explicit NavigationStack(QWidget *parent = nullptr);

    // The stack that shows this widget, if any.
    static NavigationStack *of(const QWidget *widget);

    // Replaces every screen with a new root (nullptr leaves the stack empty). Screens leave with
    // deleteLater(), so a screen may replace itself from one of its own signals.
    void setRoot(QWidget *root);
    void push(QWidget *screen);
    // Removes the top screen unless it is the root.
    void pop();
    QWidget *root() const;
    QWidget *top() const;
    int depth() const { return count(); }

signals:
    // The screen now on top (nullptr when the stack is empty), and whether there is one to go back to.
    void topChanged(QWidget *screen, bool canGoBack);

private:
    void retire(QWidget *screen);
};

} // namespace tomekeeper
