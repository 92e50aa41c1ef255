#pragma once

#include "views/people/addborrowerform.h"

#include <QDialog>
#include <QSet>

class QLabel;
class QLineEdit;

namespace tomekeeper {

class Borrower;
class ModelContext;
class SubtleButton;

// The add-person sheet: a name and optional contact details, saved at once. The rules live in
// AddBorrowerForm.
class AddBorrowerSheet : public QDialog {
    Q_OBJECT

public:
    // existingEmails is kept for the invitation of a signed-in account; saving never consults it.
    AddBorrowerSheet(ModelContext &context, QSet<QString> existingEmails, QWidget *parent = nullptr);

    AddBorrowerForm &form() { return m_form; }

signals:
    void added(tomekeeper::Borrower *person);

private:
    void sync();
    void save();

    ModelContext &m_context;
    QSet<QString> m_existingEmails;
    AddBorrowerForm m_form;
    QLineEdit *m_email;
    QLineEdit *m_name;
    QLabel *m_error;
    SubtleButton *m_add;
};

} // namespace tomekeeper
