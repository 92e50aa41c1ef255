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
};

} // namespace tomekeeper
