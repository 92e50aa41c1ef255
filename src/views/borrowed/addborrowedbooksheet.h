#pragma once

#include "models/borrower.h"
#include "store/livequery.h"
#include "views/common/viewenvironment.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <optional>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tomekeeper {

class BorrowedBook;
class BusyIndicator;
class CloudSession;
class SubtleButton;

// "Add a Book You Borrowed": the title, an optional author, whose book it is (picked from the people list
// or typed as a new person, who then joins the list) and the day it was borrowed. Stored as a borrowed
// record, adding a copy to a still-open record of the same title and owner; when the owner's contact holds
// an e-mail address and a backend client exists, the book is reported to the owner's account first and
// stored as a new record linked to the shared loan that report made.
class AddBorrowedBookSheet : public QDialog {
    Q_OBJECT

public:
    explicit AddBorrowedBookSheet(const ViewEnvironment &environment, QWidget *parent = nullptr);

    bool isAddingNew() const { return m_isAddingNew; }
    void setAddingNew(bool addingNew);
    bool canSave() const;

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
    // Escape and closing the window; ignored while a save runs (Cancel still closes).
    void reject() override;

private:
    struct Owner {
        QString name;
        std::optional<QString> contact;
    };
    // What one report to an owner's account sends.
    struct Report {
        QString ownerEmail;
        QString title;
        std::optional<QString> author;
        QDateTime checkoutDate;
        bool operator==(const Report &) const = default;
    };
    // A report the backend took, kept so that a retry after a failed save links the same shared loan.
    struct Reported {
        Report report;
        QUuid userID;
        QUuid loanID;
    };

    bool pickingMode() const;
    void updateState();
    void reloadPeople();
    void recordLocally(const QString &title, const std::optional<QString> &author, const QString &ownerName,
                       Borrower *created);
    void reportToOwner(const Report &report, const QString &ownerName, Borrower *created);
    // The rest of a report, also when the sheet has closed meanwhile (`sheet` is then null).
    static void recordReported(QPointer<AddBorrowedBookSheet> sheet, const ViewEnvironment &environment,
                               const Report &report, const QString &ownerName, Borrower *created, const QUuid &loanID);
    static void failed(QPointer<AddBorrowedBookSheet> sheet, CloudSession &session, const QString &description);
    void showFailure(const QString &message);

    ViewEnvironment m_environment;
    LiveQuery<Borrower> m_people;
    QDateTime m_dateBorrowed;
    bool m_isAddingNew = false;
    bool m_isSaving = false;
    std::optional<Reported> m_reported;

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
    BusyIndicator *m_savingIndicator;
};

} // namespace tomekeeper
