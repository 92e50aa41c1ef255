/*
 * Turns a book's active loans, free copies and quantity into the wording and colour of its status.
 * The row and the cover cell rank the same facts differently: the row speaks of an overdue loan
 * only once no copy is free, while the cell reports it first. Both call a book without active
 * loans available, whatever the free count says. The tags line and the quantity badge are plain
 * formatting and look at no loans.
 */
#include "views/allbooks/bookstatus.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "views/common/datetext.h"

#include <QStringList>

#include <algorithm>

namespace tomekeeper {

namespace {
const QString available = QStringLiteral("checkmark.circle");
const QString person = QStringLiteral("person.fill");
} // namespace

BookStatus::Row BookStatus::row(const Book &book)
{
    const std::vector<Loan *> open = book.activeLoans();
    const qint64 free = book.freeCopies();
    // Tested before the free count, so a book with nothing lent reads Available even if
    // freeCopies() gives 0.
    if (open.empty())
        return {{QStringLiteral("Available"), Tone::Green, available}, std::nullopt};
    if (free >= 1)
        return {{QStringLiteral("%1 of %2 available").arg(std::max<qint64>(free, 0)).arg(book.quantity()), Tone::Green,
                 available},
                std::nullopt};
    // From here on no copy is free. One loan can be shown by its borrower's name; several are
    // summed up below.
    if (open.size() == 1) {
        const Loan &loan = *open.front();
        const QString name = loan.borrower() ? loan.borrower()->name() : QStringLiteral("Unknown");
        Row result{{name, loan.isOverdue() ? Tone::Red : Tone::Orange, person}, std::nullopt};
        // A loan that is not overdue and has no effective due date leaves the detail empty, so the
        // row shows the name alone.
        if (loan.isOverdue()) {
            const qint64 days = loan.daysOverdue();
            result.detail = Line{QStringLiteral("Overdue by ") + TextUtils::counted(days, QStringLiteral("day")),
                                 Tone::Red, QString()};
        } else if (const std::optional<QDateTime> due = loan.effectiveDueDate()) {
            result.detail = Line{QStringLiteral("Due %1").arg(DateText::abbreviated(*due)), Tone::Secondary, QString()};
        }
        return result;
    }
    // One overdue loan among several is enough to turn the summary red.
    const bool anyOverdue = std::any_of(open.begin(), open.end(), [](const Loan *loan) { return loan->isOverdue(); });
    return {{QStringLiteral("All %1 copies out").arg(book.quantity()), anyOverdue ? Tone::Red : Tone::Orange, person},
            std::nullopt};
}

BookStatus::Line BookStatus::grid(const Book &book)
{
    const std::vector<Loan *> open = book.activeLoans();
    // Tested ahead of the free count: with 1 of 3 copies free and one loan overdue, the cell reads
    // "Overdue" while the row reads "1 of 3 available".
    if (std::any_of(open.begin(), open.end(), [](const Loan *loan) { return loan->isOverdue(); }))
        return {QStringLiteral("Overdue"), Tone::Red, QString()};
    const qint64 free = book.freeCopies();
    if (!open.empty() && free < 1)
        return {QStringLiteral("Lent out"), Tone::Orange, QString()};
    if (!open.empty())
        return {QStringLiteral("%1 of %2 available").arg(free).arg(book.quantity()), Tone::Green, QString()};
    if (book.quantity() < 2)
        return {QStringLiteral("Available"), Tone::Green, QString()};
    return {QStringLiteral("Available ×") + QString::number(book.quantity()), Tone::Green, QString()};
}

QString BookStatus::tagsLine(const QString &tags)
{
    QStringList pieces;
    // Trimming follows the split, so "a, b" gives "#a  #b" without the blank after the comma.
    for (const QString &piece : tags.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pieces << QLatin1Char('#') + TextUtils::trimmedSpacesAndTabs(piece);
    return pieces.join(QStringLiteral("  "));
}

std::optional<QString> BookStatus::quantityBadge(const Book &book)
{
    if (book.quantity() < 2)
        return std::nullopt;
    return QStringLiteral("×%1").arg(book.quantity());
}

} // namespace tomekeeper
