#pragma once

#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>

namespace tomekeeper {

class BookGridCell;
class CoverImageCache;
class Preferences;

// A cover grid: the model's books as BookGridCell cards in the shared column layout, drawn by a delegate so
// tens of thousands of books scroll smoothly. Covers decode off the main thread and appear when ready.
class BookGridView : public QListView {
    Q_OBJECT

public:
    BookGridView(Preferences &preferences, CoverImageCache &covers, QWidget *parent = nullptr);

    BookGridCell *cell() const { return m_cell; }
    // What every grid of cards shares: cells of one size flowing left to right and wrapping, scrolled by
    // the pixel, with no frame and no horizontal scrolling.
    static void setUpGrid(QListView &view);

    // The current number of columns.
    int columnCount() const { return m_columns; }

    // For a grid on a page that scrolls as a whole: the grid stays as tall as all its cells, and the cell the
    // keyboard moves to is scrolled into sight on the page.
    void showEveryCell(QScrollArea *page);
    // Keeps the current item of a view that shows all its items in sight on the page that scrolls it.
    static void followCurrent(QAbstractItemView *view, QScrollArea *page);

    void setModel(QAbstractItemModel *model) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void watchModel();
    void fitHeight();

    BookGridCell *m_cell;
    int m_columns = 1;
    bool m_showsEveryCell = false;
    QPointer<QScrollArea> m_page;
    QPointer<QItemSelectionModel> m_followed;
};

} // namespace tomekeeper
