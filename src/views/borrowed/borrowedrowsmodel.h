#pragma once

#include "services/cloud/sharedloan.h"

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class BorrowedBook;

// The rows of Borrowed by Me: the "Still Have" books, then the "Returned" ones, each group led by its
// heading row when headings are wanted (the list of cards; without headings the rows are cover cells). The
// screen hands in the sections afresh on every change.
class BorrowedRowsModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // bool: a heading row, whose display text is the heading.
        HeadingRole = Qt::UserRole + 0x700,
        // quintptr of the BorrowedBook of a book row.
        BookRole,
    };
    using LoanLookup = std::function<std::optional<SharedLoan>(const BorrowedBook &)>;

    // Whether the book's shared return is in flight.
    using Marking = std::function<bool(const BorrowedBook &)>;

    BorrowedRowsModel(bool withHeadings, LoanLookup loan, QObject *parent = nullptr);
    void setMarking(Marking marking) { m_marking = std::move(marking); }

    void setSections(const std::vector<BorrowedBook *> &current, const std::vector<BorrowedBook *> &returned);
    // One section's books, without a heading.
    void setBooks(const std::vector<BorrowedBook *> &books) { setSections(books, {}); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Null for a heading row.
    BorrowedBook *bookAt(int row) const;
    int rowOf(const BorrowedBook *book) const;
    std::optional<SharedLoan> loanOf(const BorrowedBook &book) const { return m_loan(book); }
    bool isMarking(const BorrowedBook &book) const;

private:
    struct Row {
        QString heading;
        BorrowedBook *book = nullptr;
    };
    bool m_withHeadings;
    LoanLookup m_loan;
    Marking m_marking;
    std::vector<Row> m_rows;
};

} // namespace tomekeeper
