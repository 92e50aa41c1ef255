/*
 * Works out the wording and limits for one book and its loans from their present state. The
 * functions keep nothing between calls but the fixed list of places, so a caller asks again after
 * a change. Optional results are absent when there is nothing to show, and dueLine pairs its text
 * with a kind so that the caller can choose a style.
 */
#include "views/allbooks/bookdetailrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "views/common/datetext.h"

#include <algorithm>

namespace tomekeeper {

namespace {

QString days(qint64 count)
{
    return TextUtils::counted(count, QStringLiteral("day"));
}

} // namespace

const QStringList &BookDetailRules::commonLocations()
{
    static const QStringList locations{QStringLiteral("Bookshelf"), QStringLiteral("E-book"),
                                       QStringLiteral("Audiobook"), QStringLiteral("Storage box"),
                                       QStringLiteral("Office")};
    return locations;
}

std::pair<qint64, qint64> BookDetailRules::copiesRange(const Book &book)
{
    const qint64 out = qint64(book.activeLoans().size());
    const qint64 upper = std::max<qint64>(99, book.quantity());
    // The lower end is capped at the upper one so the pair stays a valid range. With 3 copies and
    // 2 out it is 2 to 99; with 150 copies and none out it is 1 to 150.
    return {std::min(std::max<qint64>(1, out), upper), upper};
}

std::optional<QString> BookDetailRules::shelfLine(const Book &book)
{
    const qint64 out = qint64(book.activeLoans().size());
    if (book.quantity() < 2 && out == 0)
        return std::nullopt;
    // The free count is floored at 0, so the line does not show a negative number.
    return QStringLiteral("%1 of %2 on the shelf").arg(std::max<qint64>(0, book.freeCopies())).arg(book.quantity());
}

std::optional<QString> BookDetailRules::availabilityLine(const Book &book)
{
    if (book.freeCopies() < 1)
        return std::nullopt;
    if (book.activeLoans().empty())
        return QStringLiteral("Available");
    return QStringLiteral("%1 of %2 copies available").arg(book.freeCopies()).arg(book.quantity());
}

QString BookDetailRules::borrowerName(const Loan &loan)
{
    return loan.borrower() ? loan.borrower()->name() : QStringLiteral("Unknown borrower");
}

QString BookDetailRules::lentLine(const Loan &loan)
{
    return QStringLiteral("Lent ") + DateText::abbreviated(loan.checkoutDate());
}

std::pair<BookDetailRules::DueKind, QString> BookDetailRules::dueLine(const Loan &loan)
{
    // Overdue is tested first, since a loan past its due date still has that date and would
    // otherwise read "Due back".
    if (loan.isOverdue())
        return {DueKind::Overdue, QStringLiteral("Overdue by ") + days(loan.daysOverdue())};
    const std::optional<QDateTime> due = loan.effectiveDueDate();
    if (!due)
        return {DueKind::OpenEnded, QStringLiteral("Open-ended loan (no due date)")};
    return {DueKind::Due, QStringLiteral("Due back ") + DateText::abbreviated(*due)};
}

std::vector<Loan *> BookDetailRules::sortedLoans(const Book &book)
{
    // The sort works on a copy, so the order of the book's own loans stays as it was.
    std::vector<Loan *> loans = book.loans();
    std::stable_sort(loans.begin(), loans.end(),
                     [](const Loan *a, const Loan *b) { return a->checkoutDate() > b->checkoutDate(); });
    return loans;
}

QString BookDetailRules::historyName(const Loan &loan)
{
    return loan.borrower() ? loan.borrower()->name() : QStringLiteral("Unknown");
}

QString BookDetailRules::loanRangeText(const Loan &loan)
{
    const QString start = DateText::abbreviated(loan.checkoutDate());
    // A return date settles the text before the overdue test, so a loan that came back late shows
    // its two dates.
    if (loan.returnDate())
        return start + QStringLiteral(" → ") + DateText::abbreviated(*loan.returnDate());
    if (loan.isOverdue())
        return start + QStringLiteral(" → overdue by ") + days(loan.daysOverdue());
    return start + QStringLiteral(" → still out");
}

QString BookDetailRules::returnedBannerText(const Loan &loan)
{
    return QStringLiteral("Returned “") + (loan.book() ? loan.book()->title() : QStringLiteral("book")) +
           QStringLiteral("”");
}

QString BookDetailRules::deleteConfirmationTitle(const Book &book)
{
    return QStringLiteral("Delete \"") + book.title() + QStringLiteral("\"?");
}

} // namespace tomekeeper
