/*
 * Flattens the current and returned books into one list of rows and answers the views' questions
 * about them. Rows change only through setSections(); a row with a null book is a heading, and
 * data(), flags() and bookAt() build on that. Texts and loans are fetched on each query, not
 * stored, so a repaint shows the record's present state. The model keeps bare book pointers and
 * doesn't delete them: they must stay valid until the next setSections().
 */
#include "views/borrowed/borrowedrowsmodel.h"

#include "models/borrowedbook.h"
#include "services/cloud/sharedloan.h"
#include "views/borrowed/borrowedlistrules.h"
#include "views/common/bookgridcell.h"

#include <QGuiApplication>
#include <QPalette>

namespace tomekeeper {

BorrowedRowsModel::BorrowedRowsModel(bool withHeadings, LoanLookup loan, QObject *parent)
    : QAbstractListModel(parent)
    , m_withHeadings(withHeadings)
    , m_loan(std::move(loan))
{
}

void BorrowedRowsModel::setSections(const std::vector<BorrowedBook *> &current,
                                    const std::vector<BorrowedBook *> &returned)
{
    std::vector<Row> rows;
    // An empty group adds no heading either. With headings, two current books and none returned
    // give 3 rows; one current and two returned give 5.
    const auto group = [&](const QString &heading, const std::vector<BorrowedBook *> &books) {
        if (books.empty())
            return;
        if (m_withHeadings)
            rows.push_back({heading, nullptr});
        for (BorrowedBook *book : books)
            rows.push_back({{}, book});
    };
    group(QStringLiteral("Still Have"), current);
    group(QStringLiteral("Returned"), returned);

    // The sizes are compared first because std::equal with three iterators would otherwise read
    // past the end of m_rows. Books are compared by pointer, so an edited record still counts as
    // the same row.
    const bool sameRows = rows.size() == m_rows.size() &&
                          std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const Row &a, const Row &b) {
                              return a.book == b.book && a.heading == b.heading;
                          });
    if (sameRows) {
        // Only the texts may have changed: keep the views' scroll position and selection.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int BorrowedRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: Qt asks for the children of a row too, and there are none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BorrowedRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    // Headings answer only the text roles and HeadingRole; other roles get an invalid value, which
    // BookRole readers see as 0.
    if (!row.book) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.heading;
        if (role == HeadingRole)
            return true;
        return {};
    }
    const BorrowedBook &book = *row.book;
    switch (role) {
    case Qt::DisplayRole:
        return BorrowedListRules::gridTitle(book);
    case Qt::AccessibleTextRole:
        // m_withHeadings also tells cards from cover cells here. m_loan is called unchecked, so
        // the constructor needs a real function.
        return m_withHeadings ? BorrowedListRules::cardAccessibleText(book, m_loan(book))
                              : BorrowedListRules::cellAccessibleText(book, m_loan(book), isMarking(book));
    case Qt::AccessibleDescriptionRole:
        return BorrowedListRules::accessibleDescription(book);
    case HeadingRole:
        return false;
    case BookRole:
        // The pointer travels as an integer; the reader has to cast it back to BorrowedBook.
        return QVariant::fromValue(quintptr(row.book));
    case BookGridCell::CoverDataRole:
        if (auto cover = book.coverImageData())
            return *cover;
        return {};
    case BookGridCell::SubtitleRole:
        return BorrowedListRules::gridSubtitle(book);
    case BookGridCell::StatusTextRole:
        return BorrowedListRules::gridStatus(book);
    case BookGridCell::BusyRole:
        return isMarking(book);
    case BookGridCell::StatusColorRole:
        return book.isStillOut() ? QColor(255, 149, 0) : QGuiApplication::palette().color(QPalette::PlaceholderText);
    default:
        return {};
    }
}

bool BorrowedRowsModel::isMarking(const BorrowedBook &book) const
{
    // Until setMarking() is called, no book counts as being returned.
    return m_marking && m_marking(book);
}

Qt::ItemFlags BorrowedRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractListModel::flags(index);
    // A heading can't be selected, so a selection holds books only.
    if (!bookAt(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

BorrowedBook *BorrowedRowsModel::bookAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(row)].book;
}

// Searches by pointer and gives -1 for a book not listed, for instance one the search has filtered
// out.
int BorrowedRowsModel::rowOf(const BorrowedBook *book) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].book == book)
            return int(i);
    return -1;
}

} // namespace tomekeeper
