/*
 * Turns borrowed records, and the shared loan a record may have, into the sections, labels, badges
 * and spoken texts of the borrowed-books screen. No state is kept here, so a caller asks again
 * after a change. sections() filters through matches(), and its result goes on to emptyState()
 * together with the same records and search text. The short text functions are also the parts from
 * which the accessible texts are joined, which keeps shown and spoken wording alike. An absent
 * optional means there is nothing to show for that item.
 */
#include "views/borrowed/borrowedlistrules.h"

#include "models/borrowedbook.h"
#include "models/textutils.h"
#include "services/cloud/sharedloan.h"
#include "views/common/datetext.h"

#include <QStringList>

#include <algorithm>

namespace tomekeeper {

bool BorrowedListRules::matches(const BorrowedBook &book, const QString &searchText)
{
    // An empty search matches every record, so an idle search field hides nothing. The text is
    // passed on untrimmed.
    if (searchText.isEmpty())
        return true;
    // The author is optional and is dereferenced only after the check; a record without one can
    // still match by title or owner.
    return TextUtils::localizedCaseInsensitiveContains(book.title(), searchText) ||
           (book.author() && TextUtils::localizedCaseInsensitiveContains(*book.author(), searchText)) ||
           TextUtils::localizedCaseInsensitiveContains(book.ownerName(), searchText);
}

// Splits the records in one pass, so the current books keep the order they came in. With three
// books out of which one matches the search, totalOut is 3 and current holds 1. Returned records
// are dropped unless showReturned is set.
BorrowedListRules::Sections BorrowedListRules::sections(const std::vector<BorrowedBook *> &books,
                                                        const QString &searchText, bool showReturned)
{
    Sections result;
    for (BorrowedBook *book : books) {
        if (book->isStillOut()) {
            // Counted before the search is applied, so that the number in the title stays the same
            // while the user types.
            ++result.totalOut;
            if (matches(*book, searchText))
                result.current.push_back(book);
        } else if (showReturned && matches(*book, searchText)) {
            result.returned.push_back(book);
        }
    }
    // Latest return first. The stable sort leaves records with equal return dates in their
    // incoming order.
    std::stable_sort(result.returned.begin(), result.returned.end(), [](const BorrowedBook *a, const BorrowedBook *b) {
        // Only records that are not still out get into this list, and the dereference relies on
        // each of them having a return date.
        return *a->dateReturned() > *b->dateReturned();
    });
    return result;
}

QString BorrowedListRules::title(qsizetype totalOut)
{
    return QStringLiteral("Borrowed by Me (%1)").arg(totalOut);
}

// The order of the tests matters: no records at all, then something listed, then the reason why
// nothing is listed. The first test needs the unfiltered books, because empty sections alone can't
// tell an empty store from hidden rows.
std::optional<BorrowedListRules::EmptyState> BorrowedListRules::emptyState(const std::vector<BorrowedBook *> &books,
                                                                           const Sections &sections,
                                                                           const QString &searchText)
{
    if (books.empty())
        return EmptyState{QStringLiteral("Nothing Borrowed"), QStringLiteral("arrow.uturn.left.circle"),
                          QStringLiteral("When someone lends <i>you</i> a book, add it here so you remember to give "
                                         "it back.")};
    if (!sections.current.empty() || !sections.returned.empty())
        return std::nullopt;
    // Without a search each book still out would be in current, and returned ones would be listed
    // if they were shown. So what remains here is a history of hidden returned books, as the text
    // says. This holds only if the sections were built with the same search text.
    if (searchText.isEmpty())
        return EmptyState{QStringLiteral("Nothing Borrowed Right Now"), QStringLiteral("books.vertical"),
                          QStringLiteral("Returned books are hidden. Turn on Show Returned to see your history.")};
    return EmptyState{QStringLiteral("No Matches"), QStringLiteral("magnifyingglass"),
                      QStringLiteral("No borrowed books match your search.")};
}

// The count appears from two copies on: quantity 2 adds " ×2", while quantity 1 leaves the bare
// title.
QString BorrowedListRules::gridTitle(const BorrowedBook &book)
{
    return book.quantity() >= 2 ? book.title() + QStringLiteral(" ×") + QString::number(book.quantity()) : book.title();
}

QString BorrowedListRules::gridSubtitle(const BorrowedBook &book)
{
    return QStringLiteral("From ") + book.ownerName();
}

QString BorrowedListRules::gridStatus(const BorrowedBook &book)
{
    if (book.isStillOut())
        return QString::number(book.daysOut()) + QStringLiteral(" days");
    // As in sections(), a record that is not still out must have a return date.
    return QStringLiteral("Returned ") + DateText::abbreviated(*book.dateReturned());
}

std::optional<QString> BorrowedListRules::copiesText(const BorrowedBook &book)
{
    if (book.quantity() < 2)
        return std::nullopt;
    return QString::number(book.quantity()) + QStringLiteral(" copies");
}

std::optional<QString> BorrowedListRules::dateText(const BorrowedBook &book, const std::optional<SharedLoan> &shared)
{
    // The due date counts only while the book is out; after the return the return date takes its
    // place. A book that is out without a known due date gets no text. BorrowedCardDelegate picks
    // its icon by the leading "Due", so a change of wording here affects it.
    if (shared && shared->dueDate && book.isStillOut())
        return QStringLiteral("Due ") + DateText::abbreviated(*shared->dueDate);
    if (book.dateReturned())
        return QStringLiteral("Returned ") + DateText::abbreviated(*book.dateReturned());
    return std::nullopt;
}

QString BorrowedListRules::undoBannerText(const BorrowedBook &book)
{
    return QStringLiteral("Marked “") + book.title() + QStringLiteral("” returned.");
}

QString BorrowedListRules::deleteConfirmationTitle(const BorrowedBook &book)
{
    return QStringLiteral("Delete \"") + book.title() + QStringLiteral("\"?");
}

QString BorrowedListRules::detailsAccessibilityLabel(const BorrowedBook &book)
{
    return QStringLiteral("View details for ") + book.title() + QStringLiteral(", borrowed from ") + book.ownerName();
}

namespace {
// The one condition behind both the notice and the badge, so they appear and vanish together. A
// returned record shows neither, even if the loan at hand still has the status ReturnRequested.
bool returnIsRequested(const BorrowedBook &book, const std::optional<SharedLoan> &shared)
{
    return shared && shared->status == SharedLoanStatus::ReturnRequested && book.isStillOut();
}
} // namespace

std::optional<QString> BorrowedListRules::returnRequestNotice(const BorrowedBook &book,
                                                              const std::optional<SharedLoan> &shared)
{
    if (!returnIsRequested(book, shared))
        return std::nullopt;
    return QStringLiteral("Return requested — please mark it returned when it is back.");
}

std::optional<QString> BorrowedListRules::returnRequestBadge(const BorrowedBook &book,
                                                             const std::optional<SharedLoan> &shared)
{
    if (!returnIsRequested(book, shared))
        return std::nullopt;
    return QStringLiteral("Return requested");
}

QString BorrowedListRules::returnRequestBadgeAccessibilityLabel(const BorrowedBook &book)
{
    return QStringLiteral("Return requested for ") + book.title();
}

// The order here is the order in which accessibleDescription() reads the actions. A local book
// that is out gets both, a linked one that is out only Return, a local returned one only Delete,
// and a linked returned one an empty list.
std::vector<BorrowedListRules::RowAction> BorrowedListRules::rowActions(const BorrowedBook &book)
{
    std::vector<RowAction> actions;
    if (book.isStillOut())
        actions.push_back(RowAction::Return);
    // A linked record stays until it is returned through its loan.
    if (!book.cloudLoanID())
        actions.push_back(RowAction::Delete);
    return actions;
}

QString BorrowedListRules::actionText(RowAction action)
{
    switch (action) {
    case RowAction::Return:
        return QStringLiteral("I Returned It");
    case RowAction::Delete:
        return QStringLiteral("Delete");
    }
    return {};
}

QString BorrowedListRules::cardAccessibleText(const BorrowedBook &book, const std::optional<SharedLoan> &shared)
{
    QStringList parts{book.title()};
    // An empty author is skipped like an absent one; joined in, it would leave two commas in a
    // row.
    if (book.author() && !book.author()->isEmpty())
        parts << *book.author();
    parts << QStringLiteral("From ") + book.ownerName()
          << QStringLiteral("Borrowed ") + DateText::abbreviated(book.dateBorrowed());
    if (auto copies = copiesText(book))
        parts << *copies;
    if (auto date = dateText(book, shared))
        parts << *date;
    if (auto notice = returnRequestNotice(book, shared))
        parts << *notice;
    return parts.join(QStringLiteral(", "));
}

QString BorrowedListRules::markingReturnedLabel()
{
    return QStringLiteral("Marking this book returned");
}

QString BorrowedListRules::markingReturnedLabel(const BorrowedBook &book)
{
    return QStringLiteral("Marking ") + book.title() + QStringLiteral(" returned");
}

// The badge and the progress label come before the title, so a pending return is heard first.
// Without them the text is title, owner and status.
QString BorrowedListRules::cellAccessibleText(const BorrowedBook &book, const std::optional<SharedLoan> &shared,
                                              bool marking)
{
    QStringList parts;
    if (returnRequestBadge(book, shared))
        parts << returnRequestBadgeAccessibilityLabel(book);
    if (marking)
        parts << markingReturnedLabel(book);
    parts << gridTitle(book) << gridSubtitle(book) << gridStatus(book);
    return parts.join(QStringLiteral(", "));
}

QString BorrowedListRules::accessibleDescription(const BorrowedBook &book)
{
    // Opening the details is offered for every record, so the list of buttons is never empty.
    QStringList buttons{detailsAccessibilityLabel(book)};
    for (RowAction action : rowActions(book))
        buttons << actionText(action);
    return QStringLiteral("Buttons: ") + buttons.join(QStringLiteral(", "));
}

} // namespace tomekeeper
