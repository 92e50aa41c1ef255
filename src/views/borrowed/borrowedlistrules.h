#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tomekeeper {

class BorrowedBook;
struct SharedLoan;

// The sections, counts and texts of Borrowed by Me, derived from the records in query order
// (earliest borrowed first).
class BorrowedListRules {
public:
    struct Sections {
        std::vector<BorrowedBook *> current;
        std::vector<BorrowedBook *> returned;
        qsizetype totalOut = 0;
    };

    // The search is a locale-aware, case-insensitive substring test of title, author and owner.
    static bool matches(const BorrowedBook &book, const QString &searchText);
    static Sections sections(const std::vector<BorrowedBook *> &books, const QString &searchText, bool showReturned);
    static QString title(qsizetype totalOut);

    struct EmptyState {
        QString title;
        QString symbol;
        QString description;
    };
    // Absent while something is listed.
    static std::optional<EmptyState> emptyState(const std::vector<BorrowedBook *> &books, const Sections &sections,
                                                const QString &searchText);

    static QString gridTitle(const BorrowedBook &book);
    static QString gridSubtitle(const BorrowedBook &book);
    static QString gridStatus(const BorrowedBook &book);
    // The copies item and the due or returned item of a card, as far as they apply.
    static std::optional<QString> copiesText(const BorrowedBook &book);
    static std::optional<QString> dateText(const BorrowedBook &book, const std::optional<SharedLoan> &shared);
    static QString undoBannerText(const BorrowedBook &book);
    static QString deleteConfirmationTitle(const BorrowedBook &book);
    static QString detailsAccessibilityLabel(const BorrowedBook &book);

    // The card's line about a return the owner asked for, and the cover cell's badge with its spoken
    // label; absent unless the shared loan asks for the book back while it is still here.
    static std::optional<QString> returnRequestNotice(const BorrowedBook &book,
                                                      const std::optional<SharedLoan> &shared);
    static std::optional<QString> returnRequestBadge(const BorrowedBook &book, const std::optional<SharedLoan> &shared);
    static QString returnRequestBadgeAccessibilityLabel(const BorrowedBook &book);

    // What a row offers besides opening the details: "I Returned It" while the book is out, "Delete" for a
    // record not linked to a shared loan. The card paints them as buttons, the cover cell's menu lists them,
    // and the keyboard reaches them through the row's menu.
    enum class RowAction { Return, Delete };
    static std::vector<RowAction> rowActions(const BorrowedBook &book);
    static QString actionText(RowAction action);

    // What a screen reader says for a row: the texts it shows, in reading order, and what pressing it and
    // its buttons do.
    static QString cardAccessibleText(const BorrowedBook &book, const std::optional<SharedLoan> &shared);
    // `marking`: its shared return is in flight, which the cell's progress indicator reads out.
    static QString cellAccessibleText(const BorrowedBook &book, const std::optional<SharedLoan> &shared,
                                      bool marking = false);
    // The progress indicator of a shared return in flight: on the card and the sheet, and on a cover cell.
    static QString markingReturnedLabel();
    static QString markingReturnedLabel(const BorrowedBook &book);
    static QString accessibleDescription(const BorrowedBook &book);
};

} // namespace tomekeeper
