/*
 * Keeps a filtered list of people for a view and reads each row's texts from BorrowerListRules on
 * request. Changes to people or loans lead to reload(), which filters the query's results again
 * and resets the model.
 */
#include "views/people/borrowerlistmodel.h"

#include "models/borrower.h"
#include "models/loan.h"
#include "views/people/borrowerlistrules.h"

namespace tomekeeper {

BorrowerListModel::BorrowerListModel(ModelContext &context, QObject *parent)
    : QAbstractListModel(parent)
    , m_people(context, BorrowerListRules::allBorrowers())
    , m_loans(context)
{
    connect(&m_people, &LiveQueryBase::resultsChanged, this, &BorrowerListModel::reload);
    connect(&m_loans, &LiveQueryBase::resultsChanged, this, &BorrowerListModel::reload);
    // Filled directly instead of through reload(), as no view can be attached yet and there is
    // nothing to reset.
    m_listed = BorrowerListRules::activeBorrowers(m_people.results());
}

int BorrowerListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : int(m_listed.size());
}

QVariant BorrowerListModel::data(const QModelIndex &index, int role) const
{
    Borrower *person = personAt(index.row());
    if (!person)
        return {};
    const BorrowerListRules::Row row = BorrowerListRules::row(*person);
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    // Joins the parts that are present: without a contact, a row reads "Ana, Currently has: Emma".
    case Qt::AccessibleTextRole: {
        QString text = row.name;
        if (row.contact)
            text += QStringLiteral(", ") + *row.contact;
        if (row.currentlyHas)
            text += QStringLiteral(", ") + *row.currentlyHas;
        return text;
    }
    case ContactRole:
        return row.contact ? QVariant(*row.contact) : QVariant();
    case CurrentlyHasRole:
        return row.currentlyHas ? QVariant(*row.currentlyHas) : QVariant();
    default:
        return {};
    }
}

Borrower *BorrowerListModel::personAt(int row) const
{
    if (row < 0 || row >= int(m_listed.size()))
        return nullptr;
    return m_listed[size_t(row)];
}

void BorrowerListModel::reload()
{
    // The list may change only between these two calls, or views would use stale rows. reloaded()
    // comes after them, so its listeners see the new list.
    beginResetModel();
    m_listed = BorrowerListRules::activeBorrowers(m_people.results());
    endResetModel();
    emit reloaded();
}

} // namespace tomekeeper
