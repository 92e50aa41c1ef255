#pragma once

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace tomekeeper {

// A warning that asks before something is deleted: the question is the box's title and its text, and
// Cancel is both the Return and the Escape button, so only a click on the action goes ahead. The box is
// window-modal and deletes itself when closed; the caller connects the action button and opens the box.
struct DestructiveQuestion {
    QMessageBox *box;
    QPushButton *action;

    // No informative text when the message is empty.
    static DestructiveQuestion make(QWidget *parent, const QString &objectName, const QString &question,
                                    const QString &message, const QString &actionTitle,
                                    const QString &actionObjectName);
};

} // namespace tomekeeper
