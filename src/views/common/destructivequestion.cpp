#include "views/common/destructivequestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace tomekeeper {

DestructiveQuestion DestructiveQuestion::make(const QString &question, const QString &message, const QString &action,
                                              QWidget *parent)
{
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *destructive = box->addButton(action, QMessageBox::DestructiveRole);
    destructive->setAutoDefault(false);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return {box, destructive};
}

} // namespace tomekeeper
