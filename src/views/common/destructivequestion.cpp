/*
 * Builds the warning box and returns it unopened, together with its action button.
 */
#include "views/common/destructivequestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace tomekeeper {

DestructiveQuestion DestructiveQuestion::make(QWidget *parent, const QString &objectName, const QString &question,
                                              const QString &message, const QString &actionTitle,
                                              const QString &actionObjectName)
{
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    if (!message.isEmpty())
        box->setInformativeText(message);
    box->setWindowModality(Qt::WindowModal);
    // Both returned pointers dangle once the box has closed and been deleted, so callers must not
    // keep them beyond that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *action = box->addButton(actionTitle, QMessageBox::DestructiveRole);
    action->setObjectName(actionObjectName);
    // An auto-default button becomes the default while it has focus and would then take Return.
    action->setAutoDefault(false);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    box->setDefaultButton(cancel);
    // Closing the box from its title bar counts as this button too.
    box->setEscapeButton(cancel);
    return {box, action};
}

} // namespace tomekeeper
