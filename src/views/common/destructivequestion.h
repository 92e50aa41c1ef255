#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace tomekeeper {

// The warning that asks before something goes: the question is the box's title and its text, a message
// under it, the action and Cancel. Cancel is the default and the Escape answer, and Return on a focused
// action still answers Cancel, so only a click on the action goes ahead. Names in the texts may come from
// another account, so they stay plain text. The box is window-modal and deletes itself when closed; the
// caller connects the action and opens the box.
struct DestructiveQuestion {
    QMessageBox *box;
    QPushButton *action;

    // No informative text when the message is empty.
    static DestructiveQuestion make(QWidget *parent, const QString &objectName, const QString &question,
                                    const QString &message, const QString &actionTitle,
                                    const QString &actionObjectName);
};

} // namespace tomekeeper
