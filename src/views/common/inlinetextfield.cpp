/*
 * Builds a frameless, centred line edit whose transparent base colour lets the surface behind show
 * through.
 */
#include "views/common/inlinetextfield.h"

#include <QLineEdit>
#include <QPalette>

namespace tomekeeper {

QLineEdit *InlineTextField::make(const QString &accessibleName, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setAccessibleName(accessibleName);
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignCenter);
    // Changing a copy of the edit's own palette leaves its other colours alone.
    QPalette plain = edit->palette();
    plain.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(plain);
    return edit;
}

} // namespace tomekeeper
