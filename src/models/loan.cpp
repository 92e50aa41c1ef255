/*
 * Creates loans, links them to a book and a borrower, and works out how long a copy has been out
 * and whether it is late. Nothing about lateness is stored: each call derives it from the dates
 * and the current DayCalendar, so answers change as time passes. isOverdue() and daysOverdue()
 * both rest on effectiveDueDate().
 */
#include "models/loan.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"

namespace tomekeeper {

namespace {
// Positions in the toOnes list of entityDescription(), book at 0 and borrower at 1; reordering one
// without the other would make a setter change the wrong link.
enum ToOne { BookLink, BorrowerLink };
}

Loan::Loan()
    : m_id(QUuid::createUuid())
    , m_checkoutDate(DayCalendar::current().now())
{
}

Loan::Loan(Book *book, Borrower *borrower, const QDateTime &checkoutDate, const std::optional<QDateTime> &dueDate)
    : m_id(QUuid::createUuid())
    , m_book(book)
    , m_borrower(borrower)
    , m_checkoutDate(checkoutDate)
    , m_dueDate(dueDate)
{
}

const EntityDescription &Loan::entityDescription()
{
    static const EntityDescription description = [] {
        EntityDescription d;
        d.name = QStringLiteral("Loan");
        d.create = [] { return std::unique_ptr<Loan>(new Loan(FromStore())); };
        d.fields = {
            storedField(QStringLiteral("id"), &Loan::m_id),
            storedField(QStringLiteral("checkoutDate"), &Loan::m_checkoutDate),
            storedField(QStringLiteral("returnDate"), &Loan::m_returnDate),
            storedField(QStringLiteral("notes"), &Loan::m_notes),
            storedField(QStringLiteral("reminderDate"), &Loan::m_reminderDate),
            storedField(QStringLiteral("dueDate"), &Loan::m_dueDate),
            storedField(QStringLiteral("cloudLoanID"), &Loan::m_cloudLoanID),
        };
        d.toOnes = {
            toOneRelationship(QStringLiteral("book"), &Loan::m_book, QStringLiteral("loans")),
            toOneRelationship(QStringLiteral("borrower"), &Loan::m_borrower, QStringLiteral("loans")),
        };
        return d;
    }();
    return description;
}

void Loan::setBook(Book *book)
{
    setToOne(BookLink, book);
}

void Loan::setBorrower(Borrower *borrower)
{
    setToOne(BorrowerLink, borrower);
}

qint64 Loan::daysOut() const
{
    const DayCalendar &calendar = DayCalendar::current();
    return calendar.wholeDaysBetween(m_checkoutDate, calendar.now());
}

std::optional<QDateTime> Loan::effectiveDueDate() const
{
    // The due date wins when both are set; the reminder date counts only without one.
    return m_dueDate ? m_dueDate : m_reminderDate;
}

bool Loan::isOverdue() const
{
    const std::optional<QDateTime> due = effectiveDueDate();
    // A returned copy is not overdue, however late it came back, nor is a loan with neither date.
    if (m_returnDate || !due)
        return false;
    const DayCalendar &calendar = DayCalendar::current();
    // Comparing starts of days ignores the hour: due on the 10th at 09:00, a copy is not overdue
    // at 23:00 that day, but is from the start of the 11th.
    return calendar.startOfDay(*due) < calendar.startOfDay(calendar.now());
}

qint64 Loan::daysOverdue() const
{
    // Also guarantees that effectiveDueDate() holds a value when it is dereferenced below.
    if (!isOverdue())
        return 0;
    const DayCalendar &calendar = DayCalendar::current();
    return calendar.wholeDaysBetween(calendar.startOfDay(*effectiveDueDate()), calendar.startOfDay(calendar.now()));
}

} // namespace tomekeeper
