#pragma once

#include <QIdentityProxyModel>

#include <functional>

namespace tomekeeper {

// The same rows for a view that shows them otherwise: only what a screen reader hears of a row (its
// accessible text and description) comes from `spoken`, asked with the source index.
class SpokenTextProxy : public QIdentityProxyModel {
    Q_OBJECT

public:
    using Spoken = std::function<QVariant(const QModelIndex &source, int role)>;

    SpokenTextProxy(QAbstractItemModel *source, Spoken spoken, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;

private:
    Spoken m_spoken;
};

} // namespace tomekeeper
