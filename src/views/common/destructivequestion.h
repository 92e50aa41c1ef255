#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace tomekeeper {

// The warning that asks before something goes: the question as title and text, a message under it, the
// destructive button and Cancel. Cancel is the default and the Escape answer, and Return on a focused
// destructive button still answers Cancel. Names in the texts may come from another account, so they stay
// plain text. The box deletes itself when closed; the caller connects to it and opens it.
struct DestructiveQuestion {
    QMessageBox *box;
    QPushButton *destructive;

    static DestructiveQuestion make(const QString &question, const QString &message, const QString &action,
                                    QWidget *parent);
};

} // namespace tomekeeper
