/*
 * Serves the Lent Out list from a live query of open loans. A change in the results runs a reload
 * that sorts them into one vector, and row counts, roles and lookups read that vector. Button rows
 * are not kept here but asked of a callback whenever they are needed.
 */
#include "views/lentout/checkedoutmodel.h"

#include "models/loan.h"
#include "views/lentout/checkedoutrules.h"

namespace tomekeeper {

CheckedOutModel::CheckedOutModel(ModelContext &context, QObject *parent)
    : QAbstractListModel(parent)
    , m_query(context, CheckedOutRules::openLoans())
    , m_actionRows(
          [](const Loan &loan) { return CheckedOutRules::actionRow(loan, std::nullopt, false, std::nullopt, false); })
{
    connect(&m_query, &LiveQueryBase::resultsChanged, this, &CheckedOutModel::reload);
    m_sorted = CheckedOutRules::sortedLoans(m_query.results());
}

int CheckedOutModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sorted.size());
}

QVariant CheckedOutModel::data(const QModelIndex &index, int role) const
{
    Loan *loan = loanAt(index.row());
    if (!loan)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CheckedOutRules::bookTitle(*loan);
    case Qt::AccessibleTextRole:
        // The badges read as elements of their own (the view's accessible rows).
        return CheckedOutRules::accessibleText(*loan);
    case Qt::AccessibleDescriptionRole:
        return CheckedOutRules::accessibleDescription(*loan, actionRow(*loan));
    case LoanRole:
        return QVariant::fromValue(static_cast<void *>(loan));
    default:
        return {};
    }
}

void CheckedOutModel::setActionRows(ActionRows rows)
{
    m_actionRows = std::move(rows);
    // With no rows there is no valid last index to report, so an empty model stays silent.
    if (!m_sorted.empty())
        emit dataChanged(index(0), index(int(m_sorted.size()) - 1));
}

Loan *CheckedOutModel::loanAt(int row) const
{
    if (row < 0 || row >= int(m_sorted.size()))
        return nullptr;
    return m_sorted[size_t(row)];
}

void CheckedOutModel::reload()
{
    // The reset brackets the swap, so views drop their indexes before row numbers change meaning.
    // The reloaded signal goes last, when listeners can already read the new order.
    beginResetModel();
    m_sorted = CheckedOutRules::sortedLoans(m_query.results());
    endResetModel();
    emit reloaded();
}

} // namespace tomekeeper
