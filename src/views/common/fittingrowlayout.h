#pragma once

#include <QLayout>
#include <QList>

namespace tomekeeper {

// Lays its items out side by side when the row fits the width, and stacked, leading-aligned, otherwise.
class FittingRowLayout : public QLayout {
    Q_OBJECT

public:
    FittingRowLayout(int rowSpacing, int columnSpacing, QWidget *parent = nullptr);
    ~FittingRowLayout() override;

    // Whether the items stand in one row at this width.
    bool fitsInRow(int width) const;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int rowWidth() const;
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_rowSpacing;
    int m_columnSpacing;
};

} // namespace tomekeeper
