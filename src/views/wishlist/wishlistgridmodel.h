#pragma once

#include <QStandardItemModel>

namespace tomekeeper {

// One cover grid's books; a drag carries the dragged books' identifiers.
class WishlistGridModel : public QStandardItemModel {
    Q_OBJECT

public:
    using QStandardItemModel::QStandardItemModel;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
};

} // namespace tomekeeper
