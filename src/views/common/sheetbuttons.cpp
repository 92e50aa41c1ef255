/*
 * Builds a sheet's bottom row and returns its parts. The buttons are children of the sheet from
 * the start, while the row has no parent until the caller adds it to a layout.
 */
#include "views/common/sheetbuttons.h"

#include "views/common/subtlebutton.h"
#include "views/common/theme.h"

#include <QDialog>
#include <QHBoxLayout>

namespace tomekeeper {

SheetButtons SheetButtons::make(QDialog *sheet, const QString &confirmTitle, const QColor &confirmTint,
                                const QString &confirmObjectName)
{
    auto *row = new QHBoxLayout;
    auto *cancel = new SubtleButton(QStringLiteral("Cancel"), {Theme::sapphire(), false, false}, sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAccessibleName(cancel->text());
    // Push buttons in a dialog are auto-default, so with focus this one would otherwise take
    // Return from the confirming button.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    auto *confirm = new SubtleButton(confirmTitle, {confirmTint, true, false}, sheet);
    confirm->setObjectName(confirmObjectName);
    confirm->setAccessibleName(confirmTitle);
    confirm->setDefault(true);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(confirm);
    return {row, cancel, confirm};
}

} // namespace tomekeeper
