#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tomekeeper {

class Book;
class Loan;

// What the book detail screen shows and allows, worded as it shows it.
class BookDetailRules {
public:
    static const QStringList &commonLocations();

    // Copies can never go below the copies that are out; a stored count above 99 is never clamped.
    static std::pair<qint64, qint64> copiesRange(const Book &book);
    // "1 of 3 on the shelf", shown with two copies or more, or while any copy is out.
    static std::optional<QString> shelfLine(const Book &book);
    // "Available", "2 of 3 copies available", or absent when no copy is free.
    static std::optional<QString> availabilityLine(const Book &book);
    static QString allOutText() { return QStringLiteral("All copies are out right now."); }

    static QString borrowerName(const Loan &loan);
    static QString lentLine(const Loan &loan);
    enum class DueKind { Overdue, OpenEnded, Due };
    static std::pair<DueKind, QString> dueLine(const Loan &loan);

    // Every loan, the latest lent first; loans lent at the same moment keep their order.
    static std::vector<Loan *> sortedLoans(const Book &book);
    static QString historyName(const Loan &loan);
    static QString loanRangeText(const Loan &loan);

    static QString returnedBannerText(const Loan &loan);
    static QString deleteConfirmationTitle(const Book &book);
    static QString deleteConfirmationMessage()
    {
        return QStringLiteral("This removes the book and its borrowing history. This can't be undone.");
    }
};

} // namespace tomekeeper
