#pragma once

#include "models/borrower.h"
#include "models/loan.h"
#include "store/livequery.h"

#include <QAbstractListModel>

#include <vector>

namespace tomekeeper {

class Borrower;
class Loan;
class ModelContext;

// The listed people (not removed) by name, for the people list. Loans are watched too, so a row's
// "Currently has:" line follows every lend and return.
class BorrowerListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { ContactRole = Qt::UserRole + 1, CurrentlyHasRole };

    explicit BorrowerListModel(ModelContext &context, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    Borrower *personAt(int row) const;
    const std::vector<Borrower *> &people() const { return m_listed; }
    void reload();

signals:
    void reloaded();

private:
    LiveQuery<Borrower> m_people;
    LiveQuery<Loan> m_loans;
    std::vector<Borrower *> m_listed;
};

} // namespace tomekeeper
