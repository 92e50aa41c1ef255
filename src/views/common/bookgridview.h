#pragma once

#include <QListView>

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    BookGridCell *m_cell;
    int m_columns = 1;
};

} // namespace tomekeeper
