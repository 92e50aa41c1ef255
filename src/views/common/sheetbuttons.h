#pragma once

#include <QColor>
#include <QString>

class QDialog;
class QHBoxLayout;

namespace tomekeeper {

class SubtleButton;

// The row under a sheet's form: "Cancel" at the leading edge, which closes the sheet and is never the
// Return button, and the sheet's confirming action at the trailing edge, prominent and the Return button.
// The caller connects the confirming button and adds the row to its layout.
struct SheetButtons {
    QHBoxLayout *row;
    SubtleButton *cancel;
    SubtleButton *confirm;

    static SheetButtons make(QDialog *sheet, const QString &confirmTitle, const QColor &confirmTint,
                             const QString &confirmObjectName);
};

} // namespace tomekeeper
