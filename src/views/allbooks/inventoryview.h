#pragma once

#include "views/allbooks/inventoryselection.h"
#include "views/common/viewenvironment.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace tomekeeper {

class Book;
class BookGridView;
class EmptyStateCard;
class InventoryQuery;
class RecordListModel;
class ViewModePicker;
template <class T> class LiveQueryModel;

// All Books: every owned book as rows or covers, with search, the Sort & Filter menu, adding a book,
// opening a book's details, and deleting books one at a time or several in the select mode.
class InventoryView : public QWidget {
    Q_OBJECT

public:
    explicit InventoryView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~InventoryView() override;

    InventoryQuery &query() const { return *m_query; }
    const InventorySelection &selection() const { return m_selection; }
    bool isSelecting() const { return m_selecting; }

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    BookGridView *gridView() const { return m_grid; }
    QListView *selectList() const { return m_selectList; }
    QToolButton *sortFilterButton() const { return m_sortButton; }
    QPushButton *selectButton() const { return m_selectButton; }
    QPushButton *addBookButton() const { return m_addButton; }
    QPushButton *deleteSelectedButton() const { return m_deleteSelectedButton; }
    QPushButton *doneButton() const { return m_doneButton; }
    // The page the screen shows now.
    QWidget *currentPage() const;
    // The delete confirmation on screen, if any.
    QMessageBox *confirmation() const;

    void setSelecting(bool selecting);
    // A click on a book in the select mode; Shift comes from the keyboard state.
    void handleTap(Book &book);
    void handleTap(Book &book, bool shift);
    void selectAllFiltered();
    // Asks before deleting; the answer deletes or not.
    void confirmDelete(Book &book);
    void confirmBulkDelete();
    void deleteSelectedBooks();
    void openBook(Book &book);
    void openAddSheet();
    // The book's context menu; the caller owns it.
    QMenu *bookMenu(Book &book, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The parts of the screen, built once in this order.
    QHBoxLayout *buildToolbar();
    void buildEmptyStates();
    void buildList();
    void buildGrid();
    void buildSelectPage();
    void buildShortcuts();

    QVariant bookData(const Book &book, int role) const;
    Book *bookAt(const QModelIndex &index) const;
    std::vector<QUuid> shownIDs() const;
    void buildSortMenu();
    void showContextMenu(QListView *view, const QPoint &position);
    void askToDelete(const QString &title, const QString &message, const QString &deleteText,
                     std::function<void()> onDelete);
    void refresh();

    ViewEnvironment m_environment;
    InventoryQuery *m_query;
    LiveQueryModel<Book> *m_model;
    InventorySelection m_selection;
    bool m_selecting = false;

    QLineEdit *m_search;
    ViewModePicker *m_picker;
    QToolButton *m_sortButton;
    QMenu *m_sortMenu;
    QPushButton *m_selectButton;
    QPushButton *m_addButton;
    QPushButton *m_deleteSelectedButton;
    QPushButton *m_doneButton;
    QStackedWidget *m_pages;
    EmptyStateCard *m_noBooks;
    EmptyStateCard *m_noMatches;
    QListView *m_list;
    BookGridView *m_grid;
    QWidget *m_selectPage;
    QListView *m_selectList;
    QShortcut *m_selectAll;
    QPointer<QMessageBox> m_confirmation;
    std::optional<QPoint> m_lastClickAt;
};

} // namespace tomekeeper
