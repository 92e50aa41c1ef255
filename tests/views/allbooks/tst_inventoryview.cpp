/*
 * Drives the All Books screen as a user would, through taps, keys, menus, clicks and the
 * accessibility interface, on top of a ViewFixture that supplies the store, preferences, reminders
 * and covers. Tests usually insert books, build an InventoryView, wait until its query has caught
 * up, then act and look at the page, selection, dialog or sheet that results. Waiting comes first
 * because store changes reach the view in a later event loop turn. Dialogs and menus open without
 * blocking, which lets a test press their buttons itself.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/loan.h"
#include "support/singleclickstyle.h"
#include "support/viewfixture.h"
#include "views/allbooks/bookrowdelegate.h"
#include "views/allbooks/inventoryquery.h"
#include "views/allbooks/inventoryview.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/navigationstack.h"
#include "views/lentout/checkoutform.h"
#include "views/lentout/checkoutsheet.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// All Books: which page shows, the select mode and the delete paths with their confirmations.
class TestInventoryView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Sends standard paths to test locations, so that files placed there stay apart from the
        // user's own. It comes before the fixture, which might already look up such a path.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup() { m_fixture.reset(); }

    void pagesAndTitle()
    {
        InventoryView view(m_fixture->environment());
        QCOMPARE(view.windowTitle(), QStringLiteral("All Books (0)"));
        QCOMPARE(view.currentPage()->objectName(), QStringLiteral("inventoryNoBooks"));
        QVERIFY(!view.selectButton()->isEnabled());

        book("Emma");
        book("Dune");
        QTRY_COMPARE(view.windowTitle(), QStringLiteral("All Books (2)"));
        // The title has been waited for, so the page and row count can be compared directly: all
        // three must change together.
        QCOMPARE(view.currentPage(), view.listView());
        QCOMPARE(view.listView()->model()->rowCount(), 2);
        QVERIFY(view.selectButton()->isEnabled());

        // Filters that hide everything still count every owned book.
        view.searchField()->setText(QStringLiteral("zzz"));
        QTRY_COMPARE(view.currentPage()->objectName(), QStringLiteral("inventoryNoMatches"));
        QCOMPARE(view.windowTitle(), QStringLiteral("All Books (2)"));
        view.setSelecting(true);
        // Two books are owned and none is shown, yet select mode wins over the "no matches" page.
        QCOMPARE(view.currentPage()->objectName(), QStringLiteral("inventorySelectPage"));

        view.setSelecting(false);
        view.searchField()->clear();
        // The mode is changed only in the preferences; the open view has to notice and switch to
        // its grid.
        BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        // QCOMPARE needs the same type on both sides, hence the cast to QWidget.
        QTRY_COMPARE(view.currentPage(), static_cast<QWidget *>(view.gridView()));
    }

    void selectModeRanges()
    {
        // The titles are in alphabetical order, so a book's place in this list is also its row in
        // the view, and ranges can be counted by index.
        const QList<Book *> books{book("A"), book("B"), book("C"), book("D")};
        InventoryView view(m_fixture->environment());
        QTRY_COMPARE(view.query().size(), 4);
        view.setSelecting(true);
        // The view is never shown, so isVisible() would be false whatever the mode; isVisibleTo()
        // asks whether the button would show along with the view.
        QVERIFY(view.doneButton()->isVisibleTo(&view));
        QVERIFY(!view.deleteSelectedButton()->isEnabled());

        // No anchor yet: Shift still toggles.
        view.handleTap(*books[1], true);
        QCOMPARE(view.selection().count(), 1);
        // The previous tap left B as the anchor, so Shift on D checks B, C and D, three in all,
        // and leaves A alone.
        view.handleTap(*books[3], true);
        QCOMPARE(view.selection().count(), 3);
        QVERIFY(!view.selection().contains(books[0]->id()));
        // A range never unchecks, not even the anchor itself.
        view.handleTap(*books[3], true);
        QCOMPARE(view.selection().count(), 3);
        // A plain tap toggles, which unchecks C and leaves B and D.
        view.handleTap(*books[2], false);
        QVERIFY(!view.selection().contains(books[2]->id()));
        QCOMPARE(view.deleteSelectedButton()->text(), QStringLiteral("Delete Selected (2)"));

        // A checked book hidden by the search stays counted; select-all keeps only the shown ones.
        view.searchField()->setText(QStringLiteral("A"));
        // Only A matches, and it is not among the checked books, so both checked ones are now out
        // of sight.
        QTRY_COMPARE(view.query().size(), 1);
        QCOMPARE(view.selection().count(), 2);
        // Replaces the selection rather than adding to it: B and D are dropped and only A remains.
        view.selectAllFiltered();
        QCOMPARE(view.selection().selectedIDs(), QSet<QUuid>{books[0]->id()});

        // Leaving select mode also empties the selection, so nothing stays checked for the next
        // time.
        view.doneButton()->click();
        QVERIFY(!view.isSelecting());
        QCOMPARE(view.selection().count(), 0);
    }

    void bulkDeleteKeepsSnapshotsAndCancelsReminders()
    {
        Book *emma = book("Emma");
        Book *dune = book("Dune");
        book("Kept");
        Loan *loan = lend(*emma);
        // The reminder is filed under the loan's id, which is how deleting the book can find and
        // cancel it. Its date is passed here, since lend() sets no due date on the loan.
        m_fixture->reminders().scheduleReminder(loan->id(), emma->title(), QStringLiteral("Ann"), loan->checkoutDate(),
                                                QDateTime::currentDateTime().addDays(3));
        // The request must be pending first; otherwise the check for an empty list after the
        // delete would prove nothing.
        QTRY_COMPARE(m_fixture->notifications().pendingNotificationRequests().size(), 1);

        InventoryView view(m_fixture->environment());
        QTRY_COMPARE(view.query().size(), 3);
        view.setSelecting(true);
        view.handleTap(*emma, false);
        view.handleTap(*dune, false);
        // Hidden by the search, still deleted.
        view.searchField()->setText(QStringLiteral("Kept"));
        QTRY_COMPARE(view.query().size(), 1);

        // The click returns while the question is still open, and up to that point nothing has
        // been deleted.
        view.deleteSelectedButton()->click();
        QMessageBox *box = view.confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Delete 2 books?"));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("This removes the books and their borrowing history. This can't be undone."));
        // The button is found by object name because its text changes with the number of books.
        auto *destroy = box->findChild<QPushButton *>(QStringLiteral("deleteButton"));
        QCOMPARE(destroy->text(), QStringLiteral("Delete 2 Books"));
        QCOMPARE(box->buttonRole(destroy), QMessageBox::DestructiveRole);
        destroy->click();

        QVERIFY(emma->isDeleted());
        QVERIFY(dune->isDeleted());
        // One DeletedBook is kept for each deleted book, including the one that had no loan.
        QCOMPARE(m_fixture->context().count<DeletedBook>(), 2);
        QVERIFY(m_fixture->notifications().pendingNotificationRequests().isEmpty());
        // A finished bulk delete also ends select mode.
        QVERIFY(!view.isSelecting());
        QTRY_COMPARE(view.windowTitle(), QStringLiteral("All Books (1)"));
    }

    // A screen reader finds the row's Lend capsule as a button; a book with no free copy has none.
    void screenReaderLends()
    {
        Book *emma = book("Emma");
        Book *dune = book("Dune");
        lend(*dune);
        InventoryView view(m_fixture->environment());
        view.resize(600, 400);
        view.show();
        // The view is really shown here, so that the list is laid out before its rows are read
        // through the accessibility interface.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.query().size(), 2);
        auto *list = view.findChild<QListView *>(QStringLiteral("inventoryList"));
        QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
        QCOMPARE(rows->childCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QAccessibleInterface *item = rows->child(row);
            // The accessible name begins with the title and goes on with other texts, hence the
            // prefix test. Looking at the name also frees the loop from relying on row order.
            const bool isEmma = item->text(QAccessible::Name).startsWith(emma->title());
            // The Lend capsule is the only child a row can have; Dune's single copy is out, so its
            // row has none.
            QCOMPARE(item->childCount(), isEmma ? 1 : 0);
            if (!isEmma)
                continue;
            QCOMPARE(item->child(0)->text(QAccessible::Name), QStringLiteral("Lend"));
            // Presses the capsule the way a screen reader does, with no mouse event or position
            // involved.
            item->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
        CheckoutSheet *sheet = view.findChild<CheckoutSheet *>();
        QVERIFY(sheet);
        // Compares addresses: the sheet must be for this very book, not just one with the same
        // title.
        QCOMPARE(&sheet->form().book(), emma);
        sheet->reject();
    }

    void singleDeleteAsksFirst()
    {
        Book *emma = book("Emma");
        InventoryView view(m_fixture->environment());
        view.resize(600, 400);
        QTRY_COMPARE(view.query().size(), 1);

        // The pointer is declared after the view, so the menu is destroyed first and is not
        // deleted a second time should the view be its parent.
        std::unique_ptr<QMenu> menu(view.bookMenu(*emma, &view));
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Lend This Book..."));
        QVERIFY(menu->actions().at(0)->isEnabled());
        menu->actions().at(0)->trigger(); // opens the lend sheet over the screen
        CheckoutSheet *sheet = view.findChild<CheckoutSheet *>();
        QVERIFY(sheet);
        sheet->reject();
        menu->actions().at(1)->trigger();
        QVERIFY(view.confirmation());
        QCOMPARE(view.confirmation()->text(), QStringLiteral("Delete \"Emma\"?"));
        // Escape must count as a refusal. The box disappears a little later, so its absence is
        // polled before the book is checked.
        QTest::keyClick(view.confirmation(), Qt::Key_Escape);
        QTRY_VERIFY(!view.confirmation());
        QVERIFY(!emma->isDeleted());

        // The Delete key on the list asks the same.
        view.listView()->setCurrentIndex(view.listView()->model()->index(0, 0));
        QTest::keyClick(view.listView(), Qt::Key_Delete);
        QVERIFY(view.confirmation());
        view.confirmation()->findChild<QPushButton *>(QStringLiteral("deleteButton"))->click();
        QVERIFY(emma->isDeleted());
        QCOMPARE(m_fixture->context().count<DeletedBook>(), 1);
    }

    void noLendEntryWithoutFreeCopy()
    {
        Book *emma = book("Emma");
        // Two loans on a single copy: even with more loans than copies, the menu must treat the
        // book as having none free.
        lend(*emma);
        lend(*emma);
        InventoryView view(m_fixture->environment());
        std::unique_ptr<QMenu> menu(view.bookMenu(*emma, &view));
        // The lend entry is left out rather than disabled, so the delete entry moves up to index
        // 0.
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Delete \"Emma\""));
    }

    // The Lend capsule is painted: the menu key or Shift+F10 on the current row, in the list and in the
    // grid, opens the book's menu, whose "Lend This Book..." opens the lend sheet.
    void lendWithoutAMouse_data()
    {
        QTest::addColumn<bool>("covers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("list, menu key") << false << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("list, Shift+F10") << false << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("covers, menu key") << true << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void lendWithoutAMouse()
    {
        QFETCH(bool, covers);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        book("Dune");
        book("Emma");
        // Stored before the view is built, so here the view has to open in the grid straight away
        // rather than switch to it.
        if (covers)
            BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        InventoryView view(m_fixture->environment());
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.query().size(), 2);
        QListView *books = covers ? view.gridView() : view.listView();
        QCOMPARE(view.currentPage(), static_cast<QWidget *>(books));
        // Row 1 is Emma in title order. Choosing the second book shows that the menu belongs to
        // the current row and not simply to the first.
        books->setCurrentIndex(books->model()->index(1, 0));
        books->setFocus();
        QTest::keyClick(books, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The menu does not block the key event, so it can be picked up here as the active popup.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Lend This Book..."));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Delete \"Emma\""));
        menu->actions().at(0)->trigger();
        // Triggering an action from code does not close its menu, and an open popup would keep
        // taking the input.
        menu->close();
        QVERIFY(view.findChild<CheckoutSheet *>());
    }

    // The capsule is hit-tested where the click lands, wherever the pointer is said to be; a click opens one
    // thing, also where the desktop makes a single click an activation; Return opens the book whatever the
    // last click was.
    void clickOnLendOpensTheLendSheet_data()
    {
        QTest::addColumn<bool>("onCapsule");
        QTest::addColumn<bool>("clickActivates");
        QTest::newRow("on the capsule") << true << false;
        QTest::newRow("beside it") << false << false;
        QTest::newRow("on the capsule, click activates") << true << true;
        QTest::newRow("beside it, click activates") << false << true;
    }
    void clickOnLendOpensTheLendSheet()
    {
        QFETCH(bool, onCapsule);
        QFETCH(bool, clickActivates);
        book("Emma");
        // QWidget::setStyle() does not take ownership, so the style is declared before the stack
        // and outlives the list that uses it.
        SingleClickStyle style(clickActivates);
        NavigationStack stack;
        auto *view = new InventoryView(m_fixture->environment());
        stack.setRoot(view);
        stack.resize(700, 400);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        QTRY_COMPARE(view->query().size(), 1);
        QListView *list = view->listView();
        list->setStyle(&style);
        // Both rectangles are in viewport coordinates, as mouseClick() on the viewport expects.
        // They are read after the window is exposed, when the row has its final size.
        const QRect row = list->visualRect(list->model()->index(0, 0));
        const QRect capsule = BookRowDelegate::lendButtonRect(row);
        // The pointer rests on the capsule while the click lands beside it, and the other way round.
        QCursor::setPos(
            list->viewport()->mapToGlobal(onCapsule ? QPoint(row.left() + 60, row.center().y()) : capsule.center()));
        // The position is passed explicitly, so a view that asked for the cursor position instead
        // would take the wrong branch in each of the four cases.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          onCapsule ? capsule.center() : QPoint(row.left() + 60, row.center().y()));
        // Exactly one thing may open: on the capsule the sheet appears and the depth stays 1;
        // beside it there is no sheet and the book's page makes the depth 2. A click handled twice
        // would break one of these checks.
        QCOMPARE(bool(stack.findChild<CheckoutSheet *>()), onCapsule);
        QCOMPARE(stack.depth(), onCapsule ? 1 : 2);
        if (!onCapsule)
            return;
        stack.findChild<CheckoutSheet *>()->reject();
        // Waits until the sheet is really gone, since the last check of this test would otherwise
        // find the old one.
        QTRY_VERIFY(!stack.findChild<CheckoutSheet *>());
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        // The last mouse click was on the capsule. If that were remembered, Return would open the
        // sheet again instead of the book.
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(stack.depth(), 2);
        QVERIFY(!stack.findChild<CheckoutSheet *>());
    }

    // What a screen reader hears of a book: the texts its row or cell shows, and the row's Lend capsule
    // while a copy is free; the checking rows of the select mode draw no capsule.
    void booksTellScreenReadersWhatTheyShow_data()
    {
        QTest::addColumn<bool>("lent");
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("cellText");
        // The row puts the quantity after the title and includes genre and tags. The cover cell
        // leaves those out and shows the quantity in its status, as "Available ×3".
        QTest::newRow("free copies") << false << QStringLiteral("Emma ×3, Jane Austen, Novel, #classic, Available")
                                     << QStringLiteral("Buttons: Lend")
                                     << QStringLiteral("Emma, Jane Austen, Available ×3");
        QTest::newRow("every copy out") << true
                                        << QStringLiteral("Emma ×3, Jane Austen, Novel, #classic, All 3 copies out")
                                        << QString() << QStringLiteral("Emma, Jane Austen, Lent out");
    }
    void booksTellScreenReadersWhatTheyShow()
    {
        QFETCH(bool, lent);
        QFETCH(QString, rowText);
        QFETCH(QString, buttons);
        QFETCH(QString, cellText);
        Book *emma = book("Emma");
        emma->setAuthor(QStringLiteral("Jane Austen"));
        emma->setGenre(QStringLiteral("Novel"));
        emma->setTags(QStringLiteral("classic"));
        emma->setQuantity(3);
        if (lent) {
            // One loan for each of the three copies leaves none free, which removes the Lend
            // button and changes both status texts.
            for (int i = 0; i < 3; ++i)
                lend(*emma);
        }
        InventoryView view(m_fixture->environment());
        QTRY_COMPARE(view.query().size(), 1);
        const QModelIndex row = view.listView()->model()->index(0, 0);
        QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), rowText);
        // An invalid value also turns into an empty string, so for a fully lent book this accepts
        // both no description and an empty one.
        QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(), buttons);
        const QModelIndex cell = view.gridView()->model()->index(0, 0);
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), cellText);
        // Stricter than the row check: the cell must give no description at all, even while a copy
        // is free.
        QVERIFY(!cell.data(Qt::AccessibleDescriptionRole).isValid());
        // The select list can be read before select mode is on. The same index is read again after
        // the tap, so the change has to reach the existing row.
        const QModelIndex checking = view.selectList()->model()->index(0, 0);
        QCOMPARE(checking.data(Qt::AccessibleTextRole).toString(), rowText);
        QCOMPARE(checking.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Not selected"));
        view.setSelecting(true);
        view.handleTap(*emma);
        QCOMPARE(checking.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Selected"));
    }

    // The rows draw only covers already decoded: each decode that arrives repaints them.
    void rowsRepaintWhenACoverArrives()
    {
        book("Emma");
        InventoryView view(m_fixture->environment());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.currentPage(), view.listView());
        PaintCounter counter;
        // Item views paint on their viewport, so a filter on the list itself would miss these
        // events.
        view.listView()->viewport()->installEventFilter(&counter);
        // Lets paints left over from showing the window happen first; the counter is then cleared,
        // so only later ones count.
        QCoreApplication::processEvents();
        counter.paints = 0;
        // Sent by hand in place of a finished decode. The repaint follows through the event loop,
        // so it is polled.
        emit m_fixture->covers().thumbnailReady();
        QTRY_VERIFY(counter.paints > 0);
    }

private:
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            // Returning false passes the event on, so the viewport still paints while it is being
            // counted.
            return false;
        }
    };

    Book *book(const char *title)
    {
        return m_fixture->context().insert(std::make_unique<Book>(QString::fromUtf8(title)));
    }
    // Adds a new borrower named Ann on each call and dates the loan to yesterday. With no due date
    // it can never be overdue, so these tests see the "Lent out" wording and not the overdue one.
    Loan *lend(Book &book)
    {
        auto *borrower = m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        return m_fixture->context().insert(
            std::make_unique<Loan>(&book, borrower, QDateTime::currentDateTime().addDays(-1), std::nullopt));
    }

    // Recreated for each test and data row. Views are local to the tests, so they are gone before
    // cleanup() destroys the environment they were built on.
    std::unique_ptr<ViewFixture> m_fixture;
};

QTEST_MAIN(TestInventoryView)
#include "tst_inventoryview.moc"
