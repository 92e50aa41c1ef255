#pragma once

#include <QStyledItemDelegate>

namespace tomekeeper {

// Draws a sidebar row: the section's symbol in its tint, its title and, where it applies, a count badge.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 30;
    static constexpr int symbolSize = 17;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QFont badgeFont();
    // The badge's capsule for its text, with its padding of 5 across and 2 above and below.
    static QSizeF badgeSize(const QString &text);
};

} // namespace tomekeeper
