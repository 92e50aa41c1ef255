#pragma once

#include "views/allbooks/bookdetailssheet.h"
#include "views/lentout/checkedoutrules.h"
#include "views/common/viewenvironment.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QStackedWidget;

namespace tomekeeper {

class Book;
class CheckedOutCardDelegate;
class CheckedOutGridView;
class CheckedOutModel;
class Loan;
class UndoBanner;

// Lent Out: a grid of cards, one per open loan, overdue ones first, with Return and its short-lived Undo,
// and the way into a lent book's details. Every painted button is in the card's context menu too (menu key
// or Shift+F10), and Enter opens the book.
class CheckedOutView : public QWidget {
    Q_OBJECT

public:
    // openProfile switches the window to the profile; no control of this screen calls it.
    CheckedOutView(const ViewEnvironment &environment, std::function<void()> openProfile, QWidget *parent = nullptr);
    ~CheckedOutView() override;

    // Builds what the details sheet of a lent book shows: BookDetailView unless replaced; an empty factory
    // leaves opening a book to whoever listens to bookRequested.
    using BookScreenFactory = std::function<QWidget *(Book &book, const ViewEnvironment &environment)>;
    void setBookScreenFactory(BookScreenFactory factory) { m_bookScreen = std::move(factory); }

    CheckedOutModel &model() const { return *m_model; }
    UndoBanner &undoBanner() const { return *m_banner; }
    // The book whose details sheet is open, and the sheet.
    Book *selectedBook() const { return m_selectedBook; }
    BookDetailsSheet *detailsSheet() const { return m_detailsSheet; }

    void returnLoan(Loan &loan);
    void undoReturn();
    void openBook(Loan &loan);
    // What a card's button does.
    void perform(Loan &loan, CheckedOutRules::CardAction action);
    // The card's menu: the book button, then the action row.
    QMenu *contextMenu(Loan &loan, QWidget *parent);

signals:
    void bookRequested(tomekeeper::Book *book);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void relayoutCards();
    void markSharedReturned(Loan &loan);
    void refreshBanner();
    QWidget *buildEmptyState();

    ViewEnvironment m_environment;
    std::function<void()> m_openProfile;
    BookScreenFactory m_bookScreen;
    CheckedOutModel *m_model;
    CheckedOutCardDelegate *m_delegate;
    UndoBanner *m_banner;
    QWidget *m_overdueRow = nullptr;
    QLabel *m_overdue = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    CheckedOutGridView *m_list = nullptr;
    QWidget *m_bannerBar = nullptr;
    QLabel *m_bannerText = nullptr;
    Book *m_selectedBook = nullptr;
    QPointer<BookDetailsSheet> m_detailsSheet;
};

} // namespace tomekeeper
