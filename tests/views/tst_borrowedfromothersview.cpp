/*
 * Runs the borrowed-books screen and the sheets it opens over a fixture library, and compares what
 * they show with the stored records. borrowed() inserts a record dated back in days from the
 * calendar's clock; a test then builds the view and acts through its buttons, its methods or a
 * preference. A change reaches the record at once, while the window title catches up through the
 * event loop, hence the processEvents() calls between an action and a check of the title.
 */
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "platform/preferences.h"
#include "store/fetchdescriptor.h"
#include "store/modelcontext.h"
#include "support/viewfixture.h"
#include "views/addborrowedbooksheet.h"
#include "views/borrowedbookdetailsheet.h"
#include "views/borrowedcarddelegate.h"
#include "views/borrowedfromothersview.h"
#include "views/borrowedrowsmodel.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace tomekeeper;

// Borrowed by Me: sections and title, returning with undo, deleting, the detail sheet and the add sheet.
class TestBorrowedFromOthersView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup()
    {
        // A failed check returns from its test at once and could leave the simulated save failure
        // switched on, so it is lifted here before the fixture goes.
        m_fixture->context().setSaveFailureForTesting(std::nullopt);
        m_fixture.reset();
    }

    void nothingBorrowedShowsOnlyThePlaceholder()
    {
        BorrowedFromOthersView view(m_fixture->environment(), {});
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));
        auto *pages = view.findChild<QStackedWidget *>();
        QVERIFY(pages);
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("borrowedNothingBorrowed"));
    }

    void sectionsFollowTheReturnedPreference()
    {
        // The title counts open records, not copies: Dune has three copies and Emma one, yet it
        // says 2. Kim, returned yesterday, does not count.
        borrowed("Dune", "Anna", 3, 3);
        borrowed("Emma", "Ben", 2);
        borrowed("Kim", "Cleo", 5)->setDateReturned(now().addDays(-1));
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));
        BorrowedRowsModel *rows = view.listModel();
        // One section heading and two books; the returned book has no row until the preference is
        // on.
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(rows->index(0).data().toString(), QStringLiteral("Still Have"));
        QCOMPARE(rows->bookAt(1)->title(), QStringLiteral("Dune"));

        m_fixture->preferences().setValue(Preferences::showReturnedBorrowedBooksKey, true);
        QCoreApplication::processEvents();
        // Now two headings and three books: Still Have, Dune, Emma, Returned, Kim.
        QCOMPARE(rows->rowCount(), 5);
        QCOMPARE(rows->index(3).data().toString(), QStringLiteral("Returned"));
        QCOMPARE(rows->bookAt(4)->title(), QStringLiteral("Kim"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));

        view.setSearchText(QStringLiteral("zzz"));
        // A QStackedWidget is the parent of its pages, so the list's parent is the stack that
        // switches between list, covers and the no-results page.
        auto *stack = qobject_cast<QStackedWidget *>(view.listView()->parentWidget());
        QVERIFY(stack);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("borrowedNoResults"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));

        view.setSearchText({});
        BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(view.gridView()));
        // The covers have no headings, so the same three books make three rows, not five.
        QCOMPARE(view.gridView()->model()->rowCount(), 3);
    }

    void cardReturnKeepsCopiesAndUndoBringsItBack()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3, 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QListView *list = view.listView();
        // The row's position comes from the laid-out list, so the window must be shown first. The
        // click goes to the viewport at a point worked out from that rectangle.
        const QRect row = list->visualRect(view.listModel()->index(view.listModel()->rowOf(dune)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, BorrowedCardDelegate::returnButtonRect(row).center());
        QVERIFY(!dune->isStillOut());
        // A return closes the record but keeps its count, which is why undo can bring back all
        // three copies.
        QCOMPARE(dune->quantity(), qint64(3));
        QCOMPARE(view.recentlyReturned(), dune);
        auto *banner = view.findChild<QLabel *>(QStringLiteral("borrowedUndoText"));
        QCOMPARE(banner->text(), QStringLiteral("Marked “Dune” returned."));
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));

        view.findChild<QPushButton *>(QStringLiteral("borrowedUndoButton"))->click();
        QVERIFY(dune->isStillOut());
        QCOMPARE(dune->quantity(), qint64(3));
        QVERIFY(!view.recentlyReturned());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("borrowedUndoBanner"))->isVisible());
    }

    void linkedRecordWithoutCachedLoanClosesWithoutUndo()
    {
        BorrowedBook *linked = borrowed("Dune", "Anna", 3);
        // A fresh random id matches no loan held locally. The record is still closed, but no undo
        // is offered.
        linked->setCloudLoanID(QUuid::createUuid());
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.returnBook(linked);
        QVERIFY(!linked->isStillOut());
        QVERIFY(!view.recentlyReturned());
    }

    void laterReturnKeepsTheBanner()
    {
        BorrowedBook *first = borrowed("Dune", "Anna", 3);
        BorrowedBook *second = borrowed("Emma", "Ben", 2);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        // Only one return can be undone at a time: the second replaces the first in the banner.
        view.markReturned(first);
        view.markReturned(second);
        QCOMPARE(view.recentlyReturned(), second);
        QCOMPARE(view.undoBannerText(), QStringLiteral("Marked “Emma” returned."));
    }

    void deleteAsksFirst()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.requestDelete(dune);
        // requestDelete() comes back while the question is still open, so the dialog must not
        // block; the test answers it by clicking its buttons.
        QMessageBox *confirmation = view.deleteConfirmation();
        QVERIFY(confirmation);
        QCOMPARE(confirmation->text(), QStringLiteral("Delete \"Dune\"?"));
        confirmation->findChild<QPushButton *>(QStringLiteral("borrowedCancelDelete"))->click();
        QCOMPARE(bookCount(), size_t(1));

        view.requestDelete(dune);
        view.deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("borrowedConfirmDelete"))->click();
        QCOMPARE(bookCount(), size_t(0));
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));
    }

    void detailSheetReturnsOneCopyThenAll()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3, 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.openDetails(dune);
        BorrowedBookDetailSheet *sheet = view.detailSheet();
        QVERIFY(sheet);
        // The date in the middle depends on the day of the run, so only the two ends are compared.
        QVERIFY(sheet->headerText().startsWith(QStringLiteral("3 copies · Borrowed ")));
        QVERIFY(sheet->headerText().endsWith(QStringLiteral(" · 3 days")));

        auto *author = sheet->findChild<QLineEdit *>(QStringLiteral("borrowedDetailAuthor"));
        // Each keystroke is written to the record at once, with no save step. Deleting the last
        // character stores no author at all, not an empty string.
        QTest::keyClicks(author, QStringLiteral("F"));
        QCOMPARE(dune->author(), std::optional<QString>(QStringLiteral("F")));
        QTest::keyClick(author, Qt::Key_Backspace);
        QVERIFY(!dune->author());

        sheet->findChild<QPushButton *>(QStringLiteral("borrowedReturnOneCopy"))->click();
        QCoreApplication::processEvents();
        QCOMPARE(dune->quantity(), qint64(2));
        QVERIFY(dune->isStillOut());
        // Looked up only after the events have run, because the button's label depends on the new
        // count: 3 copies less 1 leaves 2.
        auto *all = sheet->findChild<QPushButton *>(QStringLiteral("borrowedReturnAll"));
        QVERIFY(all);
        QCOMPARE(all->text(), QStringLiteral("Returned All 2"));
        all->click();
        QVERIFY(!dune->isStillOut());
        QCOMPARE(dune->quantity(), qint64(2));
        QCOMPARE(view.recentlyReturned(), dune);
    }

    void addSheetRecordsOnceAfterAFailedSave_data()
    {
        QTest::addColumn<bool>("existingRecord");
        QTest::newRow("new record") << false;
        QTest::newRow("copy of an open record") << true;
    }
    // Adds with a failing save, then again with a working one. The first try must leave no trace:
    // a leftover would make the final count 2 copies instead of 1 for a new record, or 3 instead
    // of 2 for an open one.
    void addSheetRecordsOnceAfterAFailedSave()
    {
        QFETCH(bool, existingRecord);
        if (existingRecord) {
            m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Anna")));
            borrowed("Dune", "Anna", 1);
            // Saved before the failure is simulated, so that undoing the failed add cannot take
            // the starting records with it.
            QVERIFY(m_fixture->context().save());
        }
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.openAddSheet();
        AddBorrowedBookSheet *sheet = view.addSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->isAddingNew(), !existingRecord);
        QVERIFY(!sheet->addButton()->isEnabled());
        // The padding is trimmed before the record is stored, and a padded title still finds the
        // open record.
        sheet->titleField()->setText(QStringLiteral("  Dune "));
        if (existingRecord) {
            QVERIFY(!sheet->addButton()->isEnabled());
            // Until a person is picked, the title alone does not enable Add. Anna is at index 1.
            sheet->personPicker()->setCurrentIndex(1);
        } else {
            sheet->nameField()->setText(QStringLiteral("Anna"));
            sheet->contactField()->setText(QStringLiteral("  "));
        }
        QVERIFY(sheet->addButton()->isEnabled());

        m_fixture->context().setSaveFailureForTesting(QStringLiteral("disk full"));
        sheet->addButton()->click();
        auto *alert = sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Couldn’t Add to Both Libraries"));
        alert->close();
        // The failure keeps the same sheet open with its fields filled in, so the button can
        // simply be pressed again.
        QCOMPARE(view.addSheet(), sheet);
        QCOMPARE(copies(), qint64(existingRecord ? 1 : 0));
        QCOMPARE(peopleCount(), size_t(existingRecord ? 1 : 0));

        m_fixture->context().setSaveFailureForTesting(std::nullopt);
        QVERIFY(sheet->addButton()->isEnabled());
        sheet->addButton()->click();
        // One record in both cases: the second copy raises the open record's quantity instead of
        // adding a record.
        QCOMPARE(bookCount(), size_t(1));
        QCOMPARE(copies(), qint64(existingRecord ? 2 : 1));
        QCOMPARE(peopleCount(), size_t(1));
        const auto people = m_fixture->context().fetch(FetchDescriptor<Borrower>{});
        QVERIFY(!people.front()->contactInfo());
        QVERIFY(!m_fixture->context().hasChanges());
        QCOMPARE(m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}).front()->title(), QStringLiteral("Dune"));
    }

    void emailIsTakenFromTheContact()
    {
        // The address is picked out of the surrounding text and lower-cased.
        QCOMPARE(AddBorrowedBookSheet::emailIn(QStringLiteral("555-1234 Anna.B@Example.ORG")),
                 std::optional<QString>(QStringLiteral("anna.b@example.org")));
        QVERIFY(!AddBorrowedBookSheet::emailIn(QStringLiteral("555-1234")));
        QVERIFY(!AddBorrowedBookSheet::emailIn(std::nullopt));
    }

private:
    static QDateTime now() { return DayCalendar::current().now(); }
    BorrowedBook *borrowed(const char *title, const char *owner, int daysAgo, qint64 quantity = 1)
    {
        return m_fixture->context().insert(std::make_unique<BorrowedBook>(
            QString::fromUtf8(title), std::nullopt, QString::fromUtf8(owner), now().addDays(-daysAgo), std::nullopt,
            std::nullopt, std::nullopt, quantity));
    }
    size_t bookCount() const { return m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}).size(); }
    size_t peopleCount() const { return m_fixture->context().fetch(FetchDescriptor<Borrower>{}).size(); }
    // Sums quantities, so one record of two copies gives 2 here and 1 in bookCount().
    qint64 copies() const
    {
        qint64 total = 0;
        for (const BorrowedBook *book : m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}))
            total += book->quantity();
        return total;
    }

    std::unique_ptr<ViewFixture> m_fixture;
};

QTEST_MAIN(TestBorrowedFromOthersView)
#include "tst_borrowedfromothersview.moc"
