#pragma once

#include "models/loan.h"
#include "store/livequery.h"
#include "views/common/viewenvironment.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tomekeeper {

class Borrower;
class UndoBanner;

// The page of one person: name and contact edited in place, what they have now with Return and its
// Undo, their returned loans, and removal from Friends after asking.
class BorrowerDetailView : public QWidget {
    Q_OBJECT

public:
    BorrowerDetailView(Borrower &person, const ViewEnvironment &environment, QWidget *parent = nullptr);

    Borrower &person() const { return m_person; }
    UndoBanner &undoBanner() const { return *m_banner; }

    void returnLoan(Loan &loan);
    void undoReturn();
    void confirmRemoval();

signals:
    // "Remove Friend" was chosen; the page should close.
    void removed();

private:
    void rebuild();
    void refreshBanner();

    Borrower &m_person;
    ViewEnvironment m_environment;
    // Watches every loan, so a lend or return made elsewhere shows here too.
    LiveQuery<Loan> m_loans;
    UndoBanner *m_banner;
    QLineEdit *m_name;
    QLineEdit *m_contact;
    QWidget *m_bannerRow;
    QLabel *m_bannerText;
    QWidget *m_current;
    QVBoxLayout *m_currentRows;
    QWidget *m_history;
    QVBoxLayout *m_historyRows;
};

} // namespace tomekeeper
