/*
 * Turns a person and their loans into what the person page shows: loan lists, status lines, date
 * ranges and banner or question texts. Nothing here keeps state or changes a record; the functions
 * read the models, and the lists hand back pointers to the person's own loans. The loan history
 * builds on the sorted list, so the two agree on order.
 */
#include "views/people/borrowerdetailrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "views/common/datetext.h"

#include <algorithm>

namespace tomekeeper {

std::vector<Loan *> BorrowerDetailRules::currentLoans(const Borrower &person)
{
    return person.activeLoans();
}

std::vector<Loan *> BorrowerDetailRules::sortedLoans(const Borrower &person)
{
    // Sorts a local vector, so the person's own order, which the current loans follow, is left as
    // it is.
    std::vector<Loan *> loans = person.loans();
    std::stable_sort(loans.begin(), loans.end(),
                     [](const Loan *a, const Loan *b) { return a->checkoutDate() > b->checkoutDate(); });
    return loans;
}

std::vector<Loan *> BorrowerDetailRules::historyLoans(const Borrower &person)
{
    std::vector<Loan *> history = sortedLoans(person);
    // Filtering keeps the order of the rest: loans lent in May (returned), April (open) and March
    // (returned) become May, March.
    std::erase_if(history, [](const Loan *loan) { return !loan->returnDate(); });
    return history;
}

QString BorrowerDetailRules::bookTitle(const Loan &loan)
{
    return loan.book() ? loan.book()->title() : QStringLiteral("Unknown Book");
}

BorrowerDetailRules::StatusLine BorrowerDetailRules::statusLine(const Loan &loan)
{
    // Asked before the due date, because a late loan that also has a due date would otherwise read
    // as merely due.
    if (loan.isOverdue()) {
        const qint64 days = loan.daysOverdue();
        return {StatusLine::Kind::Overdue,
                QStringLiteral("Overdue by ") + TextUtils::counted(days, QStringLiteral("day"))};
    }
    if (const std::optional<QDateTime> due = loan.effectiveDueDate())
        return {StatusLine::Kind::Due, QStringLiteral("Due back ") + DateText::abbreviated(*due)};
    // "days" whatever the count, one included.
    return {StatusLine::Kind::Since, QStringLiteral("Since ") + DateText::abbreviated(loan.checkoutDate()) +
                                         QStringLiteral(" — ") + QString::number(loan.daysOut()) +
                                         QStringLiteral(" days")};
}

QString BorrowerDetailRules::loanRangeText(const Loan &loan)
{
    const QString start = DateText::abbreviated(loan.checkoutDate());
    if (!loan.returnDate())
        return start + QStringLiteral(" → still out");
    return start + QStringLiteral(" → ") + DateText::abbreviated(*loan.returnDate());
}

QString BorrowerDetailRules::undoBannerText(const Loan &loan)
{
    return QStringLiteral("Returned “") + (loan.book() ? loan.book()->title() : QStringLiteral("book")) +
           QStringLiteral("”");
}

QString BorrowerDetailRules::contactFieldText(const Borrower &person)
{
    return person.contactInfo().value_or(QString());
}

// Counterpart of contactFieldText(): an absent contact shows as an empty field, and an emptied
// field is stored as absent again.
std::optional<QString> BorrowerDetailRules::storedContact(const QString &typed)
{
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
}

QString BorrowerDetailRules::removeConfirmationTitle(const Borrower &person)
{
    return QStringLiteral("Remove ") + person.name() + QStringLiteral(" from Friends?");
}

} // namespace tomekeeper
