#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace tomekeeper {

// A text edited in place on a detail sheet: centred, with no frame and no field behind it, so it reads as
// plain text until edited.
class InlineTextField {
public:
    InlineTextField() = delete;

    static QLineEdit *make(const QString &accessibleName, const QString &text, QWidget *parent);
};

} // namespace tomekeeper
