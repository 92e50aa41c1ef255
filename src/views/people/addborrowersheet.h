#pragma once

#include "views/people/addborrowerform.h"

#include <QDialog>
#include <QSet>

class QLabel;
class QLineEdit;

namespace tomekeeper {

class Borrower;
class CloudSession;
class ModelContext;
class SubtleButton;

// The add-person sheet: a name and optional contact details, saved at once. The rules live in
// AddBorrowerForm.
class AddBorrowerSheet : public QDialog {
    Q_OBJECT

public:
    // While the session knows the account's e-mail, the sheet offers the note that invites a friend.
    // existingEmails is kept for the invitation of a signed-in account; saving never consults it.
    AddBorrowerSheet(ModelContext &context, const CloudSession &session, QSet<QString> existingEmails,
                     QWidget *parent = nullptr);

    AddBorrowerForm &form() { return m_form; }

signals:
    void added(tomekeeper::Borrower *person);

private:
    QWidget *makeInvitationBox();
    void sync();
    void copySetupMessage();
    void save();

    ModelContext &m_context;
    const CloudSession &m_session;
    QSet<QString> m_existingEmails;
    AddBorrowerForm m_form;
    QLineEdit *m_email;
    QLineEdit *m_name;
    QLabel *m_error;
    SubtleButton *m_add;
    QWidget *m_invitation;
    QLabel *m_accountEmail;
    SubtleButton *m_copy;
    QWidget *m_copied;
};

} // namespace tomekeeper
