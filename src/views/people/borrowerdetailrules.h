#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace tomekeeper {

class Borrower;
class Loan;

// The person page: the books the person has now, the returned ones, and their texts. The name and contact
// fields write into the record on every keystroke and rely on automatic saving; a return goes through
// LoanReturn with this page's banner, and the removal is the people list's (BorrowerListRules::remove).
class BorrowerDetailRules {
public:
    BorrowerDetailRules() = delete;

    static constexpr std::chrono::seconds undoLifetime{8};

    // Open loans in the order the person's loans are kept, not sorted.
    static std::vector<Loan *> currentLoans(const Borrower &person);
    // Every loan, the latest lent first; loans lent at the same moment keep their order.
    static std::vector<Loan *> sortedLoans(const Borrower &person);
    // The returned loans of sortedLoans().
    static std::vector<Loan *> historyLoans(const Borrower &person);

    static QString bookTitle(const Loan &loan);

    struct StatusLine {
        enum class Kind { Overdue, Due, Since };
        Kind kind;
        QString text;
    };
    // The line under a current loan's title.
    static StatusLine statusLine(const Loan &loan);
    // "Mar 4, 2025 → Apr 1, 2025", or "… → still out" for a loan not back yet.
    static QString loanRangeText(const Loan &loan);
    static QString undoBannerText(const Loan &loan);

    // The contact field: empty clears the contact, anything else (spaces too) is kept as typed.
    static QString contactFieldText(const Borrower &person);
    static std::optional<QString> storedContact(const QString &typed);

    static QString removeConfirmationTitle(const Borrower &person);
    static QString removeConfirmationMessage()
    {
        return QStringLiteral("This hides them from Friends and lending choices. Their existing loans and borrowing "
                              "history remain safely in place.");
    }
};

} // namespace tomekeeper
