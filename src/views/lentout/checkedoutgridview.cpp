#include "views/lentout/checkedoutgridview.h"

#include "views/common/bookgridview.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace tomekeeper {

CheckedOutGridView::CheckedOutGridView(QWidget *parent)
    : QListView(parent)
{
    BookGridView::setUpGrid(*this);
    setTopPadding(padding);
}

void CheckedOutGridView::setTopPadding(int top)
{
    // Each cell carries the gap to its right and below, so the trailing margins lose one gap.
    setViewportMargins(padding, top, padding - spacing, padding - spacing);
}

void CheckedOutGridView::setCardHeight(std::function<int(int cardWidth)> height)
{
    m_cardHeight = std::move(height);
    relayout();
}

void CheckedOutGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
}

void CheckedOutGridView::relayout()
{
    // The width the list lays its rows out in: it keeps room for a scroll bar that may come, and a row
    // wraps unless it fits with a pixel to spare. That width holds the cards and one trailing gap.
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    m_columns = CardColumns::fit(std::max(width - 1, 1));
    const int height = m_cardHeight ? m_cardHeight(m_columns.cardWidth) : 150;
    const QSize grid(m_columns.cardWidth + spacing, height + spacing);
    if (gridSize() != grid)
        setGridSize(grid);
}

} // namespace tomekeeper
