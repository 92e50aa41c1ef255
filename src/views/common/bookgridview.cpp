/*
 * Lays out book cards as a wrapping list whose grid size follows the viewport's width. A resize
 * runs relayout(), which sets the column count and cell size, and then, for a grid inside a
 * scrolling page, fitHeight(), which needs that column count to work out the rows. showEveryCell()
 * and setModel() may come in either order, since both end in watchModel(), which does nothing
 * until the grid has both the mode and a model.
 */
#include "views/common/bookgridview.h"

#include "platform/desktop/preferences.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridcolumns.h"
#include "views/common/coverimagecache.h"
#include "views/common/theme.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tomekeeper {

BookGridView::BookGridView(Preferences &preferences, CoverImageCache &covers, QWidget *parent)
    : QListView(parent)
    , m_cell(new BookGridCell(preferences, covers, this))
{
    setObjectName(QStringLiteral("bookGrid"));
    setItemDelegate(m_cell);
    setUpGrid(*this);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    Theme::repaintOnStyleChange(viewport(), preferences);
    connect(&covers, &CoverImageCache::thumbnailReady, viewport(), qOverload<>(&QWidget::update));
    relayout();
}

void BookGridView::setUpGrid(QListView &view)
{
    view.setViewMode(QListView::ListMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.setResizeMode(QListView::Adjust);
    view.setMovement(QListView::Static);
    view.setUniformItemSizes(true);
    // Laid out in batches, so a grid of thousands of cells opens at once.
    view.setLayoutMode(QListView::Batched);
    view.setBatchSize(500);
    view.setSpacing(0);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setSelectionRectVisible(false);
    view.setFrameShape(QFrame::NoFrame);
    view.verticalScrollBar()->setSingleStep(24);
}

void BookGridView::showEveryCell(QScrollArea *page)
{
    m_showsEveryCell = true;
    m_page = page;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watchModel();
}

void BookGridView::followCurrent(QAbstractItemView *view, QScrollArea *page)
{
    // The view must already have its selection model, and lie within the page's widget for mapTo()
    // to work. The margins of half a cell bring the whole cell into sight, not just its centre.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, page,
                     [view, page](const QModelIndex &index) {
                         if (!index.isValid())
                             return;
                         const QRect rect = view->visualRect(index);
                         const QPoint centre = view->viewport()->mapTo(page->widget(), rect.center());
                         page->ensureVisible(centre.x(), centre.y(), rect.width() / 2, rect.height() / 2 + 4);
                     });
}

void BookGridView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    watchModel();
}

void BookGridView::watchModel()
{
    QAbstractItemModel *watched = model();
    if (!m_showsEveryCell || !watched)
        return;
    // This can run again for the same model, so unique connections keep fitHeight() from being
    // called twice for one change.
    connect(watched, &QAbstractItemModel::modelReset, this, &BookGridView::fitHeight, Qt::UniqueConnection);
    connect(watched, &QAbstractItemModel::layoutChanged, this, &BookGridView::fitHeight, Qt::UniqueConnection);
    connect(watched, &QAbstractItemModel::rowsInserted, this, &BookGridView::fitHeight, Qt::UniqueConnection);
    connect(watched, &QAbstractItemModel::rowsRemoved, this, &BookGridView::fitHeight, Qt::UniqueConnection);
    // Each model comes with a selection model of its own.
    if (m_page && selectionModel() != m_followed) {
        // Qt::UniqueConnection doesn't work with the lambda in followCurrent(), so m_followed
        // remembers which selection model is already connected.
        followCurrent(this, m_page);
        m_followed = selectionModel();
    }
    fitHeight();
}

void BookGridView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    relayout();
    if (m_showsEveryCell)
        fitHeight();
}

void BookGridView::fitHeight()
{
    const int count = model() ? model()->rowCount() : 0;
    const int columns = std::max(1, m_columns);
    // Rounds up to whole rows: 11 cells in 4 columns give (11 + 3) / 4 = 3, and an empty model
    // gives none.
    const int height = (count + columns - 1) / columns * gridSize().height() + 2 * frameWidth();
    // Setting the height causes a resize, which leads back here; the comparison ends that round
    // trip.
    if (this->height() != height)
        setFixedHeight(height);
}

void BookGridView::relayout()
{
    const int width = viewport()->width();
    const BookGridColumns::Layout layout = BookGridColumns::layout(width, BookGridCell::cardWidth);
    m_columns = layout.count;
    // Each column's share of the width, so the cards spread evenly across the row.
    // The list wraps only when a row fits with room to spare, hence the pixel less.
    const int cellWidth = std::max(int(std::floor(qreal(width - 1) / layout.count)), int(BookGridCell::cardWidth));
    const int cellHeight = int(std::ceil(BookGridCell::tallestCardHeight())) + BookGridColumns::spacing;
    // For 800 px and five columns the cell is floor(799 / 5) = 159 px wide, so a row takes 795 px
    // and doesn't wrap early.
    const QSize grid(cellWidth, cellHeight);
    if (gridSize() != grid)
        setGridSize(grid);
}

} // namespace tomekeeper
