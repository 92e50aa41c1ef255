#pragma once

#include "models/borrowedbook.h"
#include "services/cloud/sharedloan.h"
#include "store/livequery.h"
#include "views/borrowed/addborrowedbooksheet.h"
#include "views/borrowed/borrowedbookdetailsheet.h"
#include "views/common/undobanner.h"
#include "views/common/viewenvironment.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemView;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tomekeeper {

class BookGridView;
class BorrowedRowsModel;
class ContentUnavailableView;
class SubtleButton;

// Borrowed by Me: the books the user borrowed from others, still at home under "Still Have" and, when
// asked for, given back under "Returned"; searched, shown as cards or covers, returned with a short
// chance to undo, edited in their detail sheet, recorded through the add sheet and deleted.
class BorrowedFromOthersView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds undoLifetime{6000};

    // openProfile switches the window to My Profile; no control of this screen calls it.
    BorrowedFromOthersView(const ViewEnvironment &environment, std::function<void()> openProfile,
                           QWidget *parent = nullptr);
    ~BorrowedFromOthersView() override;

    QString searchText() const;
    void setSearchText(const QString &text);
    QLineEdit *searchField() const { return m_searchField; }
    QListView *listView() const { return m_list; }
    // The cover layout: one grid per section under its heading, on one scrolling page.
    QScrollArea *coversArea() const { return m_coversArea; }
    BookGridView *gridView() const { return m_grid; }
    BookGridView *returnedGridView() const { return m_returnedGrid; }
    BorrowedRowsModel *listModel() const { return m_listModel; }
    BorrowedRowsModel *gridModel() const { return m_gridModel; }
    // The menu of a row's actions, while it is open.
    QMenu *rowMenu() const { return m_rowMenu; }
    // The record named in the undo banner, if the banner shows.
    BorrowedBook *recentlyReturned() const;
    QString undoBannerText() const;
    BorrowedBookDetailSheet *detailSheet() const { return m_detailSheet; }
    AddBorrowedBookSheet *addSheet() const { return m_addSheet; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }

    // The cached shared loan of a record; absent for a local record or a loan the store does not hold.
    std::optional<SharedLoan> sharedLoan(const BorrowedBook &book) const;

public slots:
    // "I Returned It": closes the record as its return policy says.
    void returnBook(tomekeeper::BorrowedBook *book);
    // Closes the record here and now; a local record gets the undo banner.
    void markReturned(tomekeeper::BorrowedBook *book);
    void undoReturn();
    void requestDelete(tomekeeper::BorrowedBook *book);
    void openDetails(tomekeeper::BorrowedBook *book);
    void openAddSheet();

protected:
    void showEvent(QShowEvent *event) override;
    // The keyboard's way to the painted buttons: Return opens the row, the menu key or Shift+F10 offers the
    // row's actions, Delete asks to delete it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    QWidget *buildCovers();
    BookGridView *makeGrid(BorrowedRowsModel *model, const QString &objectName, const QString &accessibleName);
    void watchKeys(QAbstractItemView *view);
    void showRowMenu(BorrowedBook *book, bool withDetails, const QPoint &globalPosition);
    void refresh();
    void updateBanner();
    void updateReturnedToggle();
    void deleteRecord(BorrowedBook *book);
    bool returnEnabled(const BorrowedBook &book) const;
    // Its shared return is in flight.
    bool markingReturned(const BorrowedBook &book) const;

    ViewEnvironment m_environment;
    std::function<void()> m_openProfile;
    LiveQuery<BorrowedBook> m_books;
    UndoBanner m_undo;

    QStackedWidget *m_pages;
    QWidget *m_contentPage;
    QLineEdit *m_searchField;
    QToolButton *m_clearSearch;
    QStackedWidget *m_results;
    ContentUnavailableView *m_noResults;
    QWidget *m_noResultsCard;
    QListView *m_list;
    QScrollArea *m_coversArea = nullptr;
    QLabel *m_currentHeading = nullptr;
    BookGridView *m_grid = nullptr;
    QLabel *m_returnedHeading = nullptr;
    BookGridView *m_returnedGrid = nullptr;
    BorrowedRowsModel *m_listModel;
    BorrowedRowsModel *m_gridModel;
    BorrowedRowsModel *m_returnedGridModel;
    QWidget *m_banner;
    QLabel *m_bannerText;
    SubtleButton *m_bannerUndo;
    QAction *m_returnedToggle = nullptr;
    QAction *m_addAction = nullptr;

    QPointer<BorrowedBookDetailSheet> m_detailSheet;
    QPointer<AddBorrowedBookSheet> m_addSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QMenu> m_rowMenu;
};

} // namespace tomekeeper
