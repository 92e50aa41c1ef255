#pragma once

#include <QStyledItemDelegate>

namespace tomekeeper {

// One row of the people list: the name, the contact text when there is one, and what the person has out.
class BorrowerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tomekeeper
