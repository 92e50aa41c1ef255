#pragma once

#include "models/borrowedbook.h"
#include "services/cloud/sharedloan.h"
#include "views/common/viewenvironment.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tomekeeper {

class SubtleButton;

// The detail sheet of one borrowed book: title, author, owner and note edited in place on the record,
// how long it has been out, and the ways to give it back or delete it. Returning and deleting go
// through the screen that opened it.
class BorrowedBookDetailSheet : public QDialog {
    Q_OBJECT

public:
    struct Actions {
        // "I Returned It", as the record's return policy says.
        std::function<void(BorrowedBook *)> returnBook;
        // Closes the record at once ("Returned All").
        std::function<void(BorrowedBook *)> markReturned;
        // Starts the screen's delete confirmation.
        std::function<void(BorrowedBook *)> requestDelete;
        std::function<bool(const BorrowedBook &)> returnEnabled;
        // Its shared return is in flight.
        std::function<bool(const BorrowedBook &)> marking;
    };

    BorrowedBookDetailSheet(const ViewEnvironment &environment, BorrowedBook &book, std::optional<SharedLoan> shared,
                            Actions actions, QWidget *parent = nullptr);

    BorrowedBook &book() const { return m_book; }
    QString headerText() const;

private:
    void rebuildActions();
    void updateHeader();
    // The return button and its progress indicator follow the loan actions in flight; a return started here
    // closes the sheet once the book is no longer out.
    void updateReturnControl();

    ViewEnvironment m_environment;
    BorrowedBook &m_book;
    std::optional<SharedLoan> m_shared;
    Actions m_actions;
    QLineEdit *m_title;
    QLineEdit *m_author;
    QLineEdit *m_owner;
    QLineEdit *m_notes;
    QLabel *m_header;
    QWidget *m_actionArea = nullptr;
    QPushButton *m_returnButton = nullptr;
    QWidget *m_markingIndicator = nullptr;
    bool m_returnStarted = false;
    QVBoxLayout *m_layout;
};

} // namespace tomekeeper
