/*
 * Records the lending of one copy: who has it, when it left, when it is due and when it came back.
 * The return date alone decides whether the loan is open. Plain values change through setStored
 * with their Property, and the two links through setToOne. The date questions at the end are
 * answered from these members at the time of the call.
 */
#pragma once

#include "store/record.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class Book;
class Borrower;

// One copy of a book lent to one person.
class Loan : public Record {
public:
    // The first seven values follow the order of the fields in entityDescription(); the two
    // relationships come last. Their values, 7 and 8, are not the positions that setBook() and
    // setBorrower() pass to setToOne.
    enum Property {
        Id,
        CheckoutDate,
        ReturnDate,
        Notes,
        ReminderDate,
        DueDate,
        CloudLoanID,
        BookProperty,
        BorrowerProperty
    };

    // A new open loan with a fresh identifier, lent now.
    Loan();
    // Generates a fresh id too, and sets both links directly in the members; the loan starts open,
    // without notes or reminder.
    Loan(Book *book, Borrower *borrower, const QDateTime &checkoutDate, const std::optional<QDateTime> &dueDate);

    static const EntityDescription &entityDescription();
    const EntityDescription &entity() const override { return entityDescription(); }

    const QUuid &id() const { return m_id; }
    Book *book() const { return m_book; }
    Borrower *borrower() const { return m_borrower; }
    const QDateTime &checkoutDate() const { return m_checkoutDate; }
    const std::optional<QDateTime> &returnDate() const { return m_returnDate; }
    const std::optional<QString> &notes() const { return m_notes; }
    const std::optional<QDateTime> &reminderDate() const { return m_reminderDate; }
    const std::optional<QDateTime> &dueDate() const { return m_dueDate; }
    const std::optional<QUuid> &cloudLoanID() const { return m_cloudLoanID; }

    void setId(const QUuid &id) { setStored(Id, m_id, id); }
    void setBook(Book *book);
    void setBorrower(Borrower *borrower);
    void setCheckoutDate(const QDateTime &date) { setStored(CheckoutDate, m_checkoutDate, date); }
    void setReturnDate(const std::optional<QDateTime> &date) { setStored(ReturnDate, m_returnDate, date); }
    void setNotes(const std::optional<QString> &notes) { setStored(Notes, m_notes, notes); }
    void setReminderDate(const std::optional<QDateTime> &date) { setStored(ReminderDate, m_reminderDate, date); }
    void setDueDate(const std::optional<QDateTime> &date) { setStored(DueDate, m_dueDate, date); }
    void setCloudLoanID(const std::optional<QUuid> &id) { setStored(CloudLoanID, m_cloudLoanID, id); }

    // Clearing the return date with setReturnDate({}) makes the loan open again.
    bool isOpen() const { return !m_returnDate; }
    // Whole days since the copy went out, counted to now even once it is back.
    qint64 daysOut() const;
    // Empty when the loan has neither a due date nor a reminder date.
    std::optional<QDateTime> effectiveDueDate() const;
    // Due before today; a copy due today is not yet overdue.
    bool isOverdue() const;
    // 0 unless isOverdue(), so never a count of days still left.
    qint64 daysOverdue() const;

private:
    // Makes a blank record for the factory: null id, invalid checkout date, no links.
    explicit Loan(FromStore) {}
    QUuid m_id;
    Book *m_book = nullptr;
    Borrower *m_borrower = nullptr;
    QDateTime m_checkoutDate;
    std::optional<QDateTime> m_returnDate;
    std::optional<QString> m_notes;
    std::optional<QDateTime> m_reminderDate;
    std::optional<QDateTime> m_dueDate;
    std::optional<QUuid> m_cloudLoanID;
};

} // namespace tomekeeper
