#pragma once

#include "views/common/viewenvironment.h"
#include "views/people/editfriendform.h"

#include <QDialog>

class QLineEdit;

namespace tomekeeper {

class Borrower;
class SubtleButton;

// The sheet that renames a person and changes their e-mail, carrying both to that friend's library
// snapshots; after saving it starts a sync of the personal library. The rules live in EditFriendForm.
class EditFriendSheet : public QDialog {
    Q_OBJECT

public:
    EditFriendSheet(Borrower &person, const ViewEnvironment &environment, QWidget *parent = nullptr);

    // Window-modal over the opener's window, deleted when closed.
    static EditFriendSheet *open(const ViewEnvironment &environment, Borrower &person, QWidget *opener);

    EditFriendForm &form() { return m_form; }
    void save();

private:
    ViewEnvironment m_environment;
    EditFriendForm m_form;
    QLineEdit *m_name;
    QLineEdit *m_email;
    SubtleButton *m_save;
};

} // namespace tomekeeper
