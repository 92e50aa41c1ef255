#pragma once

#include "models/borrower.h"
#include "store/livequery.h"
#include "views/common/viewenvironment.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

namespace tomekeeper {

class Book;
class Borrower;
class CheckoutForm;
class SubtleButton;
template <class T> class LiveQuery;

// The lend sheet: one copy of one book to one person, chosen from the people or added on the spot, with
// the lend date and an optional due date. The rules live in CheckoutForm; this draws and forwards.
class CheckoutSheet : public QDialog {
    Q_OBJECT

public:
    CheckoutSheet(Book &book, const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~CheckoutSheet() override;

    // What the lend actions of other screens call: the sheet for the book, window-modal over the opener's
    // window, deleted once closed.
    static CheckoutSheet *open(Book &book, const ViewEnvironment &environment, QWidget *opener);

    CheckoutForm &form() const { return *m_form; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildFriendCard(QWidget *card);
    void buildLoanCard(QWidget *card);
    void reloadPicker();
    void syncFromForm();
    void lend();
    void showNotice();
    void fitHeight();

    ViewEnvironment m_environment;
    std::unique_ptr<LiveQuery<Borrower>> m_people;
    std::unique_ptr<CheckoutForm> m_form;
    bool m_appeared = false;

    QScrollArea *m_scroll = nullptr;
    QLabel *m_heading = nullptr;
    QWidget *m_pickerPane = nullptr;
    QComboBox *m_picker = nullptr;
    QWidget *m_addPane = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_contact = nullptr;
    SubtleButton *m_chooseExisting = nullptr;
    QDateEdit *m_checkoutDate = nullptr;
    QCheckBox *m_hasDueDate = nullptr;
    QWidget *m_dueRow = nullptr;
    QDateEdit *m_dueDate = nullptr;
    QLabel *m_dueCaption = nullptr;
    SubtleButton *m_lend = nullptr;
};

} // namespace tomekeeper
