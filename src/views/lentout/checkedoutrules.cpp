/*
 * Decides what the Lent Out cards say, how they are ordered and which buttons they carry, through
 * static functions that keep no state. The query picks the open loans, the sort puts the urgent
 * ones first, and small text helpers are combined into the screen-reader strings. Buttons depend
 * on whether a loan may be returned locally or is ruled by its shared loan.
 */
#include "views/lentout/checkedoutrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "views/common/datetext.h"
#include "views/lentout/loanactionpolicy.h"

#include <algorithm>
#include <numeric>
#include <optional>

namespace tomekeeper {

FetchDescriptor<Loan> CheckedOutRules::openLoans()
{
    // The lend-date order still counts after sortedLoans, whose stable sort leaves loans due at
    // the same moment as they came.
    return {[](const Loan &loan) { return !loan.returnDate(); },
            [](const Loan &a, const Loan &b) { return a.checkoutDate() < b.checkoutDate(); },
            {}};
}

std::vector<Loan *> CheckedOutRules::sortedLoans(const std::vector<Loan *> &loans)
{
    // Worked out once per loan: whether a loan is overdue depends on the clock and takes calendar arithmetic.
    struct Key {
        bool overdue;
        std::optional<QDateTime> due;
    };
    // keys[i] belongs to loans[i], so the sort below moves positions instead of pointers and the
    // match holds. Fixed keys also keep the comparison consistent if a loan becomes overdue while
    // the sort runs.
    std::vector<Key> keys;
    keys.reserve(loans.size());
    for (const Loan *loan : loans)
        keys.push_back({loan->isOverdue(), loan->effectiveDueDate()});

    std::vector<size_t> order(loans.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Take A overdue since the 5th, B due on the 20th, C without a due date and D overdue since
    // the 2nd: the result is D, A, B, C.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].overdue != keys[b].overdue)
            return keys[a].overdue;
        // Equal due moments compare false both ways, which leaves the pair in input order.
        if (keys[a].due && keys[b].due)
            return *keys[a].due < *keys[b].due;
        // Here at most one of the two has a due date, and that one goes first.
        if (keys[a].due || keys[b].due)
            return keys[a].due.has_value();
        return loans[a]->checkoutDate() < loans[b]->checkoutDate();
    });

    std::vector<Loan *> sorted;
    sorted.reserve(loans.size());
    for (size_t index : order)
        sorted.push_back(loans[index]);
    return sorted;
}

qsizetype CheckedOutRules::overdueCount(const std::vector<Loan *> &loans)
{
    return std::count_if(loans.begin(), loans.end(), [](const Loan *loan) { return loan->isOverdue(); });
}

QString CheckedOutRules::title(qsizetype openCount)
{
    return QStringLiteral("Lent Out (%1)").arg(openCount);
}

QString CheckedOutRules::overdueLabel(qsizetype overdueCount)
{
    return QString::number(overdueCount) + QStringLiteral(" overdue");
}

CheckedOutRules::EmptyState CheckedOutRules::emptyState()
{
    return {QStringLiteral("Nothing Lent Out Right Now"), QStringLiteral("books.vertical"),
            QStringLiteral("All your books are on the shelf."),
            QStringLiteral("“Give to the one who begs from you, and do not refuse the one who would borrow from you.”"),
            QStringLiteral("Matthew 5:42")};
}

CheckedOutRules::DueStatus CheckedOutRules::dueStatus(const Loan &loan)
{
    // This test has to come before the due date is looked at, or a late loan with a due date would
    // read as merely “Due”.
    if (loan.isOverdue()) {
        const qint64 days = loan.daysOverdue();
        return {DueStatus::Kind::Overdue,
                QStringLiteral("Overdue by ") + TextUtils::counted(days, QStringLiteral("day")),
                QStringLiteral("exclamationmark.circle.fill")};
    }
    if (const std::optional<QDateTime> due = loan.effectiveDueDate())
        return {DueStatus::Kind::Due, QStringLiteral("Due ") + DateText::abbreviated(*due), QStringLiteral("calendar")};
    return {DueStatus::Kind::NoDueDate, QStringLiteral("No due date"), QStringLiteral("infinity")};
}

QString CheckedOutRules::bookTitle(const Loan &loan)
{
    return loan.book() ? loan.book()->title() : QStringLiteral("Unknown Book");
}

QString CheckedOutRules::borrowedByLine(const Loan &loan)
{
    return QStringLiteral("Borrowed by ") + (loan.borrower() ? loan.borrower()->name() : QStringLiteral("Unknown"));
}

QString CheckedOutRules::lentLine(const Loan &loan)
{
    return QStringLiteral("Lent ") + DateText::abbreviated(loan.checkoutDate());
}

QString CheckedOutRules::daysOutText(const Loan &loan)
{
    return QString::number(loan.daysOut()) + QStringLiteral(" days out");
}

QString CheckedOutRules::detailsAccessibilityLabel(const Loan &loan)
{
    return QStringLiteral("View details for ") + bookTitle(loan);
}

std::optional<CheckedOutRules::ActionRow>
CheckedOutRules::actionRow(const Loan &loan, const std::optional<SharedLoan> &shared, bool signedIn,
                           const std::optional<QUuid> &actionLoanID, bool sending)
{
    if (LoanActionPolicy::allowsLocalReturn(loan.cloudLoanID())) {
        ActionRow row;
        // A second Send to Friend while the first call runs would make a second shared loan.
        if (friendEmail(loan, signedIn))
            row.buttons.push_back({CardAction::SendToFriend, QStringLiteral("Send to Friend"), false, !sending});
        // Return is added without a condition and stays enabled during a send, so a local row
        // holds at least this button.
        row.buttons.push_back({CardAction::Return, QStringLiteral("Return"), true, true});
        return row;
    }
    if (!shared || (shared->status != SharedLoanStatus::Active && shared->status != SharedLoanStatus::ReturnRequested))
        return std::nullopt;
    // One shared action at a time, whichever loan it is for.
    const bool idle = !actionLoanID.has_value();
    ActionRow row;
    if (shared->status == SharedLoanStatus::Active)
        row.buttons.push_back({CardAction::AskForItBack, QStringLiteral("Ask for It Back"), true, idle});
    // One button per row stands out: Ask for It Back while the loan is active, and Mark Returned
    // once the return has been requested and it stands alone.
    row.buttons.push_back({CardAction::MarkReturned, QStringLiteral("Mark Returned"),
                           shared->status == SharedLoanStatus::ReturnRequested, idle});
    // An empty actionLoanID equals no id, so nothing shows progress while idle. When an action
    // runs for one shared loan, the buttons of all shared cards are disabled but only that loan's
    // card shows progress.
    row.showsProgress = actionLoanID == shared->id;
    return row;
}

std::optional<QString> CheckedOutRules::friendEmail(const Loan &loan, bool signedIn)
{
    // The address comes from the borrower alone, yet a loan without a book is refused too, so it
    // gets no Send to Friend button.
    if (!signedIn || !loan.borrower() || !loan.book())
        return std::nullopt;
    return TextUtils::emailIn(loan.borrower()->contactInfo());
}

QString CheckedOutRules::accessibleText(const Loan &loan)
{
    return QStringList{bookTitle(loan), borrowedByLine(loan), dueStatus(loan).text, lentLine(loan), daysOutText(loan)}
        .join(QStringLiteral(", "));
}

QString CheckedOutRules::accessibleDescription(const Loan &loan, const std::optional<ActionRow> &row)
{
    // The details entry leads even without an action row. A local loan of “Emma” with one button
    // reads “Buttons: View details for Emma, Return”; disabled buttons are listed as well.
    QStringList buttons{detailsAccessibilityLabel(loan)};
    if (row) {
        for (const ActionButton &button : row->buttons)
            buttons << button.label;
    }
    return QStringLiteral("Buttons: ") + buttons.join(QStringLiteral(", "));
}

QString CheckedOutRules::undoBannerText(const Loan &loan)
{
    return QStringLiteral("Returned “") + (loan.book() ? loan.book()->title() : QStringLiteral("book")) +
           QStringLiteral("”.");
}

} // namespace tomekeeper
