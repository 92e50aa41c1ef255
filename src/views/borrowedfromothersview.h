#pragma once

#include "models/borrowedbook.h"
#include "services/sharedloan.h"
#include "store/livequery.h"
#include "views/addborrowedbooksheet.h"
#include "views/borrowedbookdetailsheet.h"
#include "views/common/viewenvironment.h"
#include "views/undobanner.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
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

    // openProfile switches the window to My Profile; nothing on this screen uses it yet.
    BorrowedFromOthersView(const ViewEnvironment &environment, std::function<void()> openProfile,
                           QWidget *parent = nullptr);
    ~BorrowedFromOthersView() override;

    QString searchText() const;
    void setSearchText(const QString &text);
    QLineEdit *searchField() const { return m_searchField; }
    QListView *listView() const { return m_list; }
    BookGridView *gridView() const { return m_grid; }
    BorrowedRowsModel *listModel() const { return m_listModel; }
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

private:
    void buildToolbar();
    void refresh();
    void updateBanner();
    void updateReturnedToggle();
    void deleteRecord(BorrowedBook *book);
    bool returnEnabled(const BorrowedBook &book) const;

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
    BookGridView *m_grid;
    BorrowedRowsModel *m_listModel;
    BorrowedRowsModel *m_gridModel;
    QWidget *m_banner;
    QLabel *m_bannerText;
    SubtleButton *m_bannerUndo;
    QAction *m_returnedToggle = nullptr;
    QAction *m_addAction = nullptr;

    QPointer<BorrowedBookDetailSheet> m_detailSheet;
    QPointer<AddBorrowedBookSheet> m_addSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};

} // namespace tomekeeper
