/*
 * Shows real CheckoutSheet windows over a ViewFixture and works them through their named child
 * widgets, to check that the widgets and the form behind them stay in step. A test inserts a book
 * and perhaps people, shows the sheet, waits until it is exposed, then clicks or types and reads
 * the widgets, the form or the stored loans. Sheets built on the stack are for looking at modes
 * and layout; those from CheckoutSheet::open() go through with a lend and delete themselves, which
 * a QPointer observes.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "store/uuidtext.h"
#include "support/viewfixture.h"
#include "views/common/accessibility.h"
#include "views/common/subtlebutton.h"
#include "views/lentout/checkoutform.h"
#include "views/lentout/checkoutsheet.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The reminder reaches the notification centre through the event loop. The second pass lets work
// queued during the first one run too.
void deliverQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The lend sheet's wiring: the two friend modes, Lend Book following the form, a lend that stores the loan
// with its reminder, and a failed save that leaves nothing and says why.
class TestCheckoutSheet : public QObject {
    Q_OBJECT

private slots:
    // Fixes the language and date style of texts that use the default locale, so the comparisons
    // do not depend on the machine running the tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void withoutPeopleAsksForANewPerson()
    {
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *removed = fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Gone")));
        // A removed person does not count as someone to choose, so the sheet has to open in the
        // new-person mode even though the library holds a Borrower.
        removed->setIsRemoved(true);
        CheckoutSheet sheet(*book, fixture.environment());
        sheet.show();
        // isVisible() is true only when the parents are shown as well, so the checks below mean
        // something only once the sheet is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("checkoutHeading"))->text(), QStringLiteral("Lend \"Emma\""));
        auto *name = sheet.findChild<QLineEdit *>(QStringLiteral("newBorrowerName"));
        QVERIFY(name->isVisible());
        QVERIFY(!sheet.findChild<QComboBox *>(QStringLiteral("borrowerPicker"))->isVisible());
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("chooseExistingButton"))->isVisible());
        auto *lend = sheet.findChild<SubtleButton *>(QStringLiteral("lendButton"));
        QVERIFY(!lend->isEnabled());
        // Typed as key events, while the next name is set with setText(), which emits
        // textChanged() but not textEdited(). The button has to follow both ways of changing the
        // field.
        QTest::keyClicks(name, QStringLiteral("   "));
        QVERIFY(!lend->isEnabled());
        name->setText(QStringLiteral("  Ada  "));
        QVERIFY(lend->isEnabled());
    }

    // The sheet is as tall as its cards, within its bounds, so nothing has to be scrolled to.
    void cardsShowWithoutScrolling()
    {
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        QWidget window;
        window.resize(860, 580);
        window.show();
        // Declared after its parent window, so it is destroyed first. The other way round the
        // window would delete a child that lives on the stack.
        CheckoutSheet sheet(*book, fixture.environment(), &window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(sheet.height() >= 440 && sheet.height() <= 600);
        // A scroll range that ends at 0 means the content fits the visible area completely.
        QCOMPARE(sheet.findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);
    }

    void pickerAndAddModesSwitch()
    {
        // As the window does before any screen is made.
        Accessibility::install();
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ben")));
        fixture.context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        CheckoutSheet sheet(*book, fixture.environment());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        auto *picker = sheet.findChild<QComboBox *>(QStringLiteral("borrowerPicker"));
        auto *lend = sheet.findChild<SubtleButton *>(QStringLiteral("lendButton"));
        QVERIFY(picker->isVisible());
        // The prompt takes up row 0, followed by the people by name: Ada in row 1 and Ben in row
        // 2, although Ben was inserted first.
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("Choose a friend..."));
        QCOMPARE(picker->itemText(1), QStringLiteral("Ada"));
        // Read out by its label, with the choice as its value.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(picker);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Borrower"));
        QCOMPARE(access->text(QAccessible::Value), QStringLiteral("Choose a friend..."));
        // The name is not just a text set on the picker: exactly one label is linked to it as an
        // accessibility relation.
        QCOMPARE(access->relations(QAccessible::Label).size(), 1);
        QVERIFY(!lend->isEnabled());
        picker->setCurrentIndex(2);
        QVERIFY(lend->isEnabled());
        // Going back to the prompt clears the choice, so lending is disabled again.
        picker->setCurrentIndex(0);
        QVERIFY(!lend->isEnabled());

        // Ada is chosen before changing modes. The button must still go off, because her choice
        // does not count while a new person is being entered.
        picker->setCurrentIndex(1);
        QTest::mouseClick(sheet.findChild<QWidget *>(QStringLiteral("addFriendButton")), Qt::LeftButton);
        auto *name = sheet.findChild<QLineEdit *>(QStringLiteral("newBorrowerName"));
        QVERIFY(name->isVisible());
        QVERIFY(!lend->isEnabled());
        name->setText(QStringLiteral("Cleo"));
        QTest::mouseClick(sheet.findChild<QWidget *>(QStringLiteral("chooseExistingButton")), Qt::LeftButton);
        QVERIFY(picker->isVisible());
        // Changing modes loses nothing: Ada is still chosen, and the name typed for the new person
        // is still in the form.
        QCOMPARE(picker->currentIndex(), 1);
        QCOMPARE(sheet.form().newBorrowerName, QStringLiteral("Cleo"));
    }

    // Clearing the check box has to reach the form, whose caption then changes, and also has to
    // hide the date field.
    void dueDateToggleSwapsTheCaption()
    {
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        CheckoutSheet sheet(*book, fixture.environment());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        auto *caption = sheet.findChild<QLabel *>(QStringLiteral("dueDateCaption"));
        QVERIFY(caption->text().startsWith(QStringLiteral("You'll get a reminder on ")));
        sheet.findChild<QCheckBox *>(QStringLiteral("hasDueDate"))->setChecked(false);
        QCOMPARE(caption->text(), QStringLiteral("Open-ended loan \u2014 it won't be flagged as overdue."));
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("dueDate"))->isVisible());
    }

    void lendingStoresTheLoanAndItsReminder()
    {
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        auto *sheet = CheckoutSheet::open(*book, fixture.environment(), nullptr);
        // The sheet deletes itself after the lend, so the raw pointer dangles from then on. The
        // QPointer turns null at that moment and is what the test may still ask.
        QPointer<CheckoutSheet> watch(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        sheet->findChild<QLineEdit *>(QStringLiteral("newBorrowerName"))->setText(QStringLiteral("  Ada  "));
        sheet->findChild<QLineEdit *>(QStringLiteral("newBorrowerContact"))
            ->setText(QStringLiteral(" ada@example.org"));
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("lendButton")), Qt::LeftButton);
        // Keeps the event loop running until the sheet is gone or the time limit passes, since
        // closing and deletion need not be finished when the click returns.
        QTRY_VERIFY(watch.isNull());

        const std::vector<Loan *> loans = fixture.context().fetch<Loan>();
        QCOMPARE(loans.size(), size_t(1));
        QCOMPARE(loans.front()->book(), book);
        QVERIFY(loans.front()->dueDate());
        QCOMPARE(loans.front()->borrower()->name(), QStringLiteral("Ada"));
        // The name loses its outer spaces but the contact keeps its leading one: it is stored as
        // typed.
        QCOMPARE(loans.front()->borrower()->contactInfo(), std::optional<QString>(QStringLiteral(" ada@example.org")));
        deliverQueued();
        const QList<NotificationRequest> pending = fixture.notifications().pendingNotificationRequests();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.front().identifier, uuidText(loans.front()->id()));
    }

    void failedSaveShowsWhyAndLeavesNoLoan()
    {
        ViewFixture fixture;
        Book *book = fixture.context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        // The book is stored before the failure is set up, so the save that fails is the one for
        // the loan.
        QVERIFY(fixture.context().save());
        fixture.context().setSaveFailureForTesting(QStringLiteral("disk full"));
        auto *sheet = CheckoutSheet::open(*book, fixture.environment(), nullptr);
        QPointer<CheckoutSheet> watch(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        sheet->findChild<QLineEdit *>(QStringLiteral("newBorrowerName"))->setText(QStringLiteral("Ada"));
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("lendButton")), Qt::LeftButton);

        // The click returns while the alert is open, so the message box does not block the test
        // and can be found among the sheet's children.
        auto *alert = sheet->findChild<QMessageBox *>(QStringLiteral("bookLentAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Book Lent"));
        QVERIFY(alert->text().startsWith(QStringLiteral("The loan could not be saved: ")));
        QVERIFY(fixture.context().fetch<Loan>().empty());
        // The sheet stays until the message has been read. Confirming it closes the sheet as well,
        // and the loan must still be absent after that.
        QVERIFY(watch);
        alert->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(watch.isNull());
        QVERIFY(fixture.context().fetch<Loan>().empty());
    }
};

// These tests need the widget application, unlike those of the form alone, which run on a core
// application.
QTEST_MAIN(TestCheckoutSheet)
#include "tst_checkoutsheet.moc"
