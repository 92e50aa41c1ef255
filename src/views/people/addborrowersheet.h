#pragma once

#include "views/people/addborrowerform.h"

#include <QDialog>
#include <QPointer>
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
    // existingEmails is kept for the invitation of a signed-in account; saving never consults it.
    AddBorrowerSheet(ModelContext &context, QSet<QString> existingEmails, QWidget *parent = nullptr);
    // With the cloud session: while it knows the account's e-mail, the sheet offers the note that invites a
    // friend.
    AddBorrowerSheet(ModelContext &context, const CloudSession &session, QSet<QString> existingEmails,
                     QWidget *parent = nullptr);

    AddBorrowerForm &form() { return m_form; }

signals:
    void added(tomekeeper::Borrower *person);

private:
    AddBorrowerSheet(ModelContext &context, const CloudSession *session, QSet<QString> existingEmails, QWidget *parent);
    QWidget *makeInvitationBox();
    void sync();
    void copySetupMessage();
    void save();

    ModelContext &m_context;
    QPointer<const CloudSession> m_session;
    QSet<QString> m_existingEmails;
    AddBorrowerForm m_form;
    QLineEdit *m_email;
    QLineEdit *m_name;
    QLabel *m_error;
    SubtleButton *m_add;
    QWidget *m_invitation = nullptr;
    QLabel *m_accountEmail = nullptr;
    SubtleButton *m_copy = nullptr;
    QWidget *m_copied = nullptr;
};

} // namespace tomekeeper
