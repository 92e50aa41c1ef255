#pragma once

#include "store/livequery.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class Book;
class Borrower;
class LendingActions;
class Loan;
class Preferences;

// The lend sheet's state and rules: the choice of person or a new one, the lend date with the due date that
// follows it until the user moves the due date, when "Lend Book" is allowed, and the lend itself. Built
// afresh for each opening of the sheet.
class CheckoutForm {
public:
    // `people` is the query of every person by name (BorrowerListRules::allBorrowers()); the lending period is
    // read from "defaultLendingWeeks" each time the default due date is worked out.
    CheckoutForm(Book &book, const LiveQuery<Borrower> &people, const Preferences &preferences);

    Book &book() const { return m_book; }
    // Everyone who may be chosen, in the query's order; read afresh, so a person removed meanwhile is gone.
    std::vector<Borrower *> activeBorrowers() const;

    std::optional<QUuid> selectedBorrowerID;
    // Asks for a new person in place of the picker; the typed name and contact survive switching back and forth.
    bool isAddingNew = false;
    QString newBorrowerName;
    // Stored exactly as typed; only an empty field stores no contact.
    QString newBorrowerContact;
    bool hasDueDate = true;

    // The sheet came on screen: without anyone to choose it asks for a new person, and the due date takes
    // the default for the lend date unless the user has already moved it.
    void appear();

    const QDateTime &checkoutDate() const { return m_checkoutDate; }
    void setCheckoutDate(const QDateTime &date);
    // The date pickers change only the day; the time of day stays.
    void setCheckoutDay(const QDate &day);
    const QDateTime &dueDate() const { return m_dueDate; }
    void setDueDate(const QDateTime &date);
    void setDueDay(const QDate &day);
    // On once the due date differs from the default for the lend date; from then on it stays where it is.
    bool dueDateInitialized() const { return m_dueDateInitialized; }
    QDateTime defaultDueDate() const;

    // The picker shows while someone can be chosen and no new person was asked for.
    bool isPickerMode() const;
    // In the new-person fields, the way back to the picker, offered only when someone can be chosen.
    bool offersChooseExisting() const { return !activeBorrowers().empty(); }
    bool canSave() const;

    QString heading() const;
    // The caption under the due date, or the open-ended one without a due date.
    QString dueDateCaption() const;

    enum class Outcome {
        NotReady, // nothing to lend to (blank name, nobody chosen, the chosen person removed); nothing changed
        Lent,     // saved; the sheet closes
        NotSaved, // nothing of the attempt remains; the "Book Lent" alert shows the notice, its OK closes the sheet
    };
    struct Result {
        Outcome outcome = Outcome::NotReady;
        Loan *loan = nullptr;
    };
    // Lends to the chosen person, or to the new one of the new-person fields, with the reminder of a loan with
    // a due date, and saves. When the save fails, nothing of the attempt remains and the notice says why.
    Result checkOut(LendingActions &lending);

    const std::optional<QString> &cloudNotice() const { return m_cloudNotice; }
    void dismissNotice() { m_cloudNotice.reset(); }

private:
    Borrower *chosenBorrower() const;

    Book &m_book;
    const LiveQuery<Borrower> &m_people;
    const Preferences &m_preferences;
    QDateTime m_checkoutDate;
    QDateTime m_dueDate;
    bool m_dueDateInitialized = false;
    std::optional<QString> m_cloudNotice;
};

} // namespace tomekeeper
