/*
 * Puts Borrower, Book and Loan records into a fixture's context, builds the view on that context
 * and then drives it with mouse clicks or direct calls. A click goes to the list's viewport at a
 * point computed from a model row, so the window has to be exposed and laid out first. The results
 * are read from the loan, the model, the banner and the fixture's notification centre. The loan
 * changes at once, while rows and reminders follow later through the event loop, so the checks on
 * those wait or pump events.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "store/uuidtext.h"
#include "support/viewfixture.h"
#include "views/bookdetailview.h"
#include "views/checkedoutcarddelegate.h"
#include "views/checkedoutmodel.h"
#include "views/checkedoutview.h"
#include "views/common/navigationstack.h"
#include "views/undobanner.h"

#include <QLabel>
#include <QListView>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Two passes, so that work queued while the first one runs also gets a turn. Nothing here waits
// for a timer or a condition.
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
    // Runs before each test function, so text formatted with the default locale does not depend on
    // the machine's settings.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void emptyLibraryShowsTheEmptyState()
    {
        ViewFixture fixture;
        CheckedOutView view(fixture.environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Lent Out (0)"));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("checkedOutEmptyState"))->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("emptyReference"))->text(), QStringLiteral("Matthew 5:42"));
        // The banner exists from the start and is merely hidden; the lookup has to find it even
        // with no loans.
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("undoBanner"))->isVisible());
    }

    // "Later" is inserted first and was lent 400 days ago, so neither insertion order nor oldest
    // loan first would put "Late" in row 0. "Late" was due three days ago and "Later" is due in 30
    // days, hence two loans in the title but one in the overdue label.
    void overdueLoansComeFirst()
    {
        ViewFixture fixture;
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
        QVERIFY(!view.findChild<QListView *>(QStringLiteral("checkedOutList"))->accessibleName().isEmpty());
    }

    // The loan is due in 14 days, so its reminder still lies ahead when Undo brings the loan back.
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
        // The row's rectangle exists only once the list is laid out, so this has to come after the
        // wait for exposure.
        const QRect row = list->visualRect(view.model().index(0));
        // The button is not looked up as a widget: its place comes from the delegate's geometry
        // for the row, and the viewport receives the click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckedOutCardDelegate::returnButtonRect(row).center());
        // The return date is set by the time the click returns, whereas the row may leave the
        // model later and is polled for.
        QVERIFY(loan->returnDate());
        QTRY_COMPARE(view.model().rowCount(), 0);
        auto *banner = view.findChild<QWidget *>(QStringLiteral("undoBanner"));
        QVERIFY(banner->isVisible());
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("undoBannerText"))->text(),
                 QStringLiteral("Returned \u201cEmma\u201d."));
        // The reminder's removal may still be queued, so the pending list is read after the events
        // have run.
        deliverQueued();
        QVERIFY(fixture.notifications().pendingNotificationRequests().isEmpty());

        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("undoButton")), Qt::LeftButton);
        QVERIFY(!loan->returnDate());
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(view.model().rowCount(), 1);
        deliverQueued();
        const QList<NotificationRequest> pending = fixture.notifications().pendingNotificationRequests();
        // Exactly one request: Undo must neither leave the reminder out nor add a second one. Its
        // identifier is the loan's id as text, which ties it to the loan and not to the book.
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.front().identifier, uuidText(loan->id()));
    }

    void openingALentBookPushesItsScreen()
    {
        ViewFixture fixture;
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        // A loan needs neither a borrower nor a due date; both are left out here.
        fixture.context().insert(std::make_unique<Loan>(book, nullptr, DayCalendar::current().now(), std::nullopt));
        NavigationStack stack;
        auto *view = new CheckedOutView(fixture.environment(), {});
        Book *opened = nullptr;
        // The factory stands in for the real detail screen and records which book it was given. It
        // captures a local by reference, so it must not be called after this test returns.
        view->setBookScreenFactory([&](Book &chosen, const ViewEnvironment &) {
            opened = &chosen;
            return new QWidget;
        });
        stack.setRoot(view);
        stack.resize(700, 600);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *list = view->findChild<QListView *>(QStringLiteral("checkedOutList"));
        // A point 30 pixels in from the card's top left corner, not the Return button's rectangle,
        // so the click opens the book.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(view->model().index(0)).topLeft() + QPoint(30, 30));
        QCOMPARE(opened, book);
        // The root view plus the one screen pushed over it.
        QCOMPARE(stack.depth(), 2);
    }

    void aLentBookOpensItsDetails()
    {
        ViewFixture fixture;
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        fixture.context().insert(std::make_unique<Loan>(book, nullptr, DayCalendar::current().now(), std::nullopt));
        NavigationStack stack;
        auto *view = new CheckedOutView(fixture.environment(), {});
        stack.setRoot(view);
        stack.resize(700, 600);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        // No factory is set, so opening the loan's book has to push the real detail screen. The
        // final comparison is by address: the screen must show the very record that was inserted,
        // not a copy.
        view->openBook(*view->model().loanAt(0));
        auto *details = qobject_cast<BookDetailView *>(stack.top());
        QVERIFY(details);
        QCOMPARE(&details->book(), book);
    }
};

QTEST_MAIN(TestCheckedOutView)
#include "tst_checkedoutview.moc"
