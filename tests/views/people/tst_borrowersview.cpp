/*
 * Drives the people list through real widgets on a fixture's model context, so a check covers the
 * path from stored record to model row to window title. A test inserts people, builds the view
 * from the fixture's environment, waits until the window is exposed, then clicks, types or inserts
 * more. Updates that reach the view through the event loop are read with the QTRY macros, which
 * keep events running until the value matches or time runs out. The fixture is declared ahead of
 * the widgets, so they are destroyed before the context they show.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "support/viewfixture.h"
#include "views/people/addborrowersheet.h"
#include "views/people/borrowerdetailview.h"
#include "views/people/borrowerlistmodel.h"
#include "views/people/borrowersview.h"
#include "views/common/navigationstack.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// The people list's wiring: title and rows, the add-person sheet, and a removal that only happens once
// confirmed and only marks the person removed.
class TestBorrowersView : public QObject {
    Q_OBJECT

private slots:
    void rowsShowWhatIsOut()
    {
        ViewFixture fixture;
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("anna")));
        // An empty contact string is passed here, and the row must still report no contact data at
        // all, so a blank contact never shows as an empty line.
        fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Bob"), QString()));
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        BorrowersView view(fixture.environment());
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.windowTitle(), QStringLiteral("Friends (2)"));
        // The top bar shows the title; the page does not repeat it.
        for (const QLabel *label : view.findChildren<QLabel *>())
            QVERIFY(label->text() != view.windowTitle());
        // Bob comes first although he was inserted second, which fits a comparison by character
        // code: 'B' is 66 and 'a' is 97.
        QCOMPARE(view.model().personAt(0)->name(), QStringLiteral("Bob"));
        QVERIFY(!view.model().index(0).data(BorrowerListModel::ContactRole).isValid());
        QVERIFY(!view.model().index(1).data(BorrowerListModel::CurrentlyHasRole).isValid());

        // The loan goes in after the view is built and nothing refreshes the view by hand, so the
        // row has to follow the context by itself.
        fixture.context().insert(std::make_unique<Loan>(book, ada, DayCalendar::current().now(), std::nullopt));
        QTRY_COMPARE(view.model().index(1).data(BorrowerListModel::CurrentlyHasRole).toString(),
                     QStringLiteral("Currently has: Emma"));
    }

    void addingAPersonListsThemAtOnce()
    {
        ViewFixture fixture;
        BorrowersView view(fixture.environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("borrowersEmptyState"))->isVisible());
        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("addFriendToolbarButton")), Qt::LeftButton);
        auto *sheet = view.window()->findChild<AddBorrowerSheet *>();
        QVERIFY(sheet);
        auto *add = sheet->findChild<QPushButton *>(QStringLiteral("addFriendButton"));
        sheet->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("   "));
        // Three blanks count as no name, so the button stays disabled; " Cleo " below is accepted
        // and stored trimmed.
        QVERIFY(!add->isEnabled());
        sheet->findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral(" Cleo "));
        add->click();
        QTRY_COMPARE(view.windowTitle(), QStringLiteral("Friends (1)"));
        QCOMPARE(view.model().personAt(0)->name(), QStringLiteral("Cleo"));
        QVERIFY(view.findChild<QListView *>(QStringLiteral("borrowersList"))->isVisible());
    }

    void removalAsksFirstAndOnlyHides()
    {
        ViewFixture fixture;
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        BorrowersView view(fixture.environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.confirmRemoval(*ada);
        auto *box = view.findChild<QMessageBox *>(QStringLiteral("removeFriendConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete Ada?"));
        QCOMPARE(box->text(), QStringLiteral("Delete Ada?"));
        // The pointer turns null once the cancelled box is destroyed. Waiting for that matters,
        // because the second lookup uses the same object name and could otherwise find the old
        // box.
        QPointer<QMessageBox> first(box);
        box->button(QMessageBox::Cancel)->click();
        QVERIFY(!ada->isRemoved());
        QTRY_VERIFY(first.isNull());

        view.confirmRemoval(*ada);
        box = view.findChild<QMessageBox *>(QStringLiteral("removeFriendConfirmation"));
        QVERIFY(box);
        box->findChild<QPushButton *>(QStringLiteral("removeFriendButton"))->click();
        QVERIFY(ada->isRemoved());
        QTRY_COMPARE(view.windowTitle(), QStringLiteral("Friends (0)"));
        // The title counts 0 people while the context still holds 1 record: removal sets a mark
        // and deletes nothing.
        QCOMPARE(fixture.context().fetch<Borrower>().size(), size_t(1));
    }

    void openingAPersonPushesTheirPage_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("one click") << true;
        QTest::newRow("return key") << false;
    }

    void openingAPersonPushesTheirPage()
    {
        QFETCH(bool, byClick);
        ViewFixture fixture;
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        NavigationStack stack;
        auto *view = new BorrowersView(fixture.environment());
        stack.setRoot(view);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto *list = view->findChild<QListView *>(QStringLiteral("borrowersList"));
        const QModelIndex first = view->model().index(0);
        if (byClick) {
            // An item view takes mouse events on its viewport, and visualRect() is in viewport
            // coordinates, so both must refer to the same widget.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        } else {
            list->setFocus();
            // Return acts on the current row, so one has to be made current before the key is
            // sent.
            list->setCurrentIndex(first);
            QTest::keyClick(list, Qt::Key_Return);
        }
        // Depth 2 is the root list plus the person's page. It is read without waiting, so the push
        // must happen while the input event is handled.
        QCOMPARE(stack.depth(), 2);
        auto *page = qobject_cast<BorrowerDetailView *>(stack.top());
        QVERIFY(page);
        QCOMPARE(&page->person(), ada);
    }
};

QTEST_MAIN(TestBorrowersView)
#include "tst_borrowersview.moc"
