/*
 * Drives the real Lent Out view: each test fills a fixture's context or shared-loan cache, shows
 * the view and then clicks, types or asks the accessibility tree as a user would. Loans travel
 * from the context through the model to a list whose cards and buttons are painted, so a click is
 * aimed at a computed rectangle and not at a button widget. Child widgets are found by object
 * name, which makes those names part of what the view must keep. Most tests take the time from the
 * calendar's current clock and set their dates relative to it. What is updated through the event
 * loop is awaited with the QTRY macros or deliverQueued().
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "services/cloud/sharedloanstore.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/allbooks/bookdetailssheet.h"
#include "views/allbooks/bookdetailview.h"
#include "views/common/navigationstack.h"
#include "views/common/sharedloantoolbargroup.h"
#include "views/common/undobanner.h"
#include "views/lentout/checkedoutcarddelegate.h"
#include "views/lentout/checkedoutgridview.h"
#include "views/lentout/checkedoutmodel.h"
#include "views/lentout/checkedoutview.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Gives queued reminder work two turns before the pending notifications are read. An empty list
// has no change to wait for, so a QTRY macro could pass there before the work had run.
void deliverQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Lent Out's wiring: the title and overdue count, overdue cards first, the empty state, Return with its
// Undo and the reminder that goes and comes back, and opening a lent book.
class TestCheckedOutView : public QObject {
    Q_OBJECT

private slots:
    // The texts compared below are US English, so the default locale is set before each test and
    // does not follow the machine's settings.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The toolbar's actions follow the session: none while signed out, two after signing in, none
    // again after signing out, all on the same view.
    void toolbarHoldsTheSyncStatusOnlyWhileSignedIn()
    {
        ViewFixture fixture;
        FakeCloudSession cloud;
        // The store is built on the fake session, and the environment is put together by hand so
        // that the view uses that same session and store. Otherwise the sign-in and the canned
        // answer below would not reach what the view shows.
        SharedLoanStore store(cloud.session());
        ViewEnvironment environment{fixture.context(),       fixture.preferences(),
                                    cloud.session(),         store,
                                    fixture.updateChecker(), fixture.reminders(),
                                    fixture.lending(),       fixture.scrollState(),
                                    fixture.covers(),        nullptr};
        CheckedOutView view(environment, {});
        QVERIFY(view.actions().isEmpty());

        QVERIFY(cloud.signIn(QUuid::createUuid(), fixture.context()));
        // These pointers are kept over the refresh, so the Refresh action that becomes enabled
        // again is the very one that was disabled.
        const QList<QAction *> items = view.actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0)->objectName(), QStringLiteral("sharedLoanSyncStatusAction"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("Refresh"));
        // Coming on screen refreshes with the spinner; Refresh waits for it.
        view.show();
        QVERIFY(store.isLoading());
        QVERIFY(!items.at(1)->isEnabled());
        // Answers the first request, index 0, with an empty list of loans. Loading ends within
        // this call, so the next line needs no wait.
        cloud.client().answerJson(0, "[]");
        QVERIFY(items.at(1)->isEnabled());

        QVERIFY(cloud.signOut(fixture.context()));
        QVERIFY(view.actions().isEmpty());
    }

    // With no loans at all the title still carries its count, and the empty state takes the place
    // of the cards.
    void emptyLibraryShowsTheEmptyState()
    {
        ViewFixture fixture;
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        // isVisible() also depends on the parents being shown, so the window must be up before any
        // child is asked.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Lent Out (0)"));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("checkedOutEmptyState"))->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("emptyReference"))->text(), QStringLiteral("Matthew 5:42"));
        // The banner exists from the start and is hidden until there is a return to undo.
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("undoBanner"))->isVisible());
    }

    // The loan inserted first was also lent first, 400 days ago, but is due in 30 days. The other
    // is three days overdue and must come out on top, so neither insertion nor lending order would
    // pass.
    void overdueLoansComeFirst()
    {
        ViewFixture fixture;
        // Read once, so that both loans are measured from the same moment.
        const QDateTime now = DayCalendar::current().now();
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        auto *later = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Later")));
        auto *late = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Late")));
        fixture.context().insert(std::make_unique<Loan>(later, ada, now.addDays(-400), now.addDays(30)));
        fixture.context().insert(std::make_unique<Loan>(late, ada, now.addDays(-7), now.addDays(-3)));
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Lent Out (2)"));
        auto *overdue = view.findChild<QLabel *>(QStringLiteral("overdueLabel"));
        QVERIFY(overdue->isVisible());
        QCOMPARE(overdue->text(), QStringLiteral("1 overdue"));
        QCOMPARE(view.model().loanAt(0)->book(), late);
        QCOMPARE(view.model().loanAt(1)->book(), later);
        // A screen reader announces the list by this name, which must not be empty; its wording is
        // left open.
        QVERIFY(!view.findChild<QListView *>(QStringLiteral("checkedOutList"))->accessibleName().isEmpty());
    }

    // Goes the whole way from a click on the painted Return to a click on Undo, checking the loan,
    // the list, the banner and the notifications at each end.
    void returnAndUndoMoveTheReminder()
    {
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *loan = fixture.context().insert(std::make_unique<Loan>(book, ada, now, now.addDays(14)));
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Return through the card's own button.
        auto *list = view.findChild<QListView *>(QStringLiteral("checkedOutList"));
        // The row's rectangle is in viewport coordinates, which is also what the click on the
        // viewport expects. The delegate works out where it paints Return from that same
        // rectangle.
        const QRect row = list->visualRect(view.model().index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckedOutCardDelegate::returnButtonRect(row).center());
        QVERIFY(loan->returnDate());
        // The return date is set within the click, but the model may drop the row later, hence the
        // wait here and none above.
        QTRY_COMPARE(view.model().rowCount(), 0);
        auto *banner = view.findChild<QWidget *>(QStringLiteral("undoBanner"));
        QVERIFY(banner->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("undoBannerText"))->text(),
                 QStringLiteral("Returned \u201cEmma\u201d."));
        deliverQueued();
        // No reminder is pending at this point, so the one counted at the end must have been
        // scheduled by Undo.
        QVERIFY(fixture.notifications().pendingNotificationRequests().isEmpty());

        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("undoButton")), Qt::LeftButton);
        // Undo clears the date and hides the banner at once; the card's way back into the list is
        // awaited like its way out.
        QVERIFY(!loan->returnDate());
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(view.model().rowCount(), 1);
        deliverQueued();
        const QList<NotificationRequest> pending = fixture.notifications().pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        // The reminder carries the loan's ID, so a later return of this loan can find it.
        QCOMPARE(pending.front().identifier, uuidText(loan->id()));
    }

    // A card linked to a cached shared loan shows its badges and the shared actions.
    void aSyncedCardShowsItsBadges_data()
    {
        QTest::addColumn<SharedLoanStatus>("status");
        QTest::addColumn<QString>("statusText");
        QTest::newRow("active") << SharedLoanStatus::Active << "On loan";
        QTest::newRow("return requested") << SharedLoanStatus::ReturnRequested << "Return requested";
    }
    // The badges and the shared buttons depend on both halves of the link: the cloud ID on the
    // loan and a shared loan with that ID in the cache. The test sets both, checks the card, then
    // empties the cache.
    void aSyncedCardShowsItsBadges()
    {
        QFETCH(SharedLoanStatus, status);
        QFETCH(QString, statusText);
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        // The name contains tags. Drawn as plain text they appear on the card as typed; taken as
        // rich text they would vanish and leave a bold name.
        auto *bo = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("<b>Bo</b>")));
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        auto *loan = fixture.context().insert(std::make_unique<Loan>(book, bo, now, now.addDays(14)));
        SharedLoan shared;
        shared.id = QUuid::createUuid();
        shared.status = status;
        // The link and the cache are both in place before the view is created, so its first
        // painting already has the badges.
        loan->setCloudLoanID(shared.id);
        fixture.sharedLoanStore().setLoansForTesting({shared});
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex index = view.model().index(0);
        // The card's own text leaves the badges out, as they are elements of their own and would
        // otherwise be read twice.
        QVERIFY(!index.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Synced")));
        // Each badge is one element of its own for a screen reader, between the book and the buttons.
        QCOMPARE(staticTexts(view), (QStringList{QStringLiteral("Synced with Quillory cloud"),
                                                 QStringLiteral("Cloud loan status: ") + statusText}));
        const std::optional<CheckedOutRules::ActionRow> row = view.model().actionRow(*loan);
        QVERIFY(row);
        // Mark Returned is the last button for either status. An active loan has one more in front
        // of it, which makes two; a requested return has this one alone.
        QCOMPARE(row->buttons.back().label, QStringLiteral("Mark Returned"));
        QCOMPARE(row->buttons.size(), size_t(status == SharedLoanStatus::Active ? 2 : 1));
        // Pictures are taken just when the variable names a folder. The row's tag becomes part of
        // the file name with dashes for spaces, so "return requested" is saved as
        // lentout-synced-return-requested.png.
        if (!qEnvironmentVariableIsEmpty("QUILLORY_SCREENSHOTS"))
            view.grab().save(qEnvironmentVariable("QUILLORY_SCREENSHOTS") + QStringLiteral("/lentout-synced-") +
                             QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
                             QStringLiteral(".png"));
        // Without the shared loan in the cache the card offers nothing and shows no badge.
        fixture.sharedLoanStore().setLoansForTesting({});
        // The loan still has its cloud ID, so it does not fall back to a local Return: without a
        // known status there is no row of buttons at all.
        QVERIFY(!view.model().actionRow(*loan));
        QVERIFY(staticTexts(view).isEmpty());
    }

    // A screen reader finds the card's painted buttons and presses Return like a click.
    void screenReaderReturnsTheBook()
    {
        // The painted buttons are no widgets, so the view itself has to offer them to assistive
        // tools as children of the card.
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *loan = fixture.context().insert(std::make_unique<Loan>(book, ada, now, now.addDays(14)));
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("checkedOutList"));
        // The list's first accessible child is the card in row 0, since the view holds one loan.
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(list)->child(0);
        QVERIFY(card);
        QAccessibleInterface *returnButton = nullptr;
        // Looks for the button by its spoken name, so badges or further buttons may come before it
        // without breaking the test.
        for (int i = 0; i < card->childCount(); ++i) {
            if (card->child(i)->text(QAccessible::Name) == QLatin1String("Return"))
                returnButton = card->child(i);
        }
        QVERIFY(returnButton);
        QCOMPARE(returnButton->role(), QAccessible::Button);
        // Pressing through the action interface must have the effect of a click at once; the date
        // is checked without a wait.
        returnButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(loan->returnDate());
    }

    // A click on the card, away from its buttons, opens the sheet. The loan has no borrower and no
    // due date, neither of which is needed for that.
    void openingALentBookShowsItsDetailsInASheet()
    {
        ViewFixture fixture;
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        fixture.context().insert(std::make_unique<Loan>(book, nullptr, DayCalendar::current().now(), std::nullopt));
        CheckedOutView view(fixture.environment(), {});
        Book *opened = nullptr;
        // Puts a bare widget in place of the book's screen and notes which book was asked for. The
        // test thus covers the sheet and the selection without depending on what the real screen
        // shows.
        view.setBookScreenFactory([&](Book &chosen, const ViewEnvironment &) {
            opened = &chosen;
            return new QWidget;
        });
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("checkedOutList"));
        // 30 pixels in from the cell's corner is inside the card and clear of the spacing around
        // it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(view.model().index(0)).topLeft() + QPoint(30, 30));
        QCOMPARE(opened, book);
        QCOMPARE(view.selectedBook(), book);
        // The sheet is deleted after it closes. The QPointer then turns null, which the last line
        // waits for; a plain pointer would be left dangling.
        QPointer<BookDetailsSheet> sheet = view.detailsSheet();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(sheet->minimumWidth() >= 480 && sheet->minimumHeight() >= 560);
        // The book's screen is the one page on the sheet's stack, so there is nothing to go back
        // to.
        QCOMPARE(sheet->stack().depth(), 1);
        sheet->doneButton()->click();
        // The selection is cleared within the click, while the sheet itself may take some turns of
        // the event loop to go.
        QCOMPARE(view.selectedBook(), nullptr);
        QTRY_VERIFY(!sheet);
    }

    // No factory is set here, so the sheet gets the real details screen, and the loan is opened by
    // a direct call in place of a click.
    void aLentBookOpensItsDetails()
    {
        ViewFixture fixture;
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        fixture.context().insert(std::make_unique<Loan>(book, nullptr, DayCalendar::current().now(), std::nullopt));
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.openBook(*view.model().loanAt(0));
        QPointer<BookDetailsSheet> sheet = view.detailsSheet();
        QVERIFY(sheet);
        auto *details = qobject_cast<BookDetailView *>(sheet->stack().top());
        QVERIFY(details);
        // Compares addresses: the screen must work on the very book in the context, not on a copy.
        QCOMPARE(&details->book(), book);
        // Deleting the book from its details closes them.
        details->deleteBook();
        // The sheet goes away by itself after the deletion. From here on book must not be
        // dereferenced, and the view has to let go of it too.
        QTRY_VERIFY(!sheet);
        QCOMPARE(view.selectedBook(), nullptr);
    }

    // A cell is a card plus the 14 pixels between cards, at least 344 wide, and the first one
    // starts at 16. Two columns need 16 + 2 × 344 = 704, which is more than 700 but fits in 760.
    // Three need 1048 and fit in 1200, where a fourth would need 1392.
    void cardsFillAGridOfColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 700 << 1;
        QTest::newRow("two fit") << 760 << 2;
        QTest::newRow("wide") << 1200 << 3;
    }
    void cardsFillAGridOfColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        // Four cards fill more than one line in each of the three layouts: four lines of one, two
        // lines of two, or three and one.
        for (int i = 0; i < 4; ++i) {
            auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(i)));
            fixture.context().insert(std::make_unique<Loan>(book, nullptr, now.addDays(-i), std::nullopt));
        }
        CheckedOutView view(fixture.environment(), {});
        // The height leaves room for four cards below one another, so no scrolling shifts the
        // rectangles.
        view.resize(width, 2000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("checkedOutList"));
        // The number of columns settles once the list has been laid out at its final width, so it
        // is awaited before any rectangle is read.
        QTRY_COMPARE(qobject_cast<CheckedOutGridView *>(list)->columnCount(), columns);
        const QRect first = list->visualRect(view.model().index(0));
        // Mapped into the view's own coordinates, because the margin may come from the list's
        // place in the view as well as from within the viewport.
        QCOMPARE(list->viewport()->mapTo(&view, first.topLeft()), QPoint(16, 16));
        for (int row = 1; row < 4; ++row) {
            const QRect cell = list->visualRect(view.model().index(row));
            // Row by row, left to right, 14 apart; the cards 330 to 520 wide.
            QCOMPARE(cell.size(), first.size());
            QCOMPARE(cell.left(), first.left() + (row % columns) * first.width());
            QCOMPARE(cell.top(), first.top() + (row / columns) * first.height());
        }
        // The spacing is part of the cell, so it is taken off before the width is held against the
        // card's limits.
        const int cardWidth = first.width() - CheckedOutGridView::spacing;
        QVERIFY(cardWidth >= CardColumns::minimumWidth && cardWidth <= CardColumns::maximumWidth);
        // The right edge of the last column must stay within the view, so a window of this width
        // needs no sideways scrolling.
        QVERIFY(list->viewport()->mapTo(&view, first.topLeft()).x() + columns * first.width() <= width);
    }

    // Enter acts on the current card directly, so its row names no menu item. The two ways to open
    // the menu must each lead to both the book and Return.
    void paintedButtonsAreReachableWithoutTheMouse_data()
    {
        QTest::addColumn<QString>("keys");   // "enter", "menu key" or "shift+F10"
        QTest::addColumn<QString>("choice"); // the menu item to pick
        QTest::addColumn<bool>("returns");
        QTest::newRow("Enter opens the book") << "enter"
                                              << "" << false;
        QTest::newRow("menu key: the book") << "menu key"
                                            << "View details for Emma" << false;
        QTest::newRow("menu key: Return") << "menu key"
                                          << "Return" << true;
        QTest::newRow("Shift+F10: the book") << "shift+F10"
                                             << "View details for Emma" << false;
        QTest::newRow("Shift+F10: Return") << "shift+F10"
                                           << "Return" << true;
    }
    void paintedButtonsAreReachableWithoutTheMouse()
    {
        QFETCH(QString, keys);
        QFETCH(QString, choice);
        QFETCH(bool, returns);
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *other = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Persuasion")));
        // Neither loan has a due date, so they are ordered by lending date and Emma, lent two days
        // ago, is in row 0. The second card is there to show that the keys act on the current one.
        auto *loan = fixture.context().insert(std::make_unique<Loan>(book, nullptr, now.addDays(-2), std::nullopt));
        fixture.context().insert(std::make_unique<Loan>(other, nullptr, now.addDays(-1), std::nullopt));
        NavigationStack stack;
        auto *view = new CheckedOutView(fixture.environment(), {});
        Book *opened = nullptr;
        view->setBookScreenFactory([&](Book &chosen, const ViewEnvironment &) {
            opened = &chosen;
            return new QWidget;
        });
        stack.setRoot(view);
        stack.resize(700, 600);
        stack.show();
        stack.activateWindow();
        // Keyboard focus needs an active window; being merely exposed is not enough for the
        // hasFocus() check below.
        QVERIFY(QTest::qWaitForWindowActive(&stack));
        auto *list = view->findChild<QListView *>(QStringLiteral("checkedOutList"));
        QCOMPARE(view->model().index(0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Buttons: View details for Emma, Return"));
        // Arriving by Tab has to make the first card current by itself, or the keys that follow
        // would have no card to act on.
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);

        // Picks the item from the menu as soon as it is up, by keyboard as well.
        bool picked = false;
        // The result is compared right after the key is sent, so the menu has to run and close
        // within that call. A timer can still fire while the menu is up and does the picking from
        // there.
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [&] {
            // Until the menu is up there is no popup, and the timer simply tries again 10 ms
            // later.
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the key is sent, so that it cannot fire again while the chosen item
            // is carried out.
            picker.stop();
            for (QAction *action : menu->actions()) {
                if (action->text() == choice && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    picked = true;
                    return;
                }
            }
            // With no matching enabled item the menu is closed, so the test goes on and fails at
            // the check of picked instead of hanging.
            menu->close();
        });
        if (!choice.isEmpty())
            picker.start(10);
        // Sent to the window and not to the list, so the key takes the normal route to whatever
        // has the focus.
        if (keys == QLatin1String("enter"))
            QTest::keyClick(stack.windowHandle(), Qt::Key_Return);
        else if (keys == QLatin1String("menu key")) {
            // What the desktop's platform layer makes of the menu key.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
            QApplication::sendEvent(list, &event);
        } else
            QTest::keyClick(stack.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        // The Enter row expects that nothing was picked, the others that their item was found and
        // enabled.
        QCOMPARE(picked, !choice.isEmpty());
        QCOMPARE(loan->returnDate().has_value(), returns);
        // Each way does one thing: a return opens no book, and opening a book returns nothing.
        QCOMPARE(opened, returns ? nullptr : book);
    }

    void aSharedLoanHasNoReturnButton()
    {
        // Linked to a loan the shared-loan cache does not hold: both accounts must see the return.
        ViewFixture fixture;
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *loan =
            fixture.context().insert(std::make_unique<Loan>(book, nullptr, DayCalendar::current().now(), std::nullopt));
        loan->setCloudLoanID(QUuid::createUuid());
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("checkedOutList"));
        // This is where a local loan's Return would be painted. The click must not return the book
        // here, so leaving out the painting alone would not be enough.
        const QRect row = list->visualRect(view.model().index(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckedOutCardDelegate::returnButtonRect(row).center());
        QVERIFY(!loan->returnDate());
        QCOMPARE(view.model().index(0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Buttons: View details for Emma"));
        // The menu is the caller's to delete. It is declared after the view, its parent, and so is
        // deleted first, which takes it off the view's list of children before that goes.
        const std::unique_ptr<QMenu> menu(view.contextMenu(*loan, &view));
        QStringList items;
        for (QAction *action : menu->actions()) {
            // Separators have no text and would add empty entries to the list.
            if (!action->isSeparator())
                items << action->text();
        }
        // The menu agrees with the card and its spoken description: the details are still there,
        // and Return is missing from all three.
        QCOMPARE(items, QStringList{QStringLiteral("View details for Emma")});
    }

private:
    // The first card's children that read as text without actions: its badges.
    static QStringList staticTexts(CheckedOutView &view)
    {
        // Asks for the card anew on each call, because its children change when the cache does.
        QAccessibleInterface *card =
            QAccessible::queryAccessibleInterface(view.findChild<QListView *>(QStringLiteral("checkedOutList")))
                ->child(0);
        QStringList names;
        // With no first card the condition ends the loop at once, and the result is an empty list.
        for (int i = 0; card && i < card->childCount(); ++i) {
            QAccessibleInterface *element = card->child(i);
            // The role is tested first, so the action interface is asked for on static texts
            // alone. One that can be pressed is not a badge and is left out.
            if (element->role() == QAccessible::StaticText && element->actionInterface()->actionNames().isEmpty())
                names << element->text(QAccessible::Name);
        }
        return names;
    }
};

// Starts a full QApplication, which widgets, focus and the accessibility tree need, unlike the
// tests of the bare rules.
QTEST_MAIN(TestCheckedOutView)
#include "tst_checkedoutview.moc"
