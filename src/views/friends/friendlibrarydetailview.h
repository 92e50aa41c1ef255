#pragma once

#include "models/borrowedbook.h"
#include "models/friendbook.h"
#include "models/sortkeycache.h"
#include "services/lending/emailreminderservice.h"
#include "store/livequery.h"
#include "views/common/deferredcall.h"
#include "views/common/viewenvironment.h"
#include "views/friends/friendlibraryrules.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tomekeeper {

class BookGridView;
class Borrower;
class FriendBookActions;
class FriendBookSheet;
class FriendBooksModel;
class FriendLibrary;
class SubtleButton;
class ViewModePicker;

// One friend's library: a header about the friend, then their books as rows or covers with search, sort and
// an availability filter, each marked when the user holds it ("In Borrowed by Me") or asked for it
// ("Requested"), with the book actions of FriendBookActions.
class FriendLibraryDetailView : public QWidget {
    Q_OBJECT

public:
    using FriendEditorOpener = std::function<void(Borrower &person, QWidget *opener)>;

    FriendLibraryDetailView(FriendLibrary &library, const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~FriendLibraryDetailView() override;

    FriendBookActions &actions() const { return *m_actions; }
    // What "Edit Friend" opens for the matched person; without one the button does nothing.
    void setFriendEditorOpener(FriendEditorOpener opener) { m_friendEditorOpener = std::move(opener); }
    void setMailLinkOpener(EmailReminderService::LinkOpener opener);

    FriendBookSort sortOrder() const { return m_sortOrder; }
    void setSortOrder(FriendBookSort sort);
    FriendAvailabilityFilter availability() const { return m_availability; }
    void setAvailability(FriendAvailabilityFilter filter);
    QString searchText() const;
    void setSearchText(const QString &text);

    // What the screen shows now.
    const std::vector<FriendDisplayBook> &displayBooks() const;
    Borrower *matchedPerson() const { return m_person; }
    const QSet<QString> &requestedTitleKeys() const { return m_requestedKeys; }
    bool isBorrowed(const FriendBook &book) const;

    QLineEdit *searchField() const { return m_search; }
    QListView *listView() const { return m_list; }
    BookGridView *gridView() const { return m_grid; }
    ViewModePicker *viewModePicker() const { return m_picker; }
    QAction *editFriendAction() const { return m_editFriend; }
    SubtleButton *historyButton() const { return m_history; }
    QWidget *header() const { return m_header; }
    // The list or the grid, whichever shows.
    QWidget *currentPage() const;
    // The alert of a failed borrow, while it is on screen.
    QMessageBox *borrowAlert() const;
    FriendBookSheet *bookSheet() const;

    // A book's context menu, as a row (list) or a cell (covers) offers it; the caller owns it.
    QMenu *bookMenu(FriendBook &book, bool cell, QWidget *parent);
    FriendBookSheet *openBookSheet(FriendBook &book);
    void openFriendEditor();
    void openHistory();

public slots:
    // Derives the shown books and draws them now.
    void refresh();

private:
    QWidget *buildHeader();
    void buildToolbar();
    void buildSortMenu();
    void resort();
    void refreshHeader();
    void showBorrowAlert();
    FriendBook *bookAt(const QModelIndex &index) const;
    FriendDisplayBook marksOf(const FriendBook &book) const;
    void showContextMenu(QListView *view, const QPoint &position, bool cell);

    FriendLibrary &m_library;
    ViewEnvironment m_environment;
    FriendBookActions *m_actions;
    LiveQuery<BorrowedBook> m_borrowed;
    LiveQuery<FriendBook> m_friendBooks;
    FriendEditorOpener m_friendEditorOpener;

    FriendBookSort m_sortOrder = FriendBookSort::Title;
    FriendAvailabilityFilter m_availability = FriendAvailabilityFilter::All;
    SortKeyCache m_sortKeys;
    std::vector<FriendBook *> m_sortedBooks;
    bool m_needsResort = true;
    DeferredCall m_refresh{*this, [this] { refresh(); }};
    Borrower *m_person = nullptr;
    QSet<QString> m_borrowedKeys;
    QSet<QString> m_requestedKeys;

    FriendBooksModel *m_model;
    QLineEdit *m_search;
    ViewModePicker *m_picker;
    QToolButton *m_sortButton;
    QMenu *m_sortMenu;
    QAction *m_editFriend;
    QWidget *m_header;
    QLabel *m_contact;
    QLabel *m_borrowing;
    SubtleButton *m_history;
    QLabel *m_shared;
    QLabel *m_noEmail;
    QStackedWidget *m_pages;
    QListView *m_list;
    BookGridView *m_grid;
    QScrollArea *m_listPage;
    QScrollArea *m_coversPage;
    QVBoxLayout *m_listColumn;
    QVBoxLayout *m_coversColumn;
    QPointer<QMessageBox> m_alert;
    QPointer<FriendBookSheet> m_sheet;
};

} // namespace tomekeeper
