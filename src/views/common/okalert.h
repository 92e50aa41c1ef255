#pragma once

#include <QMessageBox>

namespace tomekeeper {

// The alert that only tells: a title, the text under it and OK, which Return and Escape both answer. The
// text can carry another account's words or the backend's, so it stays plain text. The box is window-modal
// and deletes itself when closed; the caller connects what closing means and opens the box.
class OkAlert {
public:
    OkAlert() = delete;

    static QMessageBox *make(QWidget *parent, const QString &objectName, QMessageBox::Icon icon, const QString &title,
                             const QString &text);
};

} // namespace tomekeeper
