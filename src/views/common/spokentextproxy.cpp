/*
 * Passes a model through unchanged but for the two accessibility roles, which a callback answers;
 * it must hold a function, as it is called without a test.
 */
#include "views/common/spokentextproxy.h"

namespace tomekeeper {

SpokenTextProxy::SpokenTextProxy(QAbstractItemModel *source, Spoken spoken, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_spoken(std::move(spoken))
{
    setSourceModel(source);
}

QVariant SpokenTextProxy::data(const QModelIndex &index, int role) const
{
    if (role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole)
        return m_spoken(mapToSource(index), role);
    return QIdentityProxyModel::data(index, role);
}

} // namespace tomekeeper
