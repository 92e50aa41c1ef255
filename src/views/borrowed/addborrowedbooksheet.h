#pragma once

#include "models/borrower.h"
#include "store/livequery.h"
#include "views/common/viewenvironment.h"

#include <QDateTime>
#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tomekeeper {

class BorrowedBook;
class SubtleButton;

// "Add a Book You Borrowed": the title, an optional author, whose book it is (picked from the people list
// or typed as a new person, who then joins the list) and the day it was borrowed. Stored as a borrowed
// record, adding a copy to a still-open record of the same title and owner.
class AddBorrowedBookSheet : public QDialog {
    Q_OBJECT

public:
    explicit AddBorrowedBookSheet(const ViewEnvironment &environment, QWidget *parent = nullptr);

    bool isAddingNew() const { return m_isAddingNew; }
    void setAddingNew(bool addingNew);
    bool canSave() const;
    // The first e-mail address in a contact text, lower-cased; what a report to the owner's account uses.
    static std::optional<QString> emailIn(const std::optional<QString> &contact);

    QLineEdit *titleField() const { return m_title; }
    QLineEdit *authorField() const { return m_author; }
    QComboBox *personPicker() const { return m_picker; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *contactField() const { return m_contact; }
    QDateEdit *dateField() const { return m_date; }
    QPushButton *addButton() const;

public slots:
    // Add and the Return key.
    void save();

signals:
    // The record that took the book: a new one, or an open one that gained a copy.
    void recorded(tomekeeper::BorrowedBook *book);

private:
    struct Owner {
        QString name;
        std::optional<QString> contact;
    };
    bool pickingMode() const;
    void updateState();
    void reloadPeople();
    void showFailure(const QString &message);

    ViewEnvironment m_environment;
    LiveQuery<Borrower> m_people;
    QDateTime m_dateBorrowed;
    bool m_isAddingNew = false;
    bool m_isSaving = false;

    QLineEdit *m_title;
    QLineEdit *m_author;
    QFormLayout *m_form = nullptr;
    QPushButton *m_someoneNew = nullptr;
    QComboBox *m_picker;
    QLineEdit *m_name;
    QLineEdit *m_contact;
    QPushButton *m_chooseExisting;
    QDateEdit *m_date;
    QLabel *m_matchPreview;
    SubtleButton *m_add;
};

} // namespace tomekeeper
