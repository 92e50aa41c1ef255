/*
 * Shows the person page on screen, works it with simulated keys and clicks, and reads the effects
 * back from the borrower, the loan and the fixture's notifications. Each test inserts its models
 * into a ViewFixture of its own before building the view, then waits for the window to be exposed
 * before sending input. Changes to the models are checked straight after the input, while sections
 * that change later are polled with QTRY_VERIFY.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "store/uuidtext.h"
#include "support/viewfixture.h"
#include "views/people/borrowerdetailview.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// The person page's wiring: fields written as typed, Return moving a loan into the history with its Undo
// bringing the reminder back, and removal only after asking.
class TestBorrowerDetailView : public QObject {
    Q_OBJECT

private slots:
    // Fixes the default locale before a view is built, so the tests don't depend on the settings
    // of the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void fieldsWriteThroughAsTyped()
    {
        ViewFixture fixture;
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada"), QStringLiteral("x")));
        BorrowerDetailView view(*ada, fixture.environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // With no loans at all, neither section is shown.
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("currentLoans"))->isVisible());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("loanHistory"))->isVisible());
        auto *contact = view.findChild<QLineEdit *>(QStringLiteral("personContact"));
        contact->clear();
        QTest::keyClicks(contact, QStringLiteral("  "));
        // Blanks are stored exactly as typed; the page does not trim.
        QCOMPARE(ada->contactInfo(), std::optional<QString>(QStringLiteral("  ")));
        contact->selectAll();
        QTest::keyClick(contact, Qt::Key_Backspace);
        // Emptying the field stores no contact at all rather than an empty string.
        QCOMPARE(ada->contactInfo(), std::nullopt);
        auto *name = view.findChild<QLineEdit *>(QStringLiteral("personName"));
        // The cursor stands behind the existing "Ada", so the typed " L" is appended, and both the
        // model and the window title follow at once.
        QTest::keyClicks(name, QStringLiteral(" L"));
        QCOMPARE(ada->name(), QStringLiteral("Ada L"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Ada L"));
    }

    void returnAndUndo()
    {
        ViewFixture fixture;
        const QDateTime now = DayCalendar::current().now();
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        auto *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        // Due seven days after the real current time, so there is still a future date to remind of
        // when the return is undone.
        auto *loan = fixture.context().insert(std::make_unique<Loan>(book, ada, now, now.addDays(7)));
        BorrowerDetailView view(*ada, fixture.environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *current = view.findChild<QWidget *>(QStringLiteral("currentLoans"));
        auto *history = view.findChild<QWidget *>(QStringLiteral("loanHistory"));
        QVERIFY(current->isVisible());
        QTest::mouseClick(current->findChild<QPushButton *>(QStringLiteral("returnButton")), Qt::LeftButton);
        QVERIFY(loan->returnDate());
        // The click sets the return date at once, but the sections may be rebuilt later from the
        // event loop, hence the polling.
        QTRY_VERIFY(!current->isVisible());
        QVERIFY(history->isVisible());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("undoBanner"))->isVisible());
        // Lets queued notification work run, so that an empty list means no reminder is pending
        // rather than one still on its way.
        QCoreApplication::processEvents();
        QVERIFY(fixture.notifications().pendingNotificationRequests().isEmpty());

        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("undoButton")), Qt::LeftButton);
        QVERIFY(!loan->returnDate());
        QTRY_VERIFY(current->isVisible());
        QVERIFY(!history->isVisible());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("undoBanner"))->isVisible());
        // Two passes, because scheduling the reminder again can take more than one queued step.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QList<NotificationRequest> pending = fixture.notifications().pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        // The request carries the loan's id as text, which ties the reminder to this loan.
        QCOMPARE(pending.front().identifier, uuidText(loan->id()));
    }

    void removalAsksFirst()
    {
        ViewFixture fixture;
        auto *ada = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        BorrowerDetailView view(*ada, fixture.environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Created before the cancelled rounds, so the single signal counted at the end also shows
        // that cancelling sent none.
        QSignalSpy removed(&view, &BorrowerDetailView::removed);
        // Return and Escape both answer Cancel.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("removeFromFriendsButton")), Qt::LeftButton);
            // The click returns while the question is still open, so the test can find it as a
            // child of the view. The QPointer turns null once the box is deleted; waiting for that
            // keeps the next search from finding the old box.
            QPointer<QMessageBox> asked(view.findChild<QMessageBox *>(QStringLiteral("removeFriendConfirmation")));
            QVERIFY(asked);
            QTRY_VERIFY(asked->isVisible());
            QTest::keyClick(asked, key);
            QTRY_VERIFY(asked.isNull());
            QVERIFY(!ada->isRemoved());
        }
        QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("removeFromFriendsButton")), Qt::LeftButton);
        auto *box = view.findChild<QMessageBox *>(QStringLiteral("removeFriendConfirmation"));
        QVERIFY(box);
        // Opening the question alone changes nothing; the flag is set only by the click on the
        // confirming button.
        QVERIFY(!ada->isRemoved());
        box->findChild<QPushButton *>(QStringLiteral("removeFriendButton"))->click();
        QVERIFY(ada->isRemoved());
        QCOMPARE(removed.count(), 1);
    }
};

QTEST_MAIN(TestBorrowerDetailView)
#include "tst_borrowerdetailview.moc"
