/*
 * Serves the open loans as a flat, sorted list and rebuilds all of it whenever the live query
 * reports new results. data() turns a row back into its loan through loanAt() and lets
 * CheckedOutRules word the texts.
 */
#include "views/checkedoutmodel.h"

#include "models/loan.h"
#include "views/checkedoutrules.h"

namespace tomekeeper {

CheckedOutModel::CheckedOutModel(ModelContext &context, QObject *parent)
    : QAbstractListModel(parent)
    , m_query(context, CheckedOutRules::openLoans())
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
        return CheckedOutRules::bookTitle(*loan) + QStringLiteral(", ") + CheckedOutRules::borrowedByLine(*loan) +
               QStringLiteral(", ") + CheckedOutRules::dueStatus(*loan).text;
    case Qt::ToolTipRole:
        return CheckedOutRules::detailsHelp();
    case LoanRole:
        return QVariant::fromValue(static_cast<void *>(loan));
    default:
        return {};
    }
}

Loan *CheckedOutModel::loanAt(int row) const
{
    // A row of -1, as an invalid index gives, and rows past the end yield null; data() answers
    // those with an empty QVariant.
    if (row < 0 || row >= int(m_sorted.size()))
        return nullptr;
    return m_sorted[size_t(row)];
}

void CheckedOutModel::reload()
{
    beginResetModel();
    m_sorted = CheckedOutRules::sortedLoans(m_query.results());
    endResetModel();
    // Sent only after the reset has ended, so listeners that read the model see the new rows.
    emit reloaded();
}

} // namespace tomekeeper
