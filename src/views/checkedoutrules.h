#pragma once

#include "store/fetchdescriptor.h"

#include <QString>

#include <chrono>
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

    static QString undoBannerText(const Loan &loan);
    // The name the reminder of an undone return addresses.
    static QString reminderBorrowerName(const Loan &loan);
};

} // namespace tomekeeper
