/*
 * Places items in one row when their size hints fit the width, and in a column otherwise.
 * arrange() both measures and places: heightForWidth() runs it without moving anything and
 * setGeometry() runs it for real, so the two agree on the height.
 */
#include "views/common/fittingrowlayout.h"

#include <QWidget>

#include <algorithm>

namespace tomekeeper {

FittingRowLayout::FittingRowLayout(int rowSpacing, int columnSpacing, QWidget *parent)
    : QLayout(parent)
    , m_rowSpacing(rowSpacing)
    , m_columnSpacing(columnSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FittingRowLayout::~FittingRowLayout()
{
    // The layout owns its items but not the widgets they hold, which stay with their parent.
    qDeleteAll(m_items);
}

void FittingRowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *FittingRowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // From here on the caller owns the item.
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

int FittingRowLayout::rowWidth() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width += item->sizeHint().width();
    // There is one gap fewer than items, and none when the layout is empty: three items 40 wide
    // with a spacing of 8 need 136.
    return width + m_rowSpacing * std::max(0, int(m_items.size()) - 1);
}

bool FittingRowLayout::fitsInRow(int width) const
{
    const QMargins margins = contentsMargins();
    return rowWidth() <= width - margins.left() - margins.right();
}

QSize FittingRowLayout::sizeHint() const
{
    int height = 0;
    for (const QLayoutItem *item : m_items)
        height = std::max(height, item->sizeHint().height());
    const QMargins margins = contentsMargins();
    return QSize(rowWidth(), height) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FittingRowLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem *item : m_items)
        width = std::max(width, item->minimumSize().width());
    const QMargins margins = contentsMargins();
    // The column is the narrowest form, so the widest minimum sets the width, and the height is
    // what the items need at that width.
    return QSize(width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right()));
}

int FittingRowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void FittingRowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FittingRowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // The full width goes in, because fitsInRow() takes the margins off itself.
    const bool row = fitsInRow(rect.width());
    int x = area.left();
    int y = area.top();
    int rowHeight = 0;
    // The tallest hint sets the row's height: an item 20 high in a row 30 high starts 5 down.
    for (const QLayoutItem *item : m_items)
        rowHeight = std::max(rowHeight, item->sizeHint().height());
    for (QLayoutItem *item : m_items) {
        const QSize hint = item->sizeHint();
        if (row) {
            // Vertically centred in the row.
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
            x += hint.width() + m_rowSpacing;
        } else {
            // In the column only the width is cut to the area; the height stays as hinted.
            if (apply)
                item->setGeometry(QRect(QPoint(area.left(), y), hint.boundedTo(QSize(area.width(), hint.height()))));
            y += hint.height() + m_columnSpacing;
        }
    }
    const QMargins margins = contentsMargins();
    if (row)
        return rowHeight + margins.top() + margins.bottom();
    // The loop adds a spacing after the last item too, which comes off here: two items 20 high
    // with a spacing of 6 reach 52 and take 46.
    return std::max(0, y - area.top() - m_columnSpacing) + margins.top() + margins.bottom();
}

} // namespace tomekeeper
