#pragma once

#include "models/loan.h"
#include "store/livequery.h"
#include "views/lentout/checkedoutrules.h"

#include <QAbstractListModel>

#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class Loan;
class ModelContext;

// The open loans for the Lent Out list, in display order (overdue first), re-sorted whenever the store
// changes an open loan. One row per loan; the delegate draws the card from the loan itself.
class CheckedOutModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { LoanRole = Qt::UserRole + 1 };

    explicit CheckedOutModel(ModelContext &context, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The buttons of a loan's card; until set, every card offers the local row as for a signed-out user.
    using ActionRows = std::function<std::optional<CheckedOutRules::ActionRow>(const Loan &loan)>;
    void setActionRows(ActionRows rows);
    std::optional<CheckedOutRules::ActionRow> actionRow(const Loan &loan) const { return m_actionRows(loan); }
    // The state of the shared loan a card is linked to, when the cache holds it; the card then shows its badges.
    using SharedStatuses = std::function<std::optional<SharedLoanStatus>(const Loan &loan)>;
    void setSharedStatuses(SharedStatuses statuses) { m_sharedStatuses = std::move(statuses); }
    std::optional<SharedLoanStatus> sharedStatus(const Loan &loan) const
    {
        return m_sharedStatuses ? m_sharedStatuses(loan) : std::nullopt;
    }

    Loan *loanAt(int row) const;
    const std::vector<Loan *> &loans() const { return m_sorted; }
    // Every open loan, counted for the title whatever the list shows.
    qsizetype openCount() const { return m_query.size(); }

    // Re-sorts without a store change, for a new day.
    void reload();

signals:
    void reloaded();

private:
    LiveQuery<Loan> m_query;
    ActionRows m_actionRows;
    SharedStatuses m_sharedStatuses;
    std::vector<Loan *> m_sorted;
};

} // namespace tomekeeper
