#pragma once

#include "services/cloud/sharedloan.h"
#include "store/fetchdescriptor.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <optional>
#include <vector>

namespace tomekeeper {

class Loan;

// Lent Out: the open loans in display order, the overdue count and the texts of the cards, the empty state
// and the undo banner. Day-dependent results are worked out afresh on every call.
class CheckedOutRules {
public:
    CheckedOutRules() = delete;

    static constexpr std::chrono::seconds undoLifetime{6};

    // Loans without a return date, the oldest lend first: the query the screen is built with.
    static FetchDescriptor<Loan> openLoans();
    // Overdue loans first; then by due moment, loans without one last; ties and loans without a due date
    // by lend date; loans that still tie keep the given order.
    static std::vector<Loan *> sortedLoans(const std::vector<Loan *> &loans);
    static qsizetype overdueCount(const std::vector<Loan *> &loans);

    static QString title(qsizetype openCount);
    // "2 overdue", shown from one overdue loan on.
    static QString overdueLabel(qsizetype overdueCount);

    struct EmptyState {
        QString title;
        QString symbol;
        QString message;
        QString quotation;
        QString reference;
    };
    static EmptyState emptyState();

    struct DueStatus {
        enum class Kind { Overdue, Due, NoDueDate };
        Kind kind;
        QString text;
        QString symbol;
    };
    static DueStatus dueStatus(const Loan &loan);

    static QString bookTitle(const Loan &loan);
    static QString borrowedByLine(const Loan &loan);
    static QString lentLine(const Loan &loan);
    static QString daysOutText(const Loan &loan);
    static QString detailsAccessibilityLabel(const Loan &loan);
    static QString detailsHelp() { return QStringLiteral("View and edit this book's details"); }

    // The buttons at the foot of a card. A local loan can be returned here (and sent to a friend's account
    // when the borrower's contact holds an e-mail address); a shared loan is asked back or marked returned;
    // a shared loan not (or no longer) open in the cache offers nothing.
    enum class CardAction { SendToFriend, Return, AskForItBack, MarkReturned };
    struct ActionButton {
        CardAction action;
        QString label;
        bool prominent;
        bool enabled;
        friend bool operator==(const ActionButton &, const ActionButton &) = default;
    };
    struct ActionRow {
        std::vector<ActionButton> buttons;
        // The card's shared loan is the one whose action is in flight.
        bool showsProgress = false;
    };
    // `shared` is the cached shared loan of the loan's cloud loan id; `actionLoanID` the shared loan whose
    // action runs now; `sending` that the loan is being sent to the borrower's account. Absent: the card has
    // no action row.
    static std::optional<ActionRow> actionRow(const Loan &loan, const std::optional<SharedLoan> &shared, bool signedIn,
                                              const std::optional<QUuid> &actionLoanID, bool sending);
    // The borrower's address, lower-cased, when the loan may be sent to the borrower's account.
    static std::optional<QString> friendEmail(const Loan &loan, bool signedIn);
    static QString markReturnedHelp()
    {
        return QStringLiteral("Use this when the book is back, even if the borrower forgot to mark it returned. "
                              "Both accounts will update.");
    }
    static QString progressLabel() { return QStringLiteral("Asking for this book back"); }

    // What a screen reader reads for a card: its visible lines, and the buttons it holds.
    static QString accessibleText(const Loan &loan);
    static QString accessibleDescription(const Loan &loan, const std::optional<ActionRow> &row);

    static QString undoBannerText(const Loan &loan);
};

} // namespace tomekeeper
