/*
 * Assembles the message box and hands it back unopened, under the object name given.
 */
#include "views/common/okalert.h"

namespace tomekeeper {

QMessageBox *OkAlert::make(QWidget *parent, const QString &objectName, QMessageBox::Icon icon, const QString &title,
                           const QString &text)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setObjectName(objectName);
    // The default format would detect rich text and render its markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

} // namespace tomekeeper
